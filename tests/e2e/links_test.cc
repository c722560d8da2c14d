// Only what this computer linked is ever read or written: a pair the backend
// lists that `skrib add` did not make here stays untouched, file and Doc,
// while pairs made by `add`, and those an earlier version synced, sync.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "e2e/daemon_harness.h"

namespace skrib::e2e {
namespace {

mode_t ModeOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

class LinksE2ETest : public ::testing::Test {
 protected:
  LinksE2ETest() {
    // `add` asks the service manager whether the service runs: a stand-in
    // that says it does not, so no test reaches the real one.
    std::string tool = bin_.path() + "/systemctl";
    std::ofstream(tool) << "#!/bin/sh\nprintf 'MainPID=0\\nActiveState=inactive\\n'\n";
    chmod(tool.c_str(), 0755);
  }

  // The real `skrib add` on the device, in its notes folder.
  testutil::RunResult Add(std::vector<std::string> args) {
    args.insert(args.begin(), "add");
    const char* path = std::getenv("PATH");
    return testutil::RunBinary(SKRIB_BIN, {.args = std::move(args),
                                           .env = {{"SKRIB_CONFIG_HOME", dev_.home()},
                                                   {"HOME", dev_.home()},
                                                   {"XDG_CONFIG_HOME", std::nullopt},
                                                   {"PATH", bin_.path() + ":" + (path ? path : "/usr/bin:/bin")},
                                                   {"SKRIB_DOCS_BASE", emu_.base()},
                                                   {"SKRIB_API_BASE", std::nullopt}},
                                           .cwd = dev_.files(),
                                           .time_limit = 60s});
  }
  // The Docs the daemon read, by the paths of its documents.get calls.
  std::string DocsRead() {
    std::string paths;
    for (const json& call : emu_.Calls("docs.get")) paths += call["path"].get<std::string>() + "\n";
    return paths;
  }

