// One look at Google for Doc edits: the Drive changes feed for every linked
// Doc at once, and a revision read for each Doc the feed does not show (or
// that the feed flagged, so that the daemon's own writes, which the feed
// lists too, cost no reconcile). A Doc changed when its revision is not the
// one its pair's snapshot agreed on.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "api/api.h"
#include "base/context.h"
#include "base/error.h"
#include "google/client.h"

namespace skrib::cli {

// What a look asks Google; runDaemon uses the Google client, tests a fake.
class docFeed {
 public:
  virtual ~docFeed() = default;
  virtual Result<std::string> StartPageToken(const Context& ctx) = 0;
  virtual Result<google::ChangePage> ListChanges(const Context& ctx, const std::string& pageToken) = 0;
  virtual Result<std::string> DocRevision(const Context& ctx, const std::string& docID) = 0;
};

// The feed over a Google client (sharing its token source with the Docs
// client it was made beside).
std::unique_ptr<docFeed> newGoogleFeed(google::Client client);

struct checkRequest {
  bool askFeed = false;
  // Where the feed is read from; empty: from a new start token, after which
  // every pair is looked at, since what changed before it is unknown.
  std::string pageToken{};
  std::vector<size_t> lookAt{};  // pairs looked at by revision in any case
};

struct checkResult {
  enum class Feed { kNotAsked, kWorks, kNoAccess, kFailed };
  Feed feed = Feed::kNotAsked;
  std::string pageToken;                 // with kWorks: the feed's position after this look
  std::set<std::string> shown, removed;  // Docs the feed listed as changed, as gone
  std::vector<size_t> changed;           // pairs to reconcile, in order
  // Pairs looked at alone whose revision could not be read (a Doc gone or
  // shut off, a service failing): a reconcile tells the user which.
  std::vector<size_t> unreadable;
  // The service asked to be left alone until then.
  std::optional<std::chrono::system_clock::time_point> slowDownUntil;
  std::optional<Error> failure;  // the last call that failed
};

// One look. A pair the feed flagged whose revision cannot be read is taken
// as changed, so no flagged edit is dropped; a pair looked at only for want
// of the feed is unreadable then, or left for its next look when the
// service asked to slow down.
checkResult runCheck(const Context& ctx, docFeed& feed, const std::vector<api::Sync>& pairs,
                     const checkRequest& request);

}  // namespace skrib::cli
