// A linked file renamed under a running daemon keeps its pair, its agreed
// text and its Doc, as `skrib mv` keeps them; an editor's save that renames
// files on the way is a save of the file, and a file moved out of its folder
// is gone as before.
#include <gtest/gtest.h>

#include "e2e/daemon_harness.h"

namespace skrib::e2e {
namespace {

class DaemonMovesTest : public ::testing::Test {
 protected:
  DaemonMovesTest() {
    doc_ = emu_.CreateDoc("Text");
    oldID_ = dev_.Link("a.md", "Text\n", doc_);
  }

  // The files `skrib list` shows.
  std::vector<std::string> Listed() {
    auto r = testutil::RunBinary(SKRIB_BIN, {.args = {"list", "--json"},
                                             .env = {{"SKRIB_CONFIG_HOME", dev_.home()},
                                                     {"HOME", dev_.home()},
                                                     {"SKRIB_API_BASE", emu_.base()}}});
    if (r.exit_status != 0) throw std::runtime_error("list: " + r.err);
    std::vector<std::string> files;
    const json listed = json::parse(r.out);
    for (const json& pair : listed["pairs"]) files.push_back(pair["file"]);
    return files;
  }
  // Waits until the Doc reads `md`; whether it came to.
  bool DocReads(const std::string& md) {
    for (int i = 0; i < 3000 && emu_.Markdown(doc_) != md; ++i) std::this_thread::sleep_for(10ms);
    return emu_.Markdown(doc_) == md;
  }
  json BackendPair(const std::string& syncID) {
    const json syncs = emu_.Call("GET", "/emulator/syncs");
    for (const json& s : syncs["syncs"]) {
      if (s["id"] == syncID) return s;
    }
    return json();
  }

  Emulator emu_;
  Device dev_{emu_, "laptop"};
  std::string doc_, oldID_;
};

TEST_F(DaemonMovesTest, ARenameWithinTheFolderMovesThePair) {
  auto daemon = dev_.Run();
  ASSERT_TRUE(daemon->WaitForOutput("watching 1 file(s)", 60s)) << daemon->Err();
  const std::string revision = emu_.Revision(doc_);

  ASSERT_EQ(0, std::rename(dev_.path("a.md").c_str(), dev_.path("b.md").c_str()));
  const std::string moved = Line("a.md", "moved to b.md; it still syncs with 📄 \"" + doc_ + "\"");
  ASSERT_TRUE(daemon->WaitForOutput(moved, 60s)) << daemon->Out() << daemon->Err();
  // The loop starts again with the new pair, which finds both sides in step.
  for (int i = 0; i < 3000 && Count(daemon->Out(), "watching 1 file(s)") < 2; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(std::vector<std::string>{dev_.path("b.md")}, Listed());
  EXPECT_EQ(revision, emu_.Revision(doc_));
  EXPECT_FALSE(Exists(dev_.path("a.md.bak")));
  EXPECT_FALSE(Exists(dev_.path("b.md.bak")));
  EXPECT_EQ("Text\n", ReadAll(dev_.path("b.md")));
  const json old = BackendPair(oldID_);
  EXPECT_EQ("paused", old.value("status", ""));
  EXPECT_EQ("moved to " + dev_.path("b.md"), old.value("status_detail", ""));

  // The pair syncs under its new name.
  WriteInPlace(dev_.path("b.md"), "Text\n\nMore\n");
  EXPECT_TRUE(DocReads("Text\n\nMore\n"));
  ASSERT_TRUE(daemon->WaitForOutput(Line("b.md", kPushed), 60s)) << daemon->Out();

  // Out of the folder, the file is gone, as it always was.
  mkdir(dev_.path("sub").c_str(), 0755);
  ASSERT_EQ(0, std::rename(dev_.path("b.md").c_str(), dev_.path("sub/b.md").c_str()));
  const std::string gone = Line("b.md", "the file is gone — restore it to sync it again, or stop syncing it: "
                                        "skrib remove " + dev_.path("b.md"));
  ASSERT_TRUE(daemon->WaitForOutput(gone, 60s, testutil::Child::Stream::kErr)) << daemon->Err();

  daemon->Signal(SIGINT);
  auto r = daemon->Wait(20s);
  EXPECT_EQ(0, r.exit_status);
  EXPECT_EQ(1u, Count(r.out, moved)) << r.out;
  EXPECT_EQ(gone, Untimed(r.err));
  EXPECT_EQ(std::vector<std::string>{dev_.path("b.md")}, Listed());
}

// Editors that save by renaming: a temporary file renamed over the file, or
// the file renamed away to a backup (even one with the same extension) and
// written again. Either is a save of a.md.
TEST_F(DaemonMovesTest, AnEditorsSaveByRenameIsASave) {
  auto daemon = dev_.Run();
  ASSERT_TRUE(daemon->WaitForOutput("watching 1 file(s)", 60s)) << daemon->Err();
  const std::string a = dev_.path("a.md");
  struct Case {
    std::string name;
    std::function<void(const std::string& text)> save;
  };
  const std::vector<Case> cases = {
      {"temporary file renamed over it", [&](const std::string& text) { SaveByRename(a, text); }},
      {"renamed to a backup, then written",
       [&](const std::string& text) {
         const std::string backup = dev_.path("a-backup.md");
         std::rename(a.c_str(), backup.c_str());
         WriteInPlace(a, text);
         std::remove(backup.c_str());
       }},
  };
  std::string text = "Text\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    text += "\n" + c.name + "\n";
    c.save(text);
    EXPECT_TRUE(DocReads(text));
    EXPECT_EQ(std::vector<std::string>{a}, Listed());
  }
  for (int i = 0; i < 3000 && Count(daemon->Out(), Line("a.md", kPushed)) < 2; ++i) std::this_thread::sleep_for(10ms);

  daemon->Signal(SIGINT);
  auto r = daemon->Wait(20s);
  EXPECT_EQ(0, r.exit_status);
  EXPECT_EQ(2u, Count(r.out, Line("a.md", kPushed))) << r.out;
  EXPECT_EQ(0u, Count(r.out, "moved to")) << r.out;
  EXPECT_EQ("", Untimed(r.err));
}

}  // namespace
}  // namespace skrib::e2e
