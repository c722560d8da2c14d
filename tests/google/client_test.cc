/*
 * Exercises the Docs and Drive client over real HTTP against a local test server, checking both
 * what each call returns and which requests it put on the wire. A test usually builds a Fixture,
 * installs a handler or a canned reply, makes a client call, then reads the server's recorded
 * requests for order, target, headers and body. DocJSON makes the documents served and, through
 * Parsed, the copies that writes are computed on. The revision in such a copy decides the path of
 * BatchUpdate: with one, the write is pinned to it; without one, the Doc is read afresh first. The
 * last test runs sign-in, reads and writes against an emulator process instead, and is skipped
 * when that binary is missing.
 */
#include "google/client.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>

#include "google/lower.h"
#include "auth/auth.h"
#include "testutil/doc_builder.h"
#include "testutil/http_server.h"
#include "testutil/run_process.h"
#include "testutil/scoped_env.h"

namespace skrib::google {
namespace {

// How every Doc is read for syncing: all its tabs, suggestions inline.
const std::string kRead = "?includeTabsContent=true&suggestionsViewMode=SUGGESTIONS_INLINE";

using json = nlohmann::json;
using testutil::TestHTTPServer;

// A two-paragraph document as documents.get returns it.
json DocJSON(const std::string& revision, const std::string& first, const std::string& second) {
  // Indices start at 1, after the section break, and each paragraph's range includes its closing
  // newline. For "Hello" and "World", a = 1 + 5 + 1 = 7 and b = 7 + 5 + 1 = 13, so the paragraphs
  // cover [1,7) and [7,13).
  int64_t a = 1 + static_cast<int64_t>(first.size()) + 1;
  int64_t b = a + static_cast<int64_t>(second.size()) + 1;
  auto para = [](int64_t start, int64_t end, const std::string& text) {
    return json{{"startIndex", start},
                {"endIndex", end},
                {"paragraph",
                 {{"elements", json::array({{{"startIndex", start},
                                             {"endIndex", end},
                                             {"textRun", {{"content", text + "\n"}, {"textStyle", json::object()}}}}})},
                  {"paragraphStyle", {{"namedStyleType", "NORMAL_TEXT"}}}}}};
  };
  // The section break comes first, so the paragraphs are entries 1 and 2 of the content, though
  // Blocks() counts only the two paragraphs.
  json doc = {{"documentId", "d1"},
              {"body",
               {{"content", json::array({{{"endIndex", 1}, {"sectionBreak", json::object()}}, para(1, a, first),
                                         para(a, b, second)})}}}};
  // An empty revision leaves the key out altogether, which is how the tests get a Doc whose
  // revision is unknown.
  if (!revision.empty()) doc["revisionId"] = revision;
  return doc;
}

// Goes through the same ParseDocument the library offers, so that a test's copy has its real
// shape. A fatal assertion can't be used in a function that returns a value, so a parse failure is
// recorded and an empty Document is handed back.
Document Parsed(const json& j) {
  auto doc = ParseDocument(j.dump());
  EXPECT_TRUE(doc.has_value()) << doc.error().message();
  return doc.value_or(Document{});
}

// Block ranges are half open and count from 0, so {1, 2} takes just the second paragraph of a
// DocJSON document. It needs a document with at least two blocks.
std::vector<Request> DeleteSecondBlock() {
  Request r;
  r.DeleteBlocks = DeleteBlocksRequest{1, 2};
  return {r};
}

// A client on a local server, with tokens from a counting fake vend.
struct Fixture {
  // Members are destroyed in reverse order, so the client goes before the server it talks to and
  // before the counter its vend function increments. Keep client last.
  TestHTTPServer server;
  std::atomic<int> vends{0};
  Client client;

