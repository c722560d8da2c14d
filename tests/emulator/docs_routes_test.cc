#include <zlib.h>

#include <chrono>

#include "doc_fixture.h"
#include "server_fixture.h"

namespace skrib::emulator::testing {
namespace {

using DocsRoutesTest = EmulatorFixture;

TEST_F(DocsRoutesTest, EveryDocsCallNeedsAVendedAccessToken) {
  Control("POST", "/emulator/documents", {{"documentId", "doc1"}});
  struct Call {
    const char* method;
    const char* path;
  } calls[] = {{"POST", "/v1/documents"}, {"GET", "/v1/documents/doc1"}, {"POST", "/v1/documents/doc1:batchUpdate"}};
  for (const std::string& token : {std::string(), std::string("not-a-token"), SignIn()}) {  // a device token is no access token
    for (const Call& c : calls) {
      SCOPED_TRACE(std::string(c.method) + " " + c.path + " token " + token);
      httplib::Headers h;
      if (!token.empty()) h = Bearer(token);
      auto r = std::string(c.method) == "GET" ? client().Get(c.path, h) : client().Post(c.path, h, "{}", "application/json");
      ASSERT_TRUE(r);
      EXPECT_EQ(401, r->status);
      EXPECT_EQ("UNAUTHENTICATED", Parse(r)["error"]["status"]);
    }
  }
}

TEST_F(DocsRoutesTest, ExpiredAccessTokensAreRefused) {
  std::string token = AccessToken();
  EXPECT_EQ(404, client().Get("/v1/documents/none", Bearer(token))->status);
  Control("POST", "/emulator/tokens/expire");
  EXPECT_EQ(401, client().Get("/v1/documents/none", Bearer(token))->status);
}

TEST_F(DocsRoutesTest, CreateGetAndBatchUpdate) {
  auto h = Bearer(AccessToken());
  auto created = client().Post("/v1/documents", h, R"({"title":"Plan","body":{"content":[]}})", "application/json");
  ASSERT_TRUE(created);
  ASSERT_EQ(200, created->status);
  Json doc = Parse(created);
  std::string id = doc["documentId"];
  EXPECT_EQ("Plan", doc["title"]);
  EXPECT_EQ(2, doc["body"]["content"][1]["endIndex"]);  // the body of the request was ignored

  Json got = Parse(client().Get("/v1/documents/" + id, h));
  EXPECT_EQ(doc, got);

  auto updated = client().Post("/v1/documents/" + id + ":batchUpdate", h,
                               R"({"requests":[{"insertText":{"location":{"index":1},"text":"Hi"}}],
                                   "writeControl":{"requiredRevisionId":")" + got["revisionId"].get<std::string>() +
                                   R"("}})",
                               "application/json");
  ASSERT_TRUE(updated);
  ASSERT_EQ(200, updated->status) << updated->body;
  Json reply = Parse(updated);
  Json after = Parse(client().Get("/v1/documents/" + id, h));
  EXPECT_EQ(id, reply["documentId"]);
  EXPECT_EQ(J("[{}]"), reply["replies"]);
  EXPECT_EQ(after["revisionId"], reply["writeControl"]["requiredRevisionId"]);
  EXPECT_NE(got["revisionId"], after["revisionId"]);
  EXPECT_EQ("Hi\n", after["body"]["content"][1]["paragraph"]["elements"][0]["textRun"]["content"]);

  // The revision read before the update is stale now.
  auto stale = client().Post("/v1/documents/" + id + ":batchUpdate", h,
                             R"({"requests":[{"insertText":{"location":{"index":1},"text":"x"}}],
                                 "writeControl":{"requiredRevisionId":")" + got["revisionId"].get<std::string>() +
                                 R"("}})",
                             "application/json");
  ASSERT_TRUE(stale);
  EXPECT_EQ(400, stale->status);
  EXPECT_EQ("FAILED_PRECONDITION", Parse(stale)["error"]["status"]);

  Json tabs = Parse(client().Get("/v1/documents/" + id + "?includeTabsContent=true", h));
  EXPECT_EQ(after["body"], tabs["tabs"][0]["documentTab"]["body"]);
}

