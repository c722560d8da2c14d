// Looking before leaping, with the real binary against the emulator: `skrib
// sync` and its dry run, `skrib diff`, and `skrib mv`.
#include <gtest/gtest.h>

#include "e2e/computer.h"
#include "e2e/daemon_harness.h"

namespace skrib::e2e {
namespace {

class LookBeforeTest : public ::testing::Test {
 protected:
  LookBeforeTest() {
    token_ = emu_.SignIn("laptop");
    mkdir((pc_.config() + "/skrib").c_str(), 0700);
    WriteInPlace(pc_.credentials(),
                 json{{"api_base", emu_.base()}, {"device_token", token_}, {"device_id", "laptop"}}.dump());
  }
  testutil::RunResult Skrib(std::vector<std::string> args) {
    return pc_.Skrib(args, {{"SKRIB_DOCS_BASE", emu_.base()}}, pc_.files());
  }
  // Writes the file and links it with the real `skrib add` to a new Doc
  // titled after it and holding `docText`; the Doc's ID.
  std::string Link(const std::string& name, const std::string& fileText, const std::string& docText) {
    WriteInPlace(pc_.path(name), fileText);
    std::string doc = emu_.CreateDocJSON(json{{"title", name.substr(0, name.find('.'))}, {"text", docText}});
    auto r = Skrib({"add", name, "--doc", doc});
    if (r.exit_status != 0) throw std::runtime_error("add " + name + ": " + r.err);
    return doc;
  }
  json Syncs() { return emu_.Call("GET", "/emulator/syncs")["syncs"]; }
  std::string SyncID(const std::string& name) {
    for (const json& s : Syncs()) {
      if (s["local_path"] == pc_.path(name)) return s["id"];
    }
    return "";
  }
  std::string Snapshot(const std::string& syncID) {
    return ReadAll(pc_.config() + "/skrib/state/" + syncID + ".json");
  }