  explicit Fixture(bool with_http = true) {
    // The vend function holds a pointer to this Fixture, so a Fixture must stay where it was
    // built. The token is given a life of 3600 seconds, long enough to be reused by every call in
    // a test; a vends count above 1 therefore means the client asked for a new one.
    client.Tokens = std::make_shared<TokenSource>(
        "https://api.example", "dev-tok",
        [this](const Context&, const std::string&, const std::string&) -> Result<auth::VendResult> {
          ++vends;
          return auth::VendResult{"acc-tok", 3600};
        });
    // When with_http is false, HTTP keeps whatever a default-built Client has, which is the case
    // WorksWithoutAnHTTPClientOfItsOwn covers.
    if (with_http) client.HTTP = std::make_shared<platform::HttpClient>();
    // Both roots lead to the one server; the /drive/v3 prefix is what lets a handler tell Drive
    // calls from Docs calls.
    client.DocsBase = server.base();
    client.DriveBase = server.base() + "/drive/v3";
  }
};

TEST(ClientTest, CallsCarryMethodPathTokenAndBody) {
  Fixture f;
  // One handler serves all three calls: the POST is the create, a path under /drive is the
  // modified time, and what remains is the document read.
  f.server.Handle([](const httplib::Request& req, httplib::Response& res) {
    if (req.method == "POST") {
      res.set_content(R"({"documentId":"new-doc","title":"T"})", "application/json");
    } else if (req.path.starts_with("/drive")) {
      res.set_content(R"({"modifiedTime":"2026-01-02T03:04:05.000Z"})", "application/json");
    } else {
      res.set_content(DocJSON("rev1", "Hello", "World").dump(), "application/json");
    }
  });
  // The quotes in the title show that the body is built as proper JSON; pasted in unescaped they
  // would make it unparseable below.
  auto id = f.client.CreateDoc(Context::Background(), "My \"Notes\"");
  ASSERT_TRUE(id.has_value()) << id.error().message();
  EXPECT_EQ("new-doc", *id);
  // The slash and the space in this ID must be escaped to stay within one path segment: "d/1 x"
  // has to arrive as d%2F1%20x. A bare slash would address a different path.
  auto doc = f.client.GetDocument(Context::Background(), "d/1 x");
  ASSERT_TRUE(doc.has_value()) << doc.error().message();
  EXPECT_EQ("rev1", doc->RevisionID);
  EXPECT_EQ(2u, doc->Blocks().size());
  auto modified = f.client.DocModifiedTime(Context::Background(), "d1");
  ASSERT_TRUE(modified.has_value()) << modified.error().message();
  EXPECT_EQ("2026-01-02T03:04:05.000Z", *modified);

  // Requests are recorded in the order they came, so the indices below follow the three calls
  // above.
  auto reqs = f.server.requests();
  ASSERT_EQ(3u, reqs.size());
  EXPECT_EQ("POST", reqs[0].method);
  EXPECT_EQ("/v1/documents", reqs[0].target);
  EXPECT_EQ("application/json", reqs[0].Header("Content-Type"));
  EXPECT_EQ((json{{"title", "My \"Notes\""}}), json::parse(reqs[0].body));
  EXPECT_EQ("GET", reqs[1].method);
  EXPECT_EQ(std::string("/v1/documents/d%2F1%20x") + kRead, reqs[1].target);
  // A read has no body, so it must not announce a content type either.
  EXPECT_FALSE(reqs[1].HasHeader("Content-Type"));
  EXPECT_EQ("", reqs[1].body);
  EXPECT_EQ("GET", reqs[2].method);
  EXPECT_EQ("/drive/v3/files/d1?fields=modifiedTime", reqs[2].target);
  for (const auto& r : reqs) EXPECT_EQ("Bearer acc-tok", r.Header("Authorization"));
  EXPECT_EQ(1, f.vends.load());  // one token served all three calls
}

TEST(ClientTest, TrailingSlashOnTheRootMakesNoDifference) {
  Fixture f;
  // Two slashes, so trimming a single one is not enough. Joined as it stands, the target would
  // begin with ///v1.
  f.client.DocsBase += "//";
  f.server.Reply(200, DocJSON("r", "a", "b").dump());
  ASSERT_TRUE(f.client.GetDocument(Context::Background(), "d1").has_value());
  EXPECT_EQ(std::string("/v1/documents/d1") + kRead, f.server.requests().at(0).target);
}

// Whoever may only view a Doc is refused its suggestions inline: the Doc is
// read again as the service shows it to them. Any other refusal stands.
TEST(ClientTest, AViewerReadsTheDocWithoutSuggestions) {
  // The expected number of reads also stands for the outcome: 2 means the second, plainer read
  // succeeded, 1 means the first refusal was returned to the caller.
  struct Case {
    const char* name;
    int status;
    const char* word;
    size_t reads;
  } cases[] = {{"view only", 403, "PERMISSION_DENIED", 2}, {"not found", 404, "NOT_FOUND", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.server.Handle([&](const httplib::Request& req, httplib::Response& res) {
      // Only the read that asks for a suggestions mode is refused, so a second read succeeds only
      // if it drops that parameter. It must still ask for all tabs, which the last check in the
      // loop confirms.
      if (req.has_param("suggestionsViewMode")) {
        res.status = c.status;
        res.set_content(json{{"error", {{"code", c.status}, {"message", "no"}, {"status", c.word}}}}.dump(),
                        "application/json");
        return;
      }
      // The document served to the viewer carries no revision ID.
      res.set_content(DocJSON("", "a", "b").dump(), "application/json");
    });
    auto doc = f.client.GetDocument(Context::Background(), "d1");
    EXPECT_EQ(c.reads == 2, doc.has_value());
    auto reqs = f.server.requests();
    ASSERT_EQ(c.reads, reqs.size());
    EXPECT_EQ(std::string("/v1/documents/d1") + kRead, reqs[0].target);
    if (c.reads == 2) {
      EXPECT_EQ("/v1/documents/d1?includeTabsContent=true", reqs[1].target);
    }
  }
}

TEST(ClientTest, FailureMessages) {
  const std::string big(10000, 'x');
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string want_suffix;  // after "GET <url>: "
  };
  // The message keeps the body exactly as sent, spaces and newline included, up to 4096 bytes: of
  // the 10000 x's, the first 4096 remain. With an empty body it still ends in the colon and space,
  // as the 304 row shows.
  const Case cases[] = {
      {"not found", 404, R"({"error":{"code":404,"message":"Requested entity was not found."}})",
       R"(404 Not Found: {"error":{"code":404,"message":"Requested entity was not found."}})"},
      {"unauthenticated", 401, "bad token", "401 Unauthorized: bad token"},
      {"body kept untrimmed", 503, "  busy \n", "503 Service Unavailable:   busy \n"},
      {"only the first 4096 bytes", 500, big, "500 Internal Server Error: " + big.substr(0, 4096)},
      {"redirect is not success", 304, "", "304 Not Modified: "},
  };
  Fixture f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    f.server.Reply(c.status, c.body, "text/plain");
    auto doc = f.client.GetDocument(Context::Background(), "d1");
    ASSERT_FALSE(doc.has_value());
    EXPECT_EQ("GET " + f.server.base() + "/v1/documents/d1" + kRead + ": " + c.want_suffix,
              doc.error().message());
    // Error messages may be shown or logged, so the access token must not appear in them.
    EXPECT_EQ(std::string::npos, doc.error().message().find("acc-tok"));
  }
}

TEST(ClientTest, DecodingFailures) {
  Fixture f;
  // Valid JSON without an ID gets a message of its own. A reply that isn't JSON at all must fail
  // too, but with a different message, which is what the last check in this test tells apart.
  f.server.Reply(200, "{}");
  auto id = f.client.CreateDoc(Context::Background(), "t");
  ASSERT_FALSE(id.has_value());
  EXPECT_EQ("create doc: empty documentId in response", id.error().message());

  f.server.Reply(200, "<html>");
  auto doc = f.client.GetDocument(Context::Background(), "d1");
  ASSERT_FALSE(doc.has_value());
  id = f.client.CreateDoc(Context::Background(), "t");
  ASSERT_FALSE(id.has_value());
  EXPECT_NE("create doc: empty documentId in response", id.error().message());
}

TEST(ClientTest, TokenFailureComesBackAndNothingIsSent) {
  Fixture f;
  const Error cause("vend failed: 500 Internal Server Error");
  // Replaces the Fixture's counting vend before the first call, while no token is cached yet;
  // after a successful call the cached one could be used and this function never reached.
  f.client.Tokens->Vend = [&](const Context&, const std::string&, const std::string&) -> Result<auth::VendResult> {
    return Fail(cause);
  };
  auto doc = f.client.GetDocument(Context::Background(), "d1");
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ("vend google token: vend failed: 500 Internal Server Error", doc.error().message());
  // The prefix is added around the original error without hiding it, so callers can still find the
  // cause by identity.
  EXPECT_TRUE(doc.error().Is(cause));
  EXPECT_TRUE(f.server.requests().empty());
}

TEST(ClientTest, CancelledContextEndsTheCall) {
  Fixture f;
  auto [ctx, cancel] = WithCancel(Context::Background());
  // Cancelled before the call starts, so the outcome doesn't depend on timing. No reply is set up
  // because none is needed.
  cancel();
  auto doc = f.client.GetDocument(ctx, "d1");
  ASSERT_FALSE(doc.has_value());
  EXPECT_TRUE(doc.error().Is(ErrCanceled));
}

TEST(ClientTest, WorksWithoutAnHTTPClientOfItsOwn) {
  Fixture f(/*with_http=*/false);
  f.server.Reply(200, R"({"documentId":"x"})");
  auto id = f.client.CreateDoc(Context::Background(), "t");
  ASSERT_TRUE(id.has_value()) << id.error().message();
  EXPECT_EQ("x", *id);
}

// The revision after a write is the one its reply names; a reply that names
// none leaves it unknown, as the write itself was made.
TEST(BatchUpdateTest, GivesTheRevisionTheReplyNames) {
  // The last two rows have a revision of the wrong type and a body that isn't JSON. Both still
  // count as a successful write with an unknown revision, since reporting an error would suggest
  // that the write did not happen.
  struct Case {
    const char* reply;
    std::string want;
  } cases[] = {
      {R"({"documentId":"d1","replies":[{}],"writeControl":{"requiredRevisionId":"rev-8"}})", "rev-8"},
      {R"({"documentId":"d1","replies":[{}]})", ""},
      {R"({"writeControl":{"requiredRevisionId":8}})", ""},
      {"not json", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    Fixture f;
    f.server.Reply(200, c.reply);
    auto done =
        f.client.BatchUpdate(Context::Background(), "d1", Parsed(DocJSON("rev-7", "Hello", "World")), DeleteSecondBlock());
    ASSERT_TRUE(done.has_value()) << done.error().message();
    EXPECT_EQ(c.want, *done);
  }
  // No handler is installed: an empty request list has to return before anything reaches the
  // network.
  Fixture f;
  auto none = f.client.BatchUpdate(Context::Background(), "d1", Parsed(DocJSON("rev-7", "Hello", "World")), {});
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ("rev-7", *none);  // nothing to write: the Doc stays at the revision read
  EXPECT_TRUE(f.server.requests().empty());
}

// The write is lowered on the copy the requests were computed on and
// required to land on that copy's revision; there is no re-read.
TEST(BatchUpdateTest, SendsRequiredRevisionOfTheComputedOnCopy) {
  Fixture f;
  f.server.Reply(200, R"({"documentId":"d1","replies":[{}]})");
  Document computedOn = Parsed(DocJSON("rev-7", "Hello", "World"));
  auto done = f.client.BatchUpdate(Context::Background(), "d1", computedOn, DeleteSecondBlock());
  ASSERT_TRUE(done.has_value()) << done.error().message();

  auto reqs = f.server.requests();
  ASSERT_EQ(1u, reqs.size());
  EXPECT_EQ("POST", reqs[0].method);
  EXPECT_EQ("/v1/documents/d1:batchUpdate", reqs[0].target);
  EXPECT_EQ("application/json", reqs[0].Header("Content-Type"));
  // The test lowers the same requests on the same copy and compares the results, so it doesn't
  // depend on the exact form of the lowered requests. The check that they aren't empty keeps the
  // comparison from passing on two empty lists.
  auto lowered = lower(computedOn, DeleteSecondBlock());
  ASSERT_TRUE(lowered.has_value());
  ASSERT_FALSE(lowered->empty());
  json body = json::parse(reqs[0].body);
  EXPECT_EQ(json(*lowered), body["requests"]);
  // The whole writeControl object is compared, so an extra key beside requiredRevisionId would
  // fail as well.
  EXPECT_EQ((json{{"requiredRevisionId", "rev-7"}}), body["writeControl"]);
}

// The two refusals the caller acts on are told apart by identity; the
// message stays the service's answer.
TEST(BatchUpdateTest, StaleRevisionAndReadOnlyAreRecognised) {
  struct Case {
    const char* name;
    int code;
    std::string status;
    bool changed, readOnly;
  };
  // Read-only takes both the 403 and PERMISSION_DENIED: the last two rows each have just one of
  // the two and must not match.
  const Case cases[] = {
      {"stale revision", 400, "FAILED_PRECONDITION", true, false},
      {"other refusal", 400, "INVALID_ARGUMENT", false, false},
      {"no edit access", 403, "PERMISSION_DENIED", false, true},
      {"another 403", 403, "RESOURCE_EXHAUSTED", false, false},
      {"permission status on another code", 400, "PERMISSION_DENIED", false, false},
  };
  Fixture f;
  // Each refusal is tried on a pinned and on an unpinned write. In the second round the GET also
  // supplies the fresh copy that the requests are lowered on.
  for (const char* revision : {"rev-7", ""}) {
    Document computedOn = Parsed(DocJSON(revision, "Hello", "World"));
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " revision \"" + revision + "\"");
      std::string reply = "{\"error\":{\"code\":" + std::to_string(c.code) + R"(,"message":"no","status":")" +
                          c.status + R"("}})";
      // The handler refers to locals of this iteration, so it has to be installed anew for each
      // case before the call that uses it.
      f.server.Handle([&](const httplib::Request& req, httplib::Response& res) {
        // A refused pinned write is judged by the Doc's revision read again.
        const char* now = c.changed && *revision ? "rev-8" : revision;
        if (req.method == "GET") return res.set_content(DocJSON(now, "Hello", "World").dump(), "application/json");
        res.status = c.code;
        res.set_content(reply, "application/json");
      });
      auto done = f.client.BatchUpdate(Context::Background(), "d1", computedOn, DeleteSecondBlock());
      // For an empty revision *revision is the terminating zero and so false: FAILED_PRECONDITION
      // is expected to be ErrDocChanged with "rev-7" but not with "".
      ASSERT_FALSE(done.has_value());
      // Without a revision nothing is required, so nothing can be stale.
      EXPECT_EQ(c.changed && *revision, done.error().Is(ErrDocChanged));
      EXPECT_EQ(c.readOnly, done.error().Is(ErrReadOnly));
      // The table uses only the codes 400 and 403, so anything other than 400 is "Forbidden" here.
      // A row with another code needs its own reason phrase.
      EXPECT_EQ("POST " + f.server.base() + "/v1/documents/d1:batchUpdate: " + std::to_string(c.code) + " " +
                    (c.code == 400 ? "Bad Request" : "Forbidden") + ": " + reply,
                done.error().message());
    }
  }
}