// The suggestions view is a named value: the inline view (also the default
// of those who may edit) is the document as always; an unknown name is
// refused as the API refuses it, and so are the previews, which the
// emulator does not model.
TEST_F(DocsRoutesTest, SuggestionsViewMode) {
  auto h = Bearer(AccessToken());
  std::string id = Parse(client().Post("/v1/documents", h, R"({"title":"Plan"})", "application/json"))["documentId"];
  const std::string plain = client().Get("/v1/documents/" + id, h)->body;
  for (const char* view : {"SUGGESTIONS_INLINE", "DEFAULT_FOR_CURRENT_ACCESS"}) {
    SCOPED_TRACE(view);
    auto r = client().Get("/v1/documents/" + id + "?suggestionsViewMode=" + view, h);
    ASSERT_EQ(200, r->status) << r->body;
    EXPECT_EQ(plain, r->body);
  }
  for (const char* view : {"INLINE", "suggestions_inline", "PREVIEW_WITHOUT_SUGGESTIONS"}) {
    SCOPED_TRACE(view);
    auto r = client().Get("/v1/documents/" + id + "?includeTabsContent=true&suggestionsViewMode=" + view, h);
    EXPECT_EQ(400, r->status);
    EXPECT_EQ("INVALID_ARGUMENT", Parse(r)["error"]["status"]);
  }
}

// Google's APIs compress a reply only for a caller that lists gzip among
// its encodings and says "gzip" in its User-Agent; the reply is then the
// same JSON, gzipped.
TEST_F(DocsRoutesTest, RepliesAreGzippedOnlyWhenAskedAsGoogleRequires) {
  auto token = Bearer(AccessToken());
  const std::string id = Parse(client().Post("/v1/documents", token, R"({"title":"Plan"})", "application/json"))["documentId"];
  const std::string plain = client().Get("/v1/documents/" + id, token)->body;
  auto gunzip = [](const std::string& packed) {
    z_stream z{};
    EXPECT_EQ(Z_OK, inflateInit2(&z, 15 + 16));
    std::string out(1 << 20, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(Z_STREAM_END, inflate(&z, Z_FINISH));
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
  };
  struct Case {
    const char* acceptEncoding;
    const char* userAgent;
    bool gzipped;
  } cases[] = {
      {"gzip", "probe (gzip)", true},
      {"deflate, gzip, br, zstd", "skrib/1.0 (gzip)", true},
      {"GZIP;q=0.5", "PROBE (GZIP)", true},
      {"gzip;q=0", "probe (gzip)", false},
      {"gzip", "probe", false},
      {"deflate", "probe (gzip)", false},
      {"", "probe (gzip)", false},
  };
  client().set_decompress(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.acceptEncoding) + " / " + c.userAgent);
    httplib::Headers h = token;
    h.emplace("User-Agent", c.userAgent);
    if (*c.acceptEncoding) h.emplace("Accept-Encoding", c.acceptEncoding);
    auto got = client().Get("/v1/documents/" + id, h);
    ASSERT_TRUE(got);
    ASSERT_EQ(200, got->status);
    EXPECT_EQ(c.gzipped, got->get_header_value("Content-Encoding") == "gzip");
    EXPECT_EQ(plain, c.gzipped ? gunzip(got->body) : got->body);
  }
}

