// One look for Doc edits on a scripted feed: which pairs it finds changed,
// what it reads to tell, and what it makes of Drive's refusals.
#include "skrib/doc_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/http_retry.h"
#include "state/state.h"
#include "testutil/scoped_env.h"
#include "testutil/temp_dir.h"

namespace skrib::cli {
namespace {

// Pages by token; revisions by Doc; every call logged as "<what> <arg>".
class ScriptedFeed : public docFeed {
 public:
  std::map<std::string, Result<google::ChangePage>> pages;
  Result<std::string> start = std::string("100");
  std::map<std::string, Result<std::string>> revisions;
  std::vector<std::string> calls;

  Result<std::string> StartPageToken(const Context&) override {
    calls.push_back("start");
    return start;
  }
  Result<google::ChangePage> ListChanges(const Context&, const std::string& token) override {
    calls.push_back("list " + token);
    auto it = pages.find(token);
    return it == pages.end() ? Result<google::ChangePage>(Fail("no such page")) : it->second;
  }
  Result<std::string> DocRevision(const Context&, const std::string& docID) override {
    calls.push_back("revision " + docID);
    auto it = revisions.find(docID);
    return it == revisions.end() ? Result<std::string>(Fail("404 Not Found")) : it->second;
  }
};

google::ChangePage Page(std::vector<google::DriveChange> changes, std::string next, std::string start = "") {
  return {std::move(changes), std::move(next), std::move(start)};
}

class DocCheckTest : public ::testing::Test {
 protected:
  DocCheckTest() : env_("SKRIB_CONFIG_HOME", dir_.path()) {
    // Pairs s0..s3 on Docs d0..d3, each agreed at revision "r<i>"; s3 has no
    // snapshot yet.
    for (int i = 0; i < 4; ++i) {
      std::string n = std::to_string(i);
      pairs_.push_back({"s" + n, dir_.path() + "/f" + n + ".md", "d" + n, "", "", "", ""});
      feed_.revisions["d" + n] = std::string("r" + n);
      if (i < 3) {
        EXPECT_TRUE(state::Save({.SyncID = "s" + n, .LocalPath = pairs_.back().LocalPath, .DocID = "d" + n,
                                 .DocRevisionID = "r" + n}));
      }
    }
  }
  checkResult Check(checkRequest request) { return runCheck(Context::Background(), feed_, pairs_, request); }

