#include "syncengine/google_docs.h"

#include <gtest/gtest.h>

#include "testutil/doc_builder.h"
#include "testutil/http_server.h"

namespace skrib::syncengine {
namespace {

namespace tu = skrib::testutil;

// A client whose every write the service refuses as it does for a user who
// may only read or comment.
struct ReadOnlyDoc {
  tu::TestHTTPServer server;
  GoogleDocs docs{[this] {
    google::Client c;
    c.Tokens = std::make_shared<google::TokenSource>(
        "https://api.example", "dev-tok",
        [](const Context&, const std::string&, const std::string&) -> Result<auth::VendResult> {
          return auth::VendResult{"acc-tok", 3600};
        });
    c.HTTP = std::make_shared<platform::HttpClient>();
    c.DocsBase = server.base();
    return c;
  }()};

  ReadOnlyDoc() {
    server.Handle([](const httplib::Request&, httplib::Response& res) {
      res.status = 403;
      res.set_content(R"({"error":{"code":403,"message":"The caller does not have permission","status":"PERMISSION_DENIED"}})",
                      "application/json");
    });
  }
  size_t writes() const {
    size_t n = 0;
    for (const auto& r : server.requests()) n += r.method == "POST";
    return n;
  }
};

std::vector<google::Request> deleteBlock(int k) {
  google::Request r;
  r.DeleteBlocks = google::DeleteBlocksRequest{k, k + 1};
  return {r};
}

google::Document revision(const char* id) {
  google::Document d = tu::Doc({tu::P("a"), tu::P("b")});
  d.RevisionID = id;
  return d;
}

// A refused write says so in the pair's words and is not asked again for
// the same edits on the same Doc; other edits, or a changed Doc, are.
TEST(GoogleDocsTest, AReadOnlyDocIsAskedOncePerChange) {
  ReadOnlyDoc f;
  struct Step {
    const char* name;
    google::Document doc;
    std::vector<google::Request> requests;
    size_t writes;
  } steps[] = {
      {"first write", revision("r1"), deleteBlock(0), 1},
      {"the same again", revision("r1"), deleteBlock(0), 1},
      {"other edits", revision("r1"), deleteBlock(1), 2},
      {"those again", revision("r1"), deleteBlock(1), 2},
      {"a changed Doc", revision("r2"), deleteBlock(1), 3},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    auto r = f.docs.BatchUpdate(Context::Background(), "d1", s.doc, s.requests);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().Is(google::ErrReadOnly));
    EXPECT_EQ("this Doc is read-only for you; ask for edit access", r.error().message());
    EXPECT_EQ(s.writes, f.writes());
  }
}

}  // namespace
}  // namespace skrib::syncengine
