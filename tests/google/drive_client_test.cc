// The Drive changes feed through the Google client: the requests it makes,
// the pages it reads, and how Drive's refusals come back.
#include <gtest/gtest.h>

#include "auth/auth.h"
#include "google/client.h"
#include "platform/http_retry.h"
#include "testutil/http_server.h"

namespace skrib::google {
namespace {

class DriveClientTest : public ::testing::Test {
 protected:
  DriveClientTest() {
    client_.Tokens = std::make_shared<TokenSource>(
        "https://api.example", "dev-tok", [](const Context&, const std::string&, const std::string&) {
          return Result<auth::VendResult>(auth::VendResult{"acc-tok", 3600});
        });
    client_.HTTP = std::make_shared<platform::HttpClient>();
    client_.DocsBase = server_.base();
    client_.DriveBase = server_.base() + "/drive/v3/";
  }
  // Every request answered with `status` and `body`.
  void Answer(int status, std::string body) {
    server_.Handle([status, body](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, "application/json");
    });
  }

  testutil::TestHTTPServer server_;
  Client client_;
};

TEST_F(DriveClientTest, AsksForAllDrivesAndOnlyTheFieldsUsed) {
  server_.Handle([](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/drive/v3/changes/startPageToken") {
      res.set_content(R"({"startPageToken":"41"})", "application/json");
    } else if (req.get_param_value("pageToken") == "41") {
      res.set_content(R"({"nextPageToken":"44","changes":[{"fileId":"d1","removed":false,"time":"t1"},
                          {"removed":false},{"fileId":"d2","removed":true,"time":"t2"}]})",
                      "application/json");
    } else {
      res.set_content(R"({"newStartPageToken":"45","changes":[]})", "application/json");
    }
  });
  auto start = client_.StartPageToken(Context::Background());
  ASSERT_TRUE(start) << start.error().message();
  EXPECT_EQ("41", *start);
  auto page = client_.ListChanges(Context::Background(), "41");
  ASSERT_TRUE(page) << page.error().message();
  // A change without a file (a shared drive's own) is left out.
  EXPECT_EQ((std::vector<DriveChange>{{"d1", false, "t1"}, {"d2", true, "t2"}}), page->Changes);
  EXPECT_EQ("44", page->NextPageToken);
  EXPECT_EQ("", page->NewStartPageToken);
  auto last = client_.ListChanges(Context::Background(), "44");
  ASSERT_TRUE(last) << last.error().message();
  EXPECT_EQ("45", last->NewStartPageToken);

  auto reqs = server_.requests();
  ASSERT_EQ(3u, reqs.size());
  EXPECT_EQ("/drive/v3/changes/startPageToken?supportsAllDrives=true&fields=startPageToken", reqs[0].target);
  EXPECT_EQ("/drive/v3/changes?pageToken=41&pageSize=1000&includeItemsFromAllDrives=true&supportsAllDrives=true"
            "&fields=nextPageToken%2CnewStartPageToken%2Cchanges%28fileId%2Cremoved%2Ctime%29",
            reqs[1].target);
  for (const auto& r : reqs) EXPECT_EQ("Bearer acc-tok", r.Header("Authorization"));
}

// Drive says "slow down" with a 403 as often as with a 429 (which the Docs
// calls share, and retry within the call); any other 403
// means the sign-in cannot read the feed; a rejected page token is told
// apart from other bad requests.
TEST_F(DriveClientTest, RefusalsComeBackAsWhatTheyMean) {
  auto reason = [](int code, const std::string& reason, const std::string& location = "") {
    std::string error = R"({"domain":"global","reason":")" + reason + "\"" +
                        (location.empty() ? "" : R"(,"location":")" + location + "\"") + "}";
    return R"({"error":{"code":)" + std::to_string(code) + R"(,"message":"m","errors":[)" + error + "]}}";
  };
  struct Case {
    const char* name;
    int status;
    std::string body;
    const Error* is;  // nullptr: a plain error
    bool slowDown;
  } cases[] = {
      {"user rate limit", 403, reason(403, "userRateLimitExceeded"), &platform::ErrRetryLater, true},
      {"rate limit", 403, reason(403, "rateLimitExceeded"), &platform::ErrRetryLater, true},
      {"no Drive scope", 403, reason(403, "insufficientPermissions"), &ErrNoDriveAccess, false},
      {"Drive API off", 403, reason(403, "accessNotConfigured"), &ErrNoDriveAccess, false},
      {"rejected token", 400, reason(400, "invalid", "pageToken"), &ErrPageTokenRejected, false},
      {"other bad request", 400, reason(400, "invalid", "pageSize"), nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer(c.status, c.body);
    auto page = client_.ListChanges(Context::Background(), "7");
    ASSERT_FALSE(page);
    if (c.is) {
      EXPECT_TRUE(page.error().Is(*c.is)) << page.error().message();
    } else {
      EXPECT_FALSE(page.error().Is(ErrNoDriveAccess) || page.error().Is(ErrPageTokenRejected) ||
                   page.error().Is(platform::ErrRetryLater))
          << page.error().message();
    }
    EXPECT_EQ(c.slowDown, platform::RetryAt(page.error()).has_value());
    EXPECT_EQ(std::string::npos, page.error().message().find("acc-tok"));
  }
}

TEST_F(DriveClientTest, DocRevisionReadsOnlyTheRevision) {
  Answer(200, R"({"revisionId":"r9"})");
  auto revision = client_.DocRevision(Context::Background(), "d1");
  ASSERT_TRUE(revision) << revision.error().message();
  EXPECT_EQ("r9", *revision);
  EXPECT_EQ("/v1/documents/d1?fields=revisionId", server_.requests().at(0).target);
  // A reader is given no revision: nothing to compare, not an error.
  Answer(200, "{}");
  EXPECT_EQ("", client_.DocRevision(Context::Background(), "d1").value_or("x"));
}

}  // namespace
}  // namespace skrib::google
