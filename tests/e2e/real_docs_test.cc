// Docs as people really make them, with the real `skrib run` against the
// emulator: content the Markdown cannot hold is refused and never touched
// from either side, and a Doc the user may only read is said to be so once
// per change, not written to on every pass.
#include <gtest/gtest.h>

#include "e2e/daemon_harness.h"
#include "e2e/doc_looks.h"

namespace skrib::e2e {
namespace {

json Fixture(const std::string& name) {
  return json::parse(ReadAll(std::string(SKRIB_SOURCE_DIR) + "/tests/data/docs/" + name));
}

class RealDocsE2ETest : public ::testing::Test {
 protected:
  Emulator emu_;
  Device dev_{emu_, "laptop"};

  // The Doc exactly as the service would give it.
  std::string DocJSON(const std::string& docID) { return emu_.Call("GET", "/emulator/documents/" + docID).dump(); }
  size_t Writes() { return emu_.Calls("docs.batchUpdate").size(); }
  // The pair's status reports, the pause at shutdown left out.
  std::vector<json> Reports(const std::string& syncID) {
    std::vector<json> out;
    for (const auto& r : emu_.Reports()) {
      if (r["kind"] == "status" && r["sync_id"] == syncID && r["status"] != "paused") out.push_back(r);
    }
    return out;
  }
};

// Local edits anywhere in the file, before, at and after the paragraph that
// holds what the Markdown cannot say: the pair stays "unsupported" with the
// reason and place, the Doc is never written, and neither is the file.
TEST_F(RealDocsE2ETest, SuggestionsAreRefusedAndNeverTouched) {
  struct Case {
    std::string fixture, name, local, reason;
  };
  const std::vector<Case> cases = {
      {"refused_suggested_replacement.json", "suggestion.md", "# Notes\n\nThe catdog sat.\n",
       "suggested change (Doc paragraph 2 («The catdog sat.»))"},
  };
  const std::vector<std::string> edits = {"Above\n\n# Notes\n\nMeet  tomorrow\n", "# Notes\n\nMeet Alice tomorrow\n",
                                          "# Notes\n\nMeet  tomorrow\n\nBelow\n", "# Notes\n"};
  std::vector<std::string> docs, before, ids;
  for (const Case& c : cases) {
    docs.push_back(emu_.CreateDocJSON(Fixture(c.fixture)));
    before.push_back(DocJSON(docs.back()));
    ids.push_back(dev_.Link(c.name, c.local, docs.back()));
  }
  emu_.ClearCalls();

  auto daemon = dev_.Run();
  ASSERT_TRUE(daemon->WaitForOutput("watching 1 file(s)", 60s)) << daemon->Err();
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string refused = Refused(c.name, c.reason);
    ASSERT_TRUE(daemon->WaitForOutput(refused, 60s, testutil::Child::Stream::kErr)) << daemon->Err();
    size_t want = emu_.DocReads(docs[i]);
    for (const std::string& text : edits) {
      SaveByRename(dev_.path(c.name), text);
      ++want;
      for (int tries = 0; tries < 3000 && emu_.DocReads(docs[i]) < want; ++tries) {
        std::this_thread::sleep_for(10ms);
      }
      ASSERT_GE(emu_.DocReads(docs[i]), want);
      EXPECT_EQ(text, ReadAll(dev_.path(c.name)));
    }
    // The same refusal each time: said once.
    EXPECT_EQ(1u, Count(daemon->Err(), refused)) << daemon->Err();
    EXPECT_EQ(before[i], DocJSON(docs[i]));
    EXPECT_FALSE(Exists(dev_.path(c.name) + ".bak"));
    EXPECT_EQ("<missing>", dev_.Snapshot(ids[i]));
    for (const json& r : Reports(ids[i])) {
      EXPECT_EQ("unsupported", r["status"]);
      EXPECT_EQ("Unsupported: " + c.reason, r["detail"]);
    }
  }
  daemon->Signal(SIGINT);
  EXPECT_EQ(0, daemon->Wait(20s).exit_status);
  EXPECT_EQ(0u, Writes());
}

// The service refuses every write of a user who may only read or comment.
// The pair says so in the user's words; later passes make no write until
// the file (or the Doc) changes, and edit access brings the sync back.
TEST_F(RealDocsE2ETest, AReadOnlyDocIsToldOnceAndNotWrittenAgainUntilAChange) {
  std::string doc = emu_.CreateDoc("Shared notes");
  std::string id = dev_.Link("notes.md", "", doc);
  dev_.RunOnce();
  ASSERT_EQ("Shared notes\n", ReadAll(dev_.path("notes.md")));
  emu_.Call("PUT", "/emulator/documents/" + doc + "/access", json{{"access", "commenter"}});
  emu_.ClearCalls();
  const std::string before = DocJSON(doc);

  auto daemon = dev_.Run({"--interval", "1s"});
  ASSERT_TRUE(daemon->WaitForOutput("watching 1 file(s)", 60s)) << daemon->Err();
  SaveByRename(dev_.path("notes.md"), "Shared notes\n\nMy addition\n");
  const std::string readOnly = Line("notes.md", "this Google account may only view or comment on the Doc",
                                    "ask the Doc's owner for edit access");
  ASSERT_TRUE(daemon->WaitForOutput(readOnly, 30s, testutil::Child::Stream::kErr)) << daemon->Err();
  EXPECT_EQ(1u, Writes());
  // Several polls of the unchanged pair: the same answer, no new write, and
  // it is said once.
  size_t polled = emu_.DocReads(doc) + 3;
  for (int i = 0; i < 3000 && emu_.DocReads(doc) < polled; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GE(emu_.DocReads(doc), polled);
  EXPECT_EQ(1u, Writes());
  EXPECT_EQ(1u, Count(daemon->Err(), readOnly)) << daemon->Err();
  EXPECT_EQ(before, DocJSON(doc));
  EXPECT_EQ("Shared notes\n\nMy addition\n", ReadAll(dev_.path("notes.md")));

  // A new local edit is a new write, refused once more.
  SaveByRename(dev_.path("notes.md"), "Shared notes\n\nMy second addition\n");
  for (int i = 0; i < 300 && Writes() < 2; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(2u, Writes());

  // Given edit access, the refused edit is written without another save:
  // Google announces no change of access, but a pair in error is tried
  // again at the idle pace. So is the next file edit.
  emu_.Call("PUT", "/emulator/documents/" + doc + "/access", json{{"access", "writer"}});
  ASSERT_TRUE(Within(30s, [&] { return emu_.Markdown(doc) == "Shared notes\n\nMy second addition\n"; }))
      << daemon->Out() << daemon->Err();
  ASSERT_TRUE(daemon->WaitForOutput(Line("notes.md", kPushed), 30s)) << daemon->Out() << daemon->Err();
  SaveByRename(dev_.path("notes.md"), "Shared notes\n\nMy second addition\n\nWith access\n");
  ASSERT_TRUE(Within(30s, [&] { return Count(daemon->Out(), Line("notes.md", kPushed)) == 2; }))
      << daemon->Out() << daemon->Err();
  daemon->Signal(SIGINT);
  EXPECT_EQ(0, daemon->Wait(20s).exit_status);
  EXPECT_EQ("Shared notes\n\nMy second addition\n\nWith access\n", emu_.Markdown(doc));
  for (const json& r : Reports(id)) {
    if (r["status"] == "error") {
      EXPECT_EQ("this Doc is read-only for you; ask for edit access", r["detail"]);
    }
  }
}

}  // namespace
}  // namespace skrib::e2e