TEST_F(DocsRoutesTest, UnknownDocumentsAreNotFound) {
  auto h = Bearer(AccessToken());
  for (bool get : {true, false}) {
    auto r = get ? client().Get("/v1/documents/nope", h)
                 : client().Post("/v1/documents/nope:batchUpdate", h, R"({"requests":[]})", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(404, r->status);
    EXPECT_EQ(J(R"({"error":{"code":404,"message":"Requested entity was not found.","status":"NOT_FOUND"}})"), Parse(r));
  }
}

TEST_F(DocsRoutesTest, WriteQuotaAnswers429) {
  Control("POST", "/emulator/settings", {{"writeQuota", 2}});
  auto h = Bearer(AccessToken());
  std::vector<int> statuses;
  for (int i = 0; i < 3; ++i) statuses.push_back(client().Post("/v1/documents", h, "{}", "application/json")->status);
  EXPECT_EQ((std::vector<int>{200, 200, 429}), statuses);
  auto r = client().Post("/v1/documents", h, "{}", "application/json");
  EXPECT_EQ("RESOURCE_EXHAUSTED", Parse(r)["error"]["status"]);
  // Reads have their own quota.
  EXPECT_EQ(404, client().Get("/v1/documents/x", h)->status);
}

TEST_F(DocsRoutesTest, FaultsHitTheNextCallsOfTheirRouteAndAreLogged) {
  auto h = Bearer(AccessToken());
  Control("POST", "/emulator/documents", {{"documentId", "doc1"}});
  Control("DELETE", "/emulator/calls");
  struct Case {
    int status;
    const char* name;
  } cases[] = {{429, "RESOURCE_EXHAUSTED"}, {500, "INTERNAL"}, {503, "UNAVAILABLE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Control("POST", "/emulator/faults", {{"route", "docs.get"}, {"count", 2}, {"status", c.status}});
    for (int i = 0; i < 2; ++i) {
      auto r = client().Get("/v1/documents/doc1", h);
      ASSERT_TRUE(r);
      EXPECT_EQ(c.status, r->status);
      EXPECT_EQ(c.name, Parse(r)["error"]["status"]);
      EXPECT_EQ(c.status, Parse(r)["error"]["code"]);
    }
    EXPECT_EQ(200, client().Get("/v1/documents/doc1", h)->status);
  }
  // Another route's fault leaves this one alone.
  Control("POST", "/emulator/faults", {{"route", "docs.batchUpdate"}, {"status", 500}});
  EXPECT_EQ(200, client().Get("/v1/documents/doc1", h)->status);
  EXPECT_EQ(1u, Control("GET", "/emulator/faults")["faults"].size());
  Control("DELETE", "/emulator/faults");

  Json calls = Control("GET", "/emulator/calls?route=docs.get")["calls"];
  std::vector<int> statuses;
  for (const Json& c : calls) {
    statuses.push_back(c["status"]);
    EXPECT_EQ("GET", c["method"]);
    EXPECT_EQ("/v1/documents/doc1", c["path"]);
  }
  EXPECT_EQ((std::vector<int>{429, 429, 200, 500, 500, 200, 503, 503, 200, 200}), statuses);
}

TEST_F(DocsRoutesTest, DroppedConnectionsAndDelays) {
  auto h = Bearer(AccessToken());
  Control("POST", "/emulator/documents", {{"documentId", "doc1"}});
  Control("POST", "/emulator/faults", {{"route", "docs.get"}, {"drop", true}});
  auto dropped = client().Get("/v1/documents/doc1", h);
  EXPECT_FALSE(dropped) << "a dropped connection gave status " << dropped->status;
  Json calls = Control("GET", "/emulator/calls?route=docs.get")["calls"];
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(0, calls.back()["status"]);

  Control("POST", "/emulator/faults", {{"route", "docs.get"}, {"delay_ms", 300}});
  auto start = std::chrono::steady_clock::now();
  auto delayed = client().Get("/v1/documents/doc1", h);
  ASSERT_TRUE(delayed);
  EXPECT_EQ(200, delayed->status);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

TEST_F(DocsRoutesTest, DocumentModesChangeHowBatchesApply) {
  auto h = Bearer(AccessToken());
  // "a" bold, "b" plain: inserting at 2 takes bold before, plain after.
  Json body = J(R"({"documentId":"doc1","body":{"content":[{"paragraph":{"elements":[
      {"textRun":{"content":"a","textStyle":{"bold":true}}},{"textRun":{"content":"b\n"}}]}}]}})");
  Control("POST", "/emulator/documents", body);
  Control("PUT", "/emulator/documents/doc1/modes", {{"insertStyle", "after"}});
  EXPECT_EQ(J(R"({"insertStyle":"after","mergeStyle":"first"})"), Control("GET", "/emulator/documents/doc1/modes"));
  auto r = client().Post("/v1/documents/doc1:batchUpdate", h,
                         R"({"requests":[{"insertText":{"location":{"index":2},"text":"X"}}]})", "application/json");
  ASSERT_EQ(200, r->status);
  Json doc = Control("GET", "/emulator/documents/doc1");
  EXPECT_EQ("Xb\n", doc["body"]["content"][1]["paragraph"]["elements"][1]["textRun"]["content"]);

  Control("PUT", "/emulator/documents/doc1/modes", {{"insertStyle", nullptr}});
  r = client().Post("/v1/documents/doc1:batchUpdate", h,
                    R"({"requests":[{"insertText":{"location":{"index":2},"text":"Y"}}]})", "application/json");
  doc = Control("GET", "/emulator/documents/doc1");
  EXPECT_EQ("aY", doc["body"]["content"][1]["paragraph"]["elements"][0]["textRun"]["content"]);
}

}  // namespace
}  // namespace skrib::emulator::testing
