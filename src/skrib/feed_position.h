// Where the daemon's reading of the Drive changes feed stands, kept across
// restarts so that what changed while it was down is listed, not lost:
// `skrib/doc_changes.json` in the base folder, one JSON object with
// "page_token", "sign_in" and "seen_doc_ids", mode 0600, replaced
// atomically. The page token is Drive's position, no secret; "sign_in" is a
// short digest of the device token, so a position saved under another
// sign-in (perhaps another Google account) is not taken for this one's.
#pragma once

#include <set>
#include <string>

#include "base/error.h"

namespace skrib::cli {

struct feedPosition {
  std::string pageToken;        // list changes from here; empty: none saved
  std::string signIn;           // signInDigest of the device token it was read under
  std::set<std::string> seen;   // Docs the feed has shown: those need no look of their own

  bool operator==(const feedPosition&) const = default;
};

// A digest of the device token that names the sign-in without revealing it.
std::string signInDigest(const std::string& deviceToken);

// The saved position; an empty one when there is no file. A file that
// cannot be read or parsed is an error.
Result<feedPosition> loadFeedPosition();
Result<void> saveFeedPosition(const feedPosition& position);

}  // namespace skrib::cli