// A Doc read without a revision ID: the requests are lowered on a fresh
// read, and no revision is required.
TEST(BatchUpdateTest, WithoutRevisionFallsBackToAFreshRead) {
  Fixture f;
  // The served text is longer than that of the computed-on copy, so the two lower differently: the
  // second paragraph covers [13,19) here but [7,13) in the copy. Sending indices from the old copy
  // would therefore be noticed.
  json served = DocJSON("", "Hello there", "World");
  f.server.Handle([&](const httplib::Request& req, httplib::Response& res) {
    // A POST gets no body, and the write must still be reported as made.
    if (req.method == "GET") res.set_content(served.dump(), "application/json");
  });
  Document computedOn = Parsed(DocJSON("", "Hello", "World"));
  auto done = f.client.BatchUpdate(Context::Background(), "d1", computedOn, DeleteSecondBlock());
  ASSERT_TRUE(done.has_value()) << done.error().message();

  auto reqs = f.server.requests();
  ASSERT_EQ(2u, reqs.size());
  EXPECT_EQ("GET", reqs[0].method);
  EXPECT_EQ(std::string("/v1/documents/d1") + kRead, reqs[0].target);
  EXPECT_EQ("POST", reqs[1].method);
  json body = json::parse(reqs[1].body);
  // The expected requests come from the served document, not from computedOn.
  auto lowered = lower(Parsed(served), DeleteSecondBlock());
  ASSERT_TRUE(lowered.has_value());
  EXPECT_EQ(json(*lowered), body["requests"]);
  // The key must be absent altogether, since there is no revision to name in it.
  EXPECT_FALSE(body.contains("writeControl"));
}

