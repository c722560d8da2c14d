#include "skrib/doc_check.h"

#include <map>

#include "platform/http_retry.h"
#include "state/state.h"

namespace skrib::cli {

namespace {

class googleFeed : public docFeed {
 public:
  explicit googleFeed(google::Client client) : client_(std::move(client)) {}
  Result<std::string> StartPageToken(const Context& ctx) override { return client_.StartPageToken(ctx); }
  Result<google::ChangePage> ListChanges(const Context& ctx, const std::string& pageToken) override {
    return client_.ListChanges(ctx, pageToken);
  }
  Result<std::string> DocRevision(const Context& ctx, const std::string& docID) override {
    return client_.DocRevision(ctx, docID);
  }

 private:
  google::Client client_;
};

// Notes a failed call in the result; true when it asked to slow down.
bool noteFailure(checkResult& result, const Error& e) {
  result.failure = e;
  if (auto at = platform::RetryAt(e)) {
    if (!result.slowDownUntil || *result.slowDownUntil < *at) result.slowDownUntil = at;
    return true;
  }
  return false;
}

// The feed from `request.pageToken` to its end; pairs it flags go into
// `flagged`, every pair when the position had to start afresh.
void readFeed(const Context& ctx, docFeed& feed, const std::vector<api::Sync>& pairs, const checkRequest& request,
              checkResult& result, std::set<size_t>& flagged) {
  auto failed = [&](const Error& e) {
    noteFailure(result, e);
    result.feed = e.Is(google::ErrNoDriveAccess) ? checkResult::Feed::kNoAccess : checkResult::Feed::kFailed;
  };
  auto startAfresh = [&]() -> bool {
    auto start = feed.StartPageToken(ctx);
    if (!start) {
      failed(start.error());
      return false;
    }
    result.pageToken = *start;
    for (size_t i = 0; i < pairs.size(); ++i) flagged.insert(i);
    return true;
  };
  if (request.pageToken.empty()) {
    if (startAfresh()) result.feed = checkResult::Feed::kWorks;
    return;
  }
  std::multimap<std::string, size_t> byDoc;
  for (size_t i = 0; i < pairs.size(); ++i) byDoc.emplace(pairs[i].GoogleDocID, i);
  std::string token = request.pageToken;
  for (;;) {
    auto page = feed.ListChanges(ctx, token);
    if (!page) {
      if (page.error().Is(google::ErrPageTokenRejected)) {
        result.failure = page.error();
        if (startAfresh()) result.feed = checkResult::Feed::kWorks;
        return;
      }
      return failed(page.error());
    }
    for (const google::DriveChange& c : page->Changes) {
      // The latest word on a file holds.
      (c.Removed ? result.removed : result.shown).insert(c.FileID);
      (c.Removed ? result.shown : result.removed).erase(c.FileID);
      auto [from, to] = byDoc.equal_range(c.FileID);
      for (auto it = from; it != to; ++it) flagged.insert(it->second);
    }
    if (page->NextPageToken.empty()) {
      result.pageToken = page->NewStartPageToken;
      result.feed = checkResult::Feed::kWorks;
      return;
    }
    token = page->NextPageToken;
  }
}

}  // namespace

std::unique_ptr<docFeed> newGoogleFeed(google::Client client) {
  return std::make_unique<googleFeed>(std::move(client));
}

checkResult runCheck(const Context& ctx, docFeed& feed, const std::vector<api::Sync>& pairs,
                     const checkRequest& request) {
  checkResult result;
  std::set<size_t> flagged;
  if (request.askFeed) readFeed(ctx, feed, pairs, request, result, flagged);
  std::set<size_t> look(request.lookAt.begin(), request.lookAt.end());
  look.insert(flagged.begin(), flagged.end());
  std::set<size_t> changed;
  for (size_t i : look) {
    if (ctx.Done()) break;
    const api::Sync& pair = pairs[i];
    bool mustTell = flagged.contains(i);
    if (result.removed.contains(pair.GoogleDocID)) {
      changed.insert(i);
      continue;
    }
    if (result.slowDownUntil) {
      if (mustTell) changed.insert(i);
      continue;
    }
    // Without an agreed revision, or with a write whose outcome is not
    // known, only a reconcile can tell.
    auto snapshot = state::Load(pair.ID);
    if (!snapshot || !*snapshot || (*snapshot)->DocRevisionID.empty() || !(*snapshot)->PendingHash.empty()) {
      changed.insert(i);
      continue;
    }
    auto revision = feed.DocRevision(ctx, pair.GoogleDocID);
    if (!revision) {
      // A Doc gone or shut off, or a service failing: the reconcile says
      // which, to the user, and schedules its own retry.
      bool slowDown = noteFailure(result, revision.error());
      if (mustTell) {
        changed.insert(i);
      } else if (!slowDown) {
        result.unreadable.push_back(i);
      }
      continue;
    }
    if (*revision != (*snapshot)->DocRevisionID) changed.insert(i);
  }
  result.changed.assign(changed.begin(), changed.end());
  return result;
}

}  // namespace skrib::cli
