// The Drive changes feed: positions, pages, what each scope shows, removals,
// rejected tokens, the partial responses and the quota.
#include "server_fixture.h"

namespace skrib::emulator::testing {
namespace {

class DriveRoutesTest : public EmulatorFixture {
 protected:
  // A token vended under `scope`, as a backend asking for it at sign-in.
  httplib::Headers Scoped(const std::string& scope) {
    Control("POST", "/emulator/settings", {{"driveScope", scope}});
    return Bearer(AccessToken());
  }
  std::string Start(const httplib::Headers& h) {
    auto r = client().Get("/drive/v3/changes/startPageToken?supportsAllDrives=true", h);
    EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "");
    return Parse(r).value("startPageToken", "");
  }
  Json List(const httplib::Headers& h, const std::string& token, const std::string& more = "", int want = 200) {
    auto r = client().Get("/drive/v3/changes?pageToken=" + token + more, h);
    EXPECT_TRUE(r);
    EXPECT_EQ(want, r ? r->status : 0) << (r ? r->body : "");
    return Parse(r);
  }
  // The file IDs of a page, in order, with "-" before a removed one.
  static std::vector<std::string> Files(const Json& page) {
    std::vector<std::string> ids;
    for (const Json& c : page["changes"]) ids.push_back((c.value("removed", false) ? "-" : "") + c.value("fileId", ""));
    return ids;
  }
  void Edit(const std::string& id) {
    Control("POST", "/emulator/documents/" + id + "/edit", {{"action", "insertText"}, {"index", 1}, {"text", "x"}});
  }
};

TEST_F(DriveRoutesTest, ListsEachChangedFileOnceFromTheTokenOn) {
  auto h = Scoped("drive");
  Control("POST", "/emulator/documents", {{"documentId", "before"}});
  std::string token = Start(h);
  EXPECT_EQ((std::vector<std::string>{}), Files(List(h, token)));
  EXPECT_EQ(token, List(h, token)["newStartPageToken"]);  // nothing changed: the same position

  Control("POST", "/emulator/documents", {{"documentId", "a"}});
  Control("POST", "/emulator/documents", {{"documentId", "b"}});
  Edit("a");  // a's latest change comes after b's
  Json page = List(h, token);
  EXPECT_EQ((std::vector<std::string>{"b", "a"}), Files(page));
  EXPECT_FALSE(page.contains("nextPageToken"));
  std::string next = page["newStartPageToken"];
  EXPECT_NE(token, next);
  for (const Json& c : page["changes"]) {
    EXPECT_EQ("drive#change", c["kind"]);
    EXPECT_TRUE(c["time"].is_string());
  }

  Control("DELETE", "/emulator/documents/b");
  EXPECT_EQ((std::vector<std::string>{"-b"}), Files(List(h, next)));
}

TEST_F(DriveRoutesTest, PagesEndWithTheNewStartToken) {
  auto h = Scoped("drive");
  std::string token = Start(h);
  for (const char* id : {"p1", "p2", "p3", "p4", "p5"}) Control("POST", "/emulator/documents", {{"documentId", id}});
  std::vector<std::string> all;
  int pages = 0;
  for (std::string at = token;;) {
    Json page = List(h, at, "&pageSize=2");
    ++pages;
    for (const auto& id : Files(page)) all.push_back(id);
    if (!page.contains("nextPageToken")) {
      EXPECT_TRUE(page.contains("newStartPageToken"));
      break;
    }
    EXPECT_FALSE(page.contains("newStartPageToken"));
    at = page["nextPageToken"];
  }
  EXPECT_EQ(3, pages);
  EXPECT_EQ((std::vector<std::string>{"p1", "p2", "p3", "p4", "p5"}), all);
}

// drive.file shows only the files the app made or the user picked for it:
// a Doc known only by a pasted ID never appears. Without a Drive scope the
// feed is refused outright, with a 403 that is not the quota's.
TEST_F(DriveRoutesTest, WhatEachScopeShows) {
  auto fileScope = Scoped("drive.file");
  std::string token = Start(fileScope);
  Control("POST", "/emulator/documents", {{"documentId", "pasted"}});
  Control("POST", "/emulator/documents", {{"documentId", "picked"}, {"appOpened", true}});
  auto created = client().Post("/v1/documents", fileScope, R"({"title":"Mine"})", "application/json");
  ASSERT_TRUE(created && created->status == 200);
  std::string mine = Parse(created)["documentId"];
  EXPECT_EQ((std::vector<std::string>{"picked", mine}), Files(List(fileScope, token)));

  auto everything = Scoped("drive");
  EXPECT_EQ((std::vector<std::string>{"pasted", "picked", mine}), Files(List(everything, token)));
  // A token keeps the scope it was vended with.
  EXPECT_EQ(2u, Files(List(fileScope, token)).size());

  auto none = Scoped("none");
  for (const std::string& path :
       std::vector<std::string>{"/drive/v3/changes/startPageToken", "/drive/v3/changes?pageToken=" + token}) {
    auto r = client().Get(path, none);
    ASSERT_TRUE(r);
    EXPECT_EQ(403, r->status);
    EXPECT_EQ("insufficientPermissions", Parse(r)["error"]["errors"][0]["reason"]);
  }
}

TEST_F(DriveRoutesTest, RejectedTokensAndPageSizes) {
  auto h = Scoped("drive");
  std::string token = Start(h);
  for (const std::string& bad : {std::string("abc"), std::string("0"), std::to_string(std::stoll(token) + 5), std::string()}) {
    SCOPED_TRACE(bad);
    Json e = List(h, bad, "", 400);
    EXPECT_EQ("pageToken", e["error"]["errors"][0]["location"]);
  }
  EXPECT_EQ("pageSize", List(h, token, "&pageSize=0", 400)["error"]["errors"][0]["location"]);
  // Drive forgets its log: tokens given before are rejected, new ones work.
  Control("POST", "/emulator/changes/forget");
  List(h, token, "", 400);
  List(h, Start(h));
}

TEST_F(DriveRoutesTest, FieldsKeepOnlyWhatWasAskedFor) {
  auto h = Scoped("drive");
  std::string token = Start(h);
  Control("POST", "/emulator/documents", {{"documentId", "a"}});
  Json page = List(h, token, "&fields=nextPageToken,newStartPageToken,changes(fileId,removed)");
  EXPECT_EQ((Json{{"changes", {{{"fileId", "a"}, {"removed", false}}}}, {"newStartPageToken", page["newStartPageToken"]}}),
            page);
  // documents.get too: a revision check reads a few bytes, and counts.
  auto r = client().Get("/v1/documents/a?fields=revisionId", h);
  ASSERT_TRUE(r && r->status == 200);
  EXPECT_EQ((std::vector<std::string>{"revisionId"}), [&] {
    std::vector<std::string> keys;
    const Json reply = Parse(r);
    for (auto& [k, v] : reply.items()) keys.push_back(k);
    return keys;
  }());
  Json calls = Control("GET", "/emulator/calls?route=docs.get")["calls"];
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("revisionId", calls[0]["fields"]);
}

TEST_F(DriveRoutesTest, OverTheQuotaIsAUserRateLimit) {
  auto h = Scoped("drive");
  Control("POST", "/emulator/settings", {{"driveQuota", 2}});
  Start(h);
  Start(h);
  auto r = client().Get("/drive/v3/changes/startPageToken", h);
  ASSERT_TRUE(r);
  EXPECT_EQ(403, r->status);
  EXPECT_EQ("userRateLimitExceeded", Parse(r)["error"]["errors"][0]["reason"]);
  EXPECT_EQ("User rate limit exceeded.", Parse(r)["error"]["message"]);
  EXPECT_EQ(3u, Control("GET", "/emulator/calls?route=drive.getStartPageToken")["calls"].size());
}

}  // namespace
}  // namespace skrib::emulator::testing