  testutil::TempDir dir_;
  testutil::ScopedEnv env_;
  std::vector<api::Sync> pairs_;
  ScriptedFeed feed_;
};

// The feed flags Docs across its pages; a flagged Doc still at its agreed
// revision is the daemon's own write and needs no reconcile.
TEST_F(DocCheckTest, FlaggedDocsAreReconciledOnlyWhenTheirRevisionMoved) {
  feed_.pages.emplace("7", Page({{"d0", false, "t"}, {"other", false, "t"}}, "8"));
  feed_.pages.emplace("8", Page({{"d1", false, "t"}}, "", "9"));
  feed_.revisions["d1"] = std::string("r1-new");
  checkResult r = Check({.askFeed = true, .pageToken = "7"});
  EXPECT_EQ(checkResult::Feed::kWorks, r.feed);
  EXPECT_EQ("9", r.pageToken);
  EXPECT_EQ((std::vector<size_t>{1}), r.changed);
  EXPECT_EQ((std::set<std::string>{"d0", "d1", "other"}), r.shown);
  EXPECT_EQ((std::vector<std::string>{"list 7", "list 8", "revision d0", "revision d1"}), feed_.calls);
}

TEST_F(DocCheckTest, PairsLookedAtAloneReadOnlyTheirRevision) {
  feed_.revisions["d2"] = std::string("r2-new");
  checkResult r = Check({.lookAt = {0, 2, 3}});
  EXPECT_EQ(checkResult::Feed::kNotAsked, r.feed);
  // s3 has no agreed revision to compare with: only a reconcile can tell.
  EXPECT_EQ((std::vector<size_t>{2, 3}), r.changed);
  EXPECT_EQ((std::vector<std::string>{"revision d0", "revision d2"}), feed_.calls);
}

TEST_F(DocCheckTest, AGoneDocIsReconciledAtOnce) {
  feed_.pages.emplace("7", Page({{"d2", true, "t"}}, "", "8"));
  checkResult r = Check({.askFeed = true, .pageToken = "7"});
  EXPECT_EQ((std::vector<size_t>{2}), r.changed);
  EXPECT_EQ((std::set<std::string>{"d2"}), r.removed);
  EXPECT_EQ((std::vector<std::string>{"list 7"}), feed_.calls);
}

// Without a position, or with one Drive rejects, the feed starts afresh and
// every pair is looked at, since what changed before is unknown.
TEST_F(DocCheckTest, AFreshPositionLooksAtEveryPair) {
  feed_.revisions["d0"] = std::string("moved");
  feed_.pages.emplace("7", Result<google::ChangePage>(Fail(Error::Wrap("400 Bad Request", google::ErrPageTokenRejected))));
  for (std::string token : {"", "7"}) {
    SCOPED_TRACE(token);
    feed_.calls.clear();
    checkResult r = Check({.askFeed = true, .pageToken = token});
    EXPECT_EQ(checkResult::Feed::kWorks, r.feed);
    EXPECT_EQ("100", r.pageToken);
    EXPECT_EQ((std::vector<size_t>{0, 3}), r.changed);
    EXPECT_EQ(std::count(feed_.calls.begin(), feed_.calls.end(), "start"), 1);
    EXPECT_EQ(3, std::count_if(feed_.calls.begin(), feed_.calls.end(),
                               [](const std::string& c) { return c.starts_with("revision"); }));
  }
}

TEST_F(DocCheckTest, WhatDrivesRefusalsMean) {
  auto at = std::chrono::system_clock::now() + std::chrono::seconds(60);
  struct Case {
    const char* name;
    Error error;
    checkResult::Feed feed;
    bool slowDown;
  } cases[] = {
      {"no Drive scope", Error::Wrap("403", google::ErrNoDriveAccess), checkResult::Feed::kNoAccess, false},
      {"rate limit", platform::RetryLater("slow down", at), checkResult::Feed::kFailed, true},
      {"outage", Error("503 Service Unavailable"), checkResult::Feed::kFailed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    feed_.pages.insert_or_assign("7", Result<google::ChangePage>(Fail(c.error)));
    feed_.calls.clear();
    checkResult r = Check({.askFeed = true, .pageToken = "7", .lookAt = {1}});
    EXPECT_EQ(c.feed, r.feed);
    EXPECT_EQ(c.slowDown, r.slowDownUntil.has_value());
    EXPECT_TRUE(r.changed.empty());
    // Rate-limited, the look of its own waits too.
    EXPECT_EQ(c.slowDown ? 1u : 2u, feed_.calls.size());
  }
}

// A flagged Doc whose revision cannot be read is reconciled all the same:
// no edit the feed names is dropped. One looked at alone is unreadable when
// the read failed for another reason than the quota (a reconcile tells the
// user why); once the quota is reached, the rest wait for their next look.
TEST_F(DocCheckTest, UnreadableRevisions) {
  auto at = std::chrono::system_clock::now() + std::chrono::seconds(60);
  feed_.pages.emplace("7", Page({{"d1", false, "t"}}, "", "8"));
  feed_.revisions["d0"] = Result<std::string>(Fail("404 Not Found"));
  feed_.revisions["d1"] = Result<std::string>(Fail(platform::RetryLater("slow down", at)));
  checkResult r = Check({.askFeed = true, .pageToken = "7", .lookAt = {0, 2}});
  EXPECT_EQ((std::vector<size_t>{1}), r.changed);
  EXPECT_EQ((std::vector<size_t>{0}), r.unreadable);
  EXPECT_TRUE(r.slowDownUntil.has_value());
  EXPECT_EQ((std::vector<std::string>{"list 7", "revision d0", "revision d1"}), feed_.calls);
}

}  // namespace
}  // namespace skrib::cli