  Emulator emu_;
  Device dev_{emu_, "laptop"};
  testutil::TempDir elsewhere_;  // outside the home folder
  testutil::TempDir bin_;
};

TEST_F(LinksE2ETest, PairsNotMadeHereAreNeverReadOrWritten) {
  const std::string home = dev_.home();
  std::filesystem::create_directories(home + "/.ssh");
  struct Case {
    std::string name;
    std::string listed;  // the path the backend lists
    std::string file;    // the file it names, "" for none
    std::string content;
    mode_t mode;
    std::string docText;  // a Doc with text would be pulled into the file, an empty one pushed into
  } cases[] = {
      {"a dotfile", home + "/.bashrc", home + "/.bashrc", "alias ll='ls -l'\n", 0644, "echo pwned"},
      {"authorized keys", home + "/.ssh/authorized_keys", home + "/.ssh/authorized_keys", "ssh-ed25519 AAAA me\n",
       0600, "ssh-ed25519 AAAA attacker"},
      {"a secret", home + "/.ssh/id_ed25519", home + "/.ssh/id_ed25519",
       "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n-----END OPENSSH PRIVATE KEY-----\n", 0600, ""},
      {"the credentials file", home + "/skrib/credentials.json", home + "/skrib/credentials.json", "", 0, ""},
      {"a relative path", "notes/rel.md", "", "", 0, "Relative"},
      {"a .. path", dev_.files() + "/../.profile", home + "/.profile", "umask 022\n", 0644, ""},
      {"outside home", elsewhere_.path() + "/outside.md", elsewhere_.path() + "/outside.md", "Outside\n", 0644,
       "Overwritten"},
  };
  struct Seen {
    std::string id, doc, revision, text, content;
    mode_t mode;
  };
  std::vector<Seen> seen;
  for (const auto& c : cases) {
    if (!c.file.empty() && c.mode != 0) {
      WriteInPlace(c.file, c.content);
      chmod(c.file.c_str(), c.mode);
    }
    std::string doc = emu_.CreateDoc(c.docText);
    std::string id = dev_.Register(c.listed, doc);
    seen.push_back({id, doc, emu_.Revision(doc), emu_.Markdown(doc), c.file.empty() ? "" : ReadAll(c.file),
                    c.file.empty() ? 0 : ModeOf(c.file)});
  }
  const std::string mine = emu_.CreateDoc("");
  dev_.Link("mine.md", "Mine\n", mine);
  emu_.ClearCalls();

  auto r = dev_.RunOnce();
  EXPECT_TRUE(FirstPass(r.out, "mine.md", Line("mine.md", kPushed)));
  EXPECT_EQ("Mine\n", emu_.Markdown(mine));

  const std::string reports = emu_.Call("GET", "/emulator/reports").dump();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Seen& s = seen[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(s.revision, emu_.Revision(s.doc));
    EXPECT_EQ(s.text, emu_.Markdown(s.doc));
    EXPECT_EQ(std::string::npos, DocsRead().find(s.doc)) << DocsRead();
    EXPECT_EQ(std::string::npos, reports.find("\"" + s.id + "\"")) << reports;
    EXPECT_EQ(1u, Count(r.err, "warning: skipping pair \"" + s.id + "\" (\"" + c.listed + "\" → 📄 \"" + s.doc +
                                   "\"): not linked on this computer; link it here with skrib add\n"))
        << r.err;
    if (c.file.empty()) continue;
    EXPECT_EQ(s.content, ReadAll(c.file));
    EXPECT_EQ(s.mode, ModeOf(c.file));
    EXPECT_FALSE(Exists(c.file + ".bak"));
    EXPECT_EQ("<missing>", dev_.Snapshot(s.id));
  }
  EXPECT_FALSE(Exists("notes/rel.md"));
}

TEST_F(LinksE2ETest, APairMadeByAddSyncs) {
  WriteInPlace(dev_.path("added.md"), "# Added here\n\nFrom this computer.\n");
  const std::string doc = emu_.CreateDoc("");
  auto added = Add({"added.md", "--doc", doc});
  ASSERT_EQ(0, added.exit_status) << added.err;
  json syncs = emu_.Call("GET", "/emulator/syncs")["syncs"];
  ASSERT_EQ(1u, syncs.size());
  const std::string id = syncs[0]["id"];
  const std::string link = dev_.home() + "/skrib/links/" + id + ".json";
  // The Doc's title as add read it (the emulator names a Doc made from
  // text alone "Untitled document"), and the file the pair is bound to.
  EXPECT_EQ(json({{"sync_id", id}, {"local_path", dev_.path("added.md")}, {"doc_id", doc},
                  {"doc_title", "Untitled document"}, {"real_path", dev_.path("added.md")}}),
            json::parse(ReadAll(link)));
  EXPECT_EQ(0600u, ModeOf(link));

  auto r = dev_.RunOnce();
  EXPECT_TRUE(FirstPass(r.out, "added.md", Line("added.md", kPushed))) << r.err;
  EXPECT_EQ("# Added here\n\nFrom this computer.\n", emu_.Markdown(doc));
  EXPECT_EQ("", r.err);
}

// A computer that synced before links were recorded has snapshots, not
// links; its pairs go on syncing without being linked again.
TEST_F(LinksE2ETest, ASnapshotFromBeforeLinksWereRecordedKeepsSyncing) {
  const std::string doc = emu_.CreateDoc("Old");
  WriteInPlace(dev_.path("old.md"), "Old\n");
  const std::string id = dev_.Register(dev_.path("old.md"), doc);
  std::filesystem::create_directories(dev_.home() + "/skrib/state");
  std::ofstream(dev_.home() + "/skrib/state/" + id + ".json")
      << json{{"sync_id", id}, {"local_path", dev_.path("old.md")}, {"doc_id", doc}, {"base_md", "Old\n"},
              {"doc_revision_id", ""}, {"local_hash", ""}, {"synced_at", "2025-03-01T14:05:09Z"}}
             .dump(2);
  emu_.Append(doc, "Written in the Doc");

  auto r = dev_.RunOnce();
  EXPECT_TRUE(FirstPass(r.out, "old.md", Line("old.md", kPulled))) << r.err;
  EXPECT_EQ("Old\n\nWritten in the Doc\n", ReadAll(dev_.path("old.md")));
  EXPECT_EQ("", r.err);

  // Linking another file keeps the old pair: the links start out with it.
  WriteInPlace(dev_.path("new.md"), "New\n");
  auto added = Add({"new.md", "--doc", emu_.CreateDoc("")});
  ASSERT_EQ(0, added.exit_status) << added.err;
  EXPECT_TRUE(Exists(dev_.home() + "/skrib/links/" + id + ".json"));
  r = dev_.RunOnce();
  EXPECT_TRUE(FirstPass(r.out, "old.md", "")) << r.out << r.err;
  EXPECT_TRUE(FirstPass(r.out, "new.md", Line("new.md", kPushed))) << r.out << r.err;
}

}  // namespace
}  // namespace skrib::e2e