  Emulator emu_;
  Computer pc_;
  std::string token_;
};

// A dry run says what a pass would do to each pair and changes nothing
// anywhere; the pass itself then does just that.
TEST_F(LookBeforeTest, ADryRunWritesNothingAndThePassDoesWhatItSaid) {
  std::string docA = Link("a.md", "One\n\nTwo\n", "One\nTwo");
  ASSERT_EQ(0, Skrib({"sync", "a.md"}).exit_status);  // agreed: One, Two
  WriteInPlace(pc_.path("a.md"), "One, local\n\nTwo\n");
  emu_.Append(docA, "Three");
  std::string docB = Link("b.md", "Mine\n", "Theirs");  // never synced

  const std::string aBytes = ReadAll(pc_.path("a.md")), bBytes = ReadAll(pc_.path("b.md"));
  const std::string aSnapshot = Snapshot(SyncID("a.md"));
  const std::string aRevision = emu_.Revision(docA), bRevision = emu_.Revision(docB);
  const size_t reports = emu_.Reports().size();
  emu_.ClearCalls();

  auto dry = Skrib({"sync", "--dry-run"});
  EXPECT_EQ(0, dry.exit_status) << dry.err;
  EXPECT_EQ("• a.md: would merge: the Doc 1 block new or changed; the file 1 block new or changed\n"
            "• b.md: would pull from the Doc (1 block new or changed); the file would first be backed up to "
            "b.md.bak\n",
            dry.out);
  EXPECT_EQ("", dry.err);
  EXPECT_EQ(aBytes, ReadAll(pc_.path("a.md")));
  EXPECT_EQ(bBytes, ReadAll(pc_.path("b.md")));
  EXPECT_FALSE(Exists(pc_.path("b.md.bak")));
  EXPECT_EQ(aSnapshot, Snapshot(SyncID("a.md")));
  EXPECT_EQ("<missing>", Snapshot(SyncID("b.md")));
  EXPECT_EQ(aRevision, emu_.Revision(docA));
  EXPECT_EQ(bRevision, emu_.Revision(docB));
  EXPECT_EQ(reports, emu_.Reports().size());
  EXPECT_TRUE(emu_.Calls("docs.batchUpdate").empty());
  EXPECT_TRUE(emu_.Calls("api.updateSync").empty());

  auto pass = Skrib({"sync"});
  EXPECT_EQ(0, pass.exit_status) << pass.err;
  EXPECT_EQ(Line("a.md", kMerged) +
                Line("b.md", kPulled, "Doc won on first link; local file backed up to b.md.bak"),
            pass.out);
  EXPECT_EQ("One, local\n\nTwo\n\nThree\n", emu_.Markdown(docA));
  EXPECT_EQ("Theirs\n", ReadAll(pc_.path("b.md")));
  EXPECT_EQ("Mine\n", ReadAll(pc_.path("b.md.bak")));

  auto again = Skrib({"sync", "--dry-run", "b.md"});
  EXPECT_EQ("• b.md: in sync; nothing to do\n", again.out);
}

// One line per pair, and the status tells whether every pair ended in sync.
TEST_F(LookBeforeTest, SyncFailsWhenAPairDoesNotEndInSync) {
  Link("ok.md", "Fine\n", "Fine");
  Link("tasks.md", "- a \xff task\n", "");
  auto r = Skrib({"sync"});
  EXPECT_EQ(1, r.exit_status);
  EXPECT_EQ("• ok.md: in sync\n", r.out);
  EXPECT_EQ(Refused("tasks.md", "invalid UTF-8 (file line 1 («- a \uFFFD task»))"), r.err);

  auto unknown = Skrib({"sync", "nope.md"});
  EXPECT_EQ(1, unknown.exit_status);
  EXPECT_EQ("", unknown.out);
  EXPECT_EQ("• nope.md: not linked on this computer — link it with: skrib add nope.md\n", unknown.err);
}

TEST_F(LookBeforeTest, DiffShowsTheDocAgainstTheFile) {
  Link("a.md", "One\n\nTwo, local\n", "One\nTwo");
  auto r = Skrib({"diff", "a.md"});
  EXPECT_EQ(0, r.exit_status) << r.err;
  EXPECT_EQ("--- Doc 📄 \"a\"\n+++ a.md\n@@ -1,3 +1,3 @@\n One\n \n-Two\n+Two, local\n", r.out);
  EXPECT_EQ("", r.err);
  // The diff reads; it writes nothing.
  EXPECT_EQ("One\n\nTwo, local\n", ReadAll(pc_.path("a.md")));
  EXPECT_TRUE(emu_.Calls("docs.batchUpdate").empty());

  WriteInPlace(pc_.path("a.md"), "One\n\nTwo\n");
  EXPECT_EQ("no difference: a.md and its Doc hold the same Markdown\n", Skrib({"diff", "a.md"}).out);
}

// A move keeps the pair's Doc and agreed text: the next pass has nothing to
// do, and no backup or Doc write comes of it.
TEST_F(LookBeforeTest, MoveKeepsTheSync) {
  std::string doc = Link("a.md", "Text\n", "Text");
  ASSERT_EQ(0, Skrib({"sync"}).exit_status);
  const std::string oldID = SyncID("a.md");
  const std::string base = json::parse(Snapshot(oldID))["base_md"];
  const std::string revision = emu_.Revision(doc);

  auto r = Skrib({"mv", "a.md", "b.md"});
  EXPECT_EQ(0, r.exit_status) << r.err;
  EXPECT_EQ("✓ moved a.md → b.md; it still syncs with 📄 \"a\"\n", r.out);
  EXPECT_EQ("", r.err);
  EXPECT_FALSE(Exists(pc_.path("a.md")));
  EXPECT_EQ("Text\n", ReadAll(pc_.path("b.md")));
  const std::string newID = SyncID("b.md");
  ASSERT_NE("", newID);
  EXPECT_EQ(base, json::parse(Snapshot(newID))["base_md"]);
  EXPECT_EQ("<missing>", Snapshot(oldID));
  for (const json& s : Syncs()) {
    if (s["id"] != oldID) continue;
    EXPECT_EQ("paused", s["status"]);
    EXPECT_EQ("moved to " + pc_.path("b.md"), s["status_detail"]);
  }

  auto pass = Skrib({"sync"});
  EXPECT_EQ(0, pass.exit_status) << pass.err;
  EXPECT_EQ("• b.md: in sync\n", pass.out);
  EXPECT_EQ(revision, emu_.Revision(doc));
  EXPECT_FALSE(Exists(pc_.path("b.md.bak")));

  WriteInPlace(pc_.path("c.md"), "other\n");
  auto taken = Skrib({"mv", "b.md", "c.md"});
  EXPECT_EQ(1, taken.exit_status);
  EXPECT_EQ("cannot move: c.md exists already\n", taken.err);
  EXPECT_EQ("Text\n", ReadAll(pc_.path("b.md")));

  // Moved by other means: the move is recorded after the fact.
  std::rename(pc_.path("b.md").c_str(), pc_.path("d.md").c_str());
  auto recorded = Skrib({"mv", "b.md", "d.md"});
  EXPECT_EQ(0, recorded.exit_status) << recorded.err;
  EXPECT_EQ("• d.md: in sync\n", Skrib({"sync"}).out);
  EXPECT_EQ(revision, emu_.Revision(doc));
}

}  // namespace
}  // namespace skrib::e2e