TEST(BatchUpdateTest, NothingToSendMakesNoWrite) {
  struct Case {
    const char* name;
    std::string revision;
    std::vector<Request> requests;
    size_t want_calls;  // the fallback still reads the Doc
  };
  // A Request with none of its members set lowers to nothing. With a revision that is found out on
  // the copy at hand, without a call; without one, the Doc has to be read before lowering, hence
  // the single GET.
  const Case cases[] = {
      {"empty list", "rev", {}, 0},
      {"empty list without revision", "", {}, 0},
      {"lowers to nothing", "rev", {Request{}}, 0},
      {"lowers to nothing without revision", "", {Request{}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.server.Reply(200, DocJSON("", "a", "b").dump());
    auto done = f.client.BatchUpdate(Context::Background(), "d1", Parsed(DocJSON(c.revision, "a", "b")), c.requests);
    ASSERT_TRUE(done.has_value()) << done.error().message();
    auto reqs = f.server.requests();
    EXPECT_EQ(c.want_calls, reqs.size());
    // Any POST among the calls would mean that an empty write was sent.
    for (const auto& r : reqs) EXPECT_EQ("GET", r.method);
    // An empty list returns before a token is even asked for.
    if (c.requests.empty()) {
      EXPECT_EQ(0, f.vends.load());
    }
  }
}

TEST(BatchUpdateTest, LoweringErrorSendsNothing) {
  Fixture f;
  Request r;
  // The document has only blocks 0 and 1, so [5,6) lies outside it. The copy has a revision, so
  // lowering needs no read and the failure comes before any traffic.
  r.DeleteBlocks = DeleteBlocksRequest{5, 6};
  auto done = f.client.BatchUpdate(Context::Background(), "d1", Parsed(DocJSON("rev", "a", "b")), {r});
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ("delete range [5,6) out of bounds", done.error().message());
  EXPECT_TRUE(f.server.requests().empty());
}

// A 401 means the service no longer takes the cached token: one fresh vend
// and one more try, never a loop.
TEST(ClientTest, A401DropsTheCachedTokenAndVendsOnce) {
  for (bool recovers : {true, false}) {
    SCOPED_TRACE(recovers ? "the fresh token works" : "refused again");
    TestHTTPServer server;
    std::atomic<int> vends{0};
    Client client;
    // Fixture always vends the same token, so this test builds its own client whose tokens are
    // numbered: acc-1, then acc-2. That makes it visible which token each try carried.
    client.Tokens = std::make_shared<TokenSource>(
        "https://api.example", "dev-tok", [&](const Context&, const std::string&, const std::string&) {
          return Result<auth::VendResult>(auth::VendResult{"acc-" + std::to_string(++vends), 3600});
        });
    client.HTTP = std::make_shared<platform::HttpClient>();
    client.DocsBase = server.base();
    server.Handle([&](const httplib::Request& req, httplib::Response& res) {
      // Only the second token is accepted, and only in the first round. In the other round each
      // try gets a 401, which shows that the client stops after two.
      if (recovers && req.get_header_value("Authorization") == "Bearer acc-2") {
        res.set_content(DocJSON("r1", "A", "B").dump(), "application/json");
      } else {
        res.status = 401;
        res.set_content(R"({"error":{"code":401,"status":"UNAUTHENTICATED"}})", "application/json");
      }
    });
    auto doc = client.GetDocument(Context::Background(), "d1");
    EXPECT_EQ(recovers, doc.has_value());
    if (!recovers) {
      EXPECT_TRUE(doc.error().message().find(": 401 Unauthorized: ") != std::string::npos);
    }
    // Two vends and two requests in both rounds: success and final refusal take the same number of
    // steps.
    EXPECT_EQ(2, vends.load());
    auto reqs = server.requests();
    ASSERT_EQ(2u, reqs.size());
    EXPECT_EQ("Bearer acc-1", reqs[0].Header("Authorization"));
    EXPECT_EQ("Bearer acc-2", reqs[1].Header("Authorization"));
  }
}

TEST(ClientTest, ReadsAreRetriedAndARateLimitGivenUpOnSaysWhen) {
  Fixture f;
  int gets = 0;
  f.server.Handle([&](const httplib::Request&, httplib::Response& res) {
    if (++gets == 1) {
      res.status = 503;
      // A wait of zero seconds lets the retry follow at once and keeps the test quick.
      res.set_header("Retry-After", "0");
      return;
    }
    res.set_content(DocJSON("r1", "A", "B").dump(), "application/json");
  });
  auto doc = f.client.GetDocument(Context::Background(), "d1");
  ASSERT_TRUE(doc.has_value()) << doc.error().message();
  EXPECT_EQ(2, gets);

  // A quota that refills in an hour is beyond what a call waits for.
  f.server.Handle([](const httplib::Request&, httplib::Response& res) {
    res.status = 429;
    res.set_header("Retry-After", "3600");
    res.set_content(R"({"error":{"code":429,"status":"RESOURCE_EXHAUSTED"}})", "application/json");
  });
  // The server's record still holds the requests of the first half, so the count is compared with
  // its value before this call. One more means the client did not retry.
  size_t before = f.server.requests().size();
  // Taken before the call, so the retry time can't be earlier than start + 3600 seconds. The upper
  // bound leaves a minute for the call itself.
  auto start = std::chrono::system_clock::now();
  doc = f.client.GetDocument(Context::Background(), "d1");
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(before + 1, f.server.requests().size());
  auto at = platform::RetryAt(doc.error());
  ASSERT_TRUE(at.has_value());
  EXPECT_GE(*at, start + std::chrono::seconds(3600));
  EXPECT_LT(*at, start + std::chrono::seconds(3660));
  // The clock text is made from the very time the error carries, so the message and RetryAt must
  // agree.
  EXPECT_EQ("Google is rate-limiting this account; will retry at " + platform::ClockText(*at),
            doc.error().message());
}

// The Doc's reply is decoded as it arrives, so a try that breaks off halfway
// has already filled part of a document: the next try must start from
// nothing.
TEST(ClientTest, ARetryAfterAPartialReplyDecodesAfresh) {
  Fixture f;
  // The first reply has a revision and a list that the second lacks. Anything kept from the broken
  // try would show up in RevisionID or Lists, which the second reply never overwrites.
  json stale = DocJSON("rev-stale", "Stale one", "Stale two");
  stale["lists"] = {{"kix.stale", json::object()}};
  // nlohmann::json writes object keys in sorted order, so revisionId comes last, after body and
  // lists. Cutting 10 bytes from the end leaves the text broken off inside its value, just after
  // "r.
  const std::string first = stale.dump(), second = DocJSON("", "Hello", "World").dump();
  int gets = 0;
  f.server.Handle([&](const httplib::Request&, httplib::Response& res) {
    const bool cut = ++gets == 1;
    const std::string& body = cut ? first : second;
    // The provider runs after the handler has returned, so the text it sends must live longer than
    // the handler; both strings belong to the test.
    res.set_chunked_content_provider("application/octet-stream", [&body, cut](size_t, httplib::DataSink& sink) {
      // The first try breaks off in its last key, after the body and the
      // lists have come.
      size_t n = cut ? body.size() - 10 : body.size();
      sink.write(body.data(), n);
      // Returning false drops the connection without the final chunk, so the client sees a
      // transfer that broke off rather than a short but complete reply.
      if (cut) return false;
      sink.done();
      return true;
    });
  });
  auto doc = f.client.GetDocument(Context::Background(), "d1");
  ASSERT_TRUE(doc.has_value()) << doc.error().message();
  EXPECT_EQ(2, gets);
  EXPECT_EQ("", doc->RevisionID);
  EXPECT_TRUE(doc->Lists.empty());
  auto blocks = doc->Blocks();
  ASSERT_EQ(2u, blocks.size());
  EXPECT_EQ(Parsed(json::parse(second)).Blocks().size(), blocks.size());
  // Entry 0 of the content is the section break; the first paragraph is entry 1.
  EXPECT_EQ("Hello\n", doc->Body->Content[1].Paragraph->Elements[0].TextRun->Content);
}

// A reply that comes whole but is not a document is not sent for again.
TEST(ClientTest, AMalformedOrShortReplyIsADecodeErrorNotARetry) {
  const std::string whole = DocJSON("r", "A", "B").dump();
  // In turn: a document cut in half, one with a stray brace after its end, JSON of the wrong kind
  // and an empty body. Each arrives as a complete HTTP reply, unlike the broken transfer in the
  // test above, so asking again would bring no better answer.
  const std::string cases[] = {whole.substr(0, whole.size() / 2), whole + "}", "[]", ""};
  for (const auto& body : cases) {
    SCOPED_TRACE(body);
    Fixture f;
    f.server.Reply(200, body);
    auto doc = f.client.GetDocument(Context::Background(), "d1");
    ASSERT_FALSE(doc.has_value());
    EXPECT_TRUE(doc.error().message().starts_with("decode document: ")) << doc.error().message();
    EXPECT_EQ(1u, f.server.requests().size());
  }
}

// Text split anywhere on its way in, inside an escape, a string or a
// character of several bytes, decodes to the same document.
TEST(ClientTest, ADocSentInSmallPiecesDecodesTheSame) {
  const std::string text = "Jos\u00e9 \"q\" \\ caf\u00e9 \U0001F600 \u4e2d\t end";
  const json doc = DocJSON("rev", text, "second \u00fcber");
  const std::string body = doc.dump(-1, ' ', false);  // UTF-8 as it is
  const std::string escaped = doc.dump(-1, ' ', true);  // every non-ASCII character as \uXXXX
  // Pieces of 1 put a break at each possible place; the larger sizes also let a piece hold the end
  // of one token and the start of the next.
  for (size_t piece : {1, 2, 3, 5, 64}) {
    for (const std::string* reply : {&body, &escaped}) {
      SCOPED_TRACE(testing::Message() << "pieces of " << piece << (reply == &body ? ", UTF-8" : ", escaped"));
      Fixture f;
      f.server.Handle([&](const httplib::Request&, httplib::Response& res) {
        // Not a compressed type: the pieces arrive as they are cut.
        res.set_chunked_content_provider("application/octet-stream", [reply, piece](size_t, httplib::DataSink& sink) {
          for (size_t at = 0; at < reply->size(); at += piece) {
            // The last piece may be shorter than the rest: with 7 bytes in pieces of 3, the writes
            // are 3, 3 and 1. A failed write means the client has gone, so sending stops.
            if (!sink.write(reply->data() + at, std::min(piece, reply->size() - at))) return false;
          }
          sink.done();
          return true;
        });
      });
      auto got = f.client.GetDocument(Context::Background(), "d1");
      ASSERT_TRUE(got.has_value()) << got.error().message();
      ASSERT_EQ(3u, got->Body->Content.size());
      EXPECT_EQ(text + "\n", got->Body->Content[1].Paragraph->Elements[0].TextRun->Content);
      EXPECT_EQ("second \u00fcber\n", got->Body->Content[2].Paragraph->Elements[0].TextRun->Content);
    }
  }
}

// A create that failed may still have made a Doc: only a rate-limit refusal
// is sent again.
TEST(ClientTest, ACreateIsSentAgainOnlyAfterARefusal) {
  Fixture f;
  // The 503 even invites a retry at once, and the create must still be sent only a single time,
  // since it may already have been carried out.
  f.server.Handle([](const httplib::Request&, httplib::Response& res) {
    res.status = 503;
    res.set_header("Retry-After", "0");
  });
  EXPECT_FALSE(f.client.CreateDoc(Context::Background(), "T").has_value());
  EXPECT_EQ(1u, f.server.requests().size());

  // A 429 refuses the request before it is acted on, so sending it again can't make a second Doc.
  int posts = 0;
  f.server.Handle([&](const httplib::Request&, httplib::Response& res) {
    if (++posts == 1) {
      res.status = 429;
      res.set_header("Retry-After", "0");
      return;
    }
    res.set_content(R"({"documentId":"new-doc"})", "application/json");
  });
  auto id = f.client.CreateDoc(Context::Background(), "T");
  ASSERT_TRUE(id.has_value()) << id.error().message();
  EXPECT_EQ("new-doc", *id);
  EXPECT_EQ(2, posts);
}

// A refusal that says the revision is stale or unknown is believed; any
// other, whatever its wording, is judged by the Doc's revision read
// afterwards. A failed write is sent again only
// while the Doc is still at the revision it is pinned to.
TEST(BatchUpdateTest, ARefusalIsRecognisedByTheRevisionWhateverItsWording) {
  // wantCalls is the exact order of methods on the wire, so it shows both whether the revision was
  // looked up and whether the write was repeated. wantChanged is looked at only when the call
  // fails.
  struct Case {
    const char* name;
    int status;          // of the first write
    std::string reason;  // the status text in its body
    std::string served;  // the revision read afterwards
    bool wantChanged;
    bool wantOk;
    std::vector<std::string> wantCalls;
    std::string message = "";  // the error's message in its body
  };
  // The two 503 rows differ only in the revision read afterwards. With rev-7 the pin still holds
  // and the second POST succeeds; with rev-8 the call ends as ErrDocChanged after the GET, because
  // a write pinned to rev-7 could no longer land.
  const std::vector<Case> cases = {
      {"undocumented wording, Doc moved on", 400, "ABORTED", "rev-8", true, false, {"POST", "GET", }},
      // Reads may come from a copy that lags: the service's word is believed
      // whatever revision they name.
      {"stale revision, a read still naming it", 400, "FAILED_PRECONDITION", "rev-7", true, false, {"POST"}},
      {"a revision the service no longer knows", 400, "INVALID_ARGUMENT", "rev-7", true, false, {"POST"},
       "Invalid requiredRevisionId: the revision has expired"},
      {"409 conflict, Doc moved on", 409, "ABORTED", "rev-8", true, false, {"POST", "GET"}},
      {"bad request, Doc unchanged", 400, "INVALID_ARGUMENT", "rev-7", false, false, {"POST", "GET"}},
      {"busy, Doc unchanged: sent again", 503, "UNAVAILABLE", "rev-7", false, true, {"POST", "GET", "POST"}},
      {"busy, Doc moved on: not sent again", 503, "UNAVAILABLE", "rev-8", true, false, {"POST", "GET"}},
  };
  Document computedOn = Parsed(DocJSON("rev-7", "Hello", "World"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    int posts = 0;
    f.server.Handle([&](const httplib::Request& req, httplib::Response& res) {
      if (req.method == "GET") {
        // The copy is already at hand, so the check after a failure fetches just the revision, not
        // the whole document.
        EXPECT_EQ("/v1/documents/d1?fields=revisionId", req.target);
        res.set_content(json{{"revisionId", c.served}}.dump(), "application/json");
      } else if (++posts == 1) {
        res.status = c.status;
        res.set_header("Retry-After", "0");
        json error = {{"code", c.status}, {"status", c.reason}};
        // The message is left out unless a row gives one, so the other rows are decided without
        // it.
        if (!c.message.empty()) error["message"] = c.message;
        res.set_content(json{{"error", error}}.dump(), "application/json");
      } else {
        res.set_content(R"({"replies":[{}]})", "application/json");
      }
    });
    auto done = f.client.BatchUpdate(Context::Background(), "d1", computedOn, DeleteSecondBlock());
    EXPECT_EQ(c.wantOk, done.has_value());
    if (!done) {
      EXPECT_EQ(c.wantChanged, done.error().Is(ErrDocChanged)) << done.error().message();
    }
    std::vector<std::string> calls;
    for (const auto& r : f.server.requests()) calls.push_back(r.method);
    EXPECT_EQ(c.wantCalls, calls);
  }
}

TEST(NewClientTest, RootsAndEditorURLs) {
  {
    // With nullopt the variables are taken out of the environment, so settings on the developer's
    // machine can't change the defaults tested here. Each block restores them at its end, before
    // the next one sets its own.
    testutil::ScopedEnv docs("SKRIB_DOCS_BASE", std::nullopt), editor("SKRIB_DOCS_EDITOR", std::nullopt);
    Client c = NewClient("https://api.example", "dev-tok");
    EXPECT_EQ("https://docs.googleapis.com", c.DocsBase);
    EXPECT_EQ("https://www.googleapis.com/drive/v3", c.DriveBase);
    ASSERT_TRUE(c.HTTP);
    EXPECT_EQ(std::chrono::milliseconds(30000), c.HTTP->timeout());
    ASSERT_TRUE(c.Tokens);
    EXPECT_EQ("https://api.example", c.Tokens->APIBase);
    EXPECT_EQ("dev-tok", c.Tokens->DeviceToken);
    // No vend function is set on a client made this way; tests put in their own.
    EXPECT_FALSE(c.Tokens->Vend);
    EXPECT_EQ("https://docs.google.com/document/d/1AbC_-x/edit", DocEditURL("1AbC_-x"));
  }
  {
    // Both overrides end in a slash, which must be gone from the results, while the /docs path of
    // the first has to survive.
    testutil::ScopedEnv docs("SKRIB_DOCS_BASE", "http://127.0.0.1:9/docs/");
    testutil::ScopedEnv editor("SKRIB_DOCS_EDITOR", "http://127.0.0.1:9/");
    EXPECT_EQ("http://127.0.0.1:9/docs", NewClient("a", "t").DocsBase);
    EXPECT_EQ("http://127.0.0.1:9/document/d/x/edit", DocEditURL("x"));
  }
  {
    // A variable that is set but empty counts as not set: the defaults apply again.
    testutil::ScopedEnv docs("SKRIB_DOCS_BASE", ""), editor("SKRIB_DOCS_EDITOR", "");
    EXPECT_EQ("https://docs.googleapis.com", NewClient("a", "t").DocsBase);
    EXPECT_EQ("https://docs.google.com/document/d/x/edit", DocEditURL("x"));
  }
}

// Against the local emulator of both services: a device signs in through
// the browser flow, and a write computed on a copy of the Doc that someone
// has edited since is refused, leaving that person's text as it was.
TEST(ClientEmulatorTest, StaleWriteIsRefusedAndTheDocKeepsItsText) {
  const std::string emulator = std::string(SKRIB_BINARY_DIR) + "/bin/skrib-emulator";
  if (access(emulator.c_str(), X_OK) != 0) GTEST_SKIP() << "skrib-emulator is not built";
  testutil::RunOptions options;
  // Port 0 lets the system choose a free port, so parallel runs don't collide. The address is
  // therefore known only from the first line the emulator prints.
  options.args = {"--port", "0", "--auto-approve"};
  options.time_limit = std::chrono::seconds(60);
  testutil::Child child(emulator, options);
  // Waiting for the newline makes sure that the whole first line is there before the address is
  // cut out of it.
  ASSERT_TRUE(child.WaitForOutput("\n", std::chrono::seconds(20)));
  std::string base = child.Out().substr(0, child.Out().find('\n'));

  // The sign-in page approves at once and redirects to the callback.
  // A browser follows the redirect to the loopback callback, on another port.
  platform::HttpClient browser(platform::HttpLimits{.redirects_to_other_hosts = true});
  // Whatever is printed to standard output during sign-in is kept out of the test's own output.
  testing::internal::CaptureStdout();
  // The callback plays the part of the browser: it fetches the sign-in URL and, by following the
  // redirect, delivers the answer to the waiting login. A failed fetch is passed back as the
  // callback's error.
  auto device = auth::Login(Context::Background(), base, "dev-e2e", "Test Mac", [&](const std::string& url) {
    platform::HttpRequest open;
    open.url = url;
    auto page = browser.Do(Context::Background(), open);
    if (!page) return Result<void>(Fail(page.error()));
    return Ok();
  });
  // The capture ends before the assertion, which may leave the test early; a capture left open
  // would affect the tests after it.
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(device.has_value()) << device.error().message();

  // Must be set before NewClient, which takes its Docs root from the environment when the client
  // is built.
  testutil::ScopedEnv docs_base("SKRIB_DOCS_BASE", base);
  Client client = NewClient(base, *device);
  const Context ctx = Context::Background();
  auto id = client.CreateDoc(ctx, "stale write");
  ASSERT_TRUE(id.has_value()) << id.error().message();

  // Gives one string for each block, joining the text runs of its paragraphs; elements without a
  // text run add nothing. It relies on every element of a block being a paragraph, as they are for
  // the content this test inserts.
  auto blockTexts = [&](const Document& doc) {
    std::vector<std::string> texts;
    for (const DocBlock& block : doc.Blocks()) {
      std::string text;
      for (const auto& el : block) {
        for (const auto& pe : el.Paragraph->Elements) text += pe.TextRun ? pe.TextRun->Content : "";
      }
      texts.push_back(text);
    }
    return texts;
  };
  auto read = [&] {
    auto doc = client.GetDocument(ctx, *id);
    EXPECT_TRUE(doc.has_value()) << doc.error().message();
    return doc.value_or(Document{});
  };

  Document empty = read();
  // The test depends on this: for a copy without a revision, BatchUpdate lowers on a fresh read
  // and requires nothing, so a stale write would go through.
  ASSERT_FALSE(empty.RevisionID.empty());
  Request fill;
  // Goes in at block 0 of the new Doc, giving two paragraphs for the later edits to work on.
  fill.InsertBlocks = InsertBlocksRequest{0, {testutil::El(testutil::P("first")), testutil::El(testutil::P("second"))}};
  auto filled = client.BatchUpdate(ctx, *id, empty, {fill});
  ASSERT_TRUE(filled.has_value()) << filled.error().message();

  Document seen = read();  // the copy the engine would compute its edits on
  ASSERT_EQ((std::vector<std::string>{"first\n", "second\n"}), blockTexts(seen));
  EXPECT_EQ(seen.RevisionID, *filled);  // the write's reply names the revision it made

  Request typed;  // a person edits the Doc after that read
  typed.ReplaceBlocks = ReplaceBlocksRequest{0, 1, {testutil::El(testutil::P("typed by a person"))}};
  // This write is pinned to seen and succeeds because seen is still current. It moves the Doc to a
  // new revision, and from here on seen is the stale copy.
  ASSERT_TRUE(client.BatchUpdate(ctx, *id, seen, {typed}).has_value());
  Document after_person = read();

  Request stale;
  // In seen, block 0 is "first", but in the Doc it is now the person's text. If this delete
  // landed, it would remove words its author never saw in the copy.
  stale.DeleteBlocks = DeleteBlocksRequest{0, 1};
  auto refused = client.BatchUpdate(ctx, *id, seen, {stale});
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().Is(ErrDocChanged)) << refused.error().message();

  Document now = read();
  // The unchanged revision shows that the refused call wrote nothing at all, not merely that the
  // text looks the same.
  EXPECT_EQ(after_person.RevisionID, now.RevisionID);
  EXPECT_EQ((std::vector<std::string>{"typed by a person\n", "second\n"}), blockTexts(now));
}

}  // namespace
}  // namespace skrib::google
