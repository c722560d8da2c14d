#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "state/state.h"
#include "testutil/scoped_env.h"
#include "testutil/temp_dir.h"
#include "testutil/file_mode.h"

namespace skrib::state {
namespace {

using testutil::ModeOf;

class LinksTest : public ::testing::Test {
 protected:
  std::string Base() const { return root_.path() + "/base"; }
  std::string Dir() const { return Base() + "/skrib/links"; }
  std::string Notes(const std::string& name) const { return root_.path() + "/notes/" + name; }

  testutil::TempDir root_;
  testutil::ScopedEnv env_{"SKRIB_CONFIG_HOME", root_.path() + "/base/"};
  testutil::ScopedEnv xdg_{"XDG_CONFIG_HOME", root_.path() + "/xdg"};
};

TEST_F(LinksTest, SavedPrivatelyInTheExactFormatAndLoadedInIDOrder) {
  EXPECT_EQ(Dir(), *LinksDir());
  const Link b{"s_b", Notes("plan & <b>.md"), "1AbC"};
  const Link a{"s_a", Notes("a.md"), "doc-a"};
  ASSERT_TRUE(SaveLink(b));
  ASSERT_TRUE(SaveLink(a));
  EXPECT_EQ((std::vector<Link>{a, b}), *LoadLinks());
  EXPECT_EQ("{\n"
            "  \"sync_id\": \"s_b\",\n"
            "  \"local_path\": \"" + Notes("plan \\u0026 \\u003cb\\u003e.md") + "\",\n"
            "  \"doc_id\": \"1AbC\"\n"
            "}",
            *ReadFile(Dir() + "/s_b.json"));
  EXPECT_EQ(0600u, ModeOf(Dir() + "/s_b.json"));
  EXPECT_EQ(0700u, ModeOf(Dir()));
  EXPECT_EQ(0700u, ModeOf(Base() + "/skrib"));
}

// The title is written only when known, so a link without one stays the
// three-key file that earlier versions read.
TEST_F(LinksTest, ATitleIsKeptWhenKnown) {
  const Link titled{"s_t", Notes("t.md"), "d1", "Weekly \"notes\""};
  ASSERT_TRUE(SaveLink(titled));
  EXPECT_EQ("{\n"
            "  \"sync_id\": \"s_t\",\n"
            "  \"local_path\": \"" + Notes("t.md") + "\",\n"
            "  \"doc_id\": \"d1\",\n"
            "  \"doc_title\": \"Weekly \\\"notes\\\"\"\n"
            "}",
            *ReadFile(Dir() + "/s_t.json"));
  EXPECT_EQ((std::vector<Link>{titled}), *LoadLinks());
}

TEST_F(LinksTest, OneLinkPerSyncIDAndPerFile) {
  ASSERT_TRUE(SaveLink({"s1", Notes("a.md"), "d1"}));
  ASSERT_TRUE(SaveLink({"s2", Notes("b.md"), "d2"}));
  ASSERT_TRUE(SaveLink({"s1", Notes("a.md"), "d3"}));  // linked again to another Doc
  EXPECT_EQ((std::vector<Link>{{"s1", Notes("a.md"), "d3"}, {"s2", Notes("b.md"), "d2"}}), *LoadLinks());
  ASSERT_TRUE(SaveLink({"s3", Notes("b.md"), "d4"}));  // the file now syncs with another pair
  EXPECT_EQ((std::vector<Link>{{"s1", Notes("a.md"), "d3"}, {"s3", Notes("b.md"), "d4"}}), *LoadLinks());
}

TEST_F(LinksTest, RemoveForgetsOneLink) {
  ASSERT_TRUE(SaveLink({"s1", Notes("a.md"), "d1"}));
  ASSERT_TRUE(SaveLink({"s2", Notes("b.md"), "d2"}));
  EXPECT_EQ(true, *RemoveLink("s1"));
  EXPECT_EQ(false, *RemoveLink("s1"));
  EXPECT_EQ((std::vector<Link>{{"s2", Notes("b.md"), "d2"}}), *LoadLinks());
}

TEST_F(LinksTest, RefusesIDsThatAreNotOneFileNameAndPathsThatCannotBeLinked) {
  struct Case {
    Link link;
    std::string error;
  } cases[] = {
      {{"../escape", Notes("a.md"), "d"}, "invalid sync ID \"../escape\": not usable as a file name"},
      {{"", Notes("a.md"), "d"}, "invalid sync ID \"\": not usable as a file name"},
      {{"s1", "notes/a.md", "d"}, "\"notes/a.md\" is not an absolute, clean path"},
      {{"s1", Notes("../a.md"), "d"}, "\"" + Notes("../a.md") + "\" is not an absolute, clean path"},
      {{"s1", Base() + "/skrib/credentials.json", "d"},
       "\"" + Base() + "/skrib/credentials.json\" is inside skrib's own folder " + Base() + "/skrib"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link.SyncID + " " + c.link.LocalPath);
    auto r = SaveLink(c.link);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(c.error, r.error().message());
  }
  auto removed = RemoveLink("../escape");
  ASSERT_FALSE(removed.has_value());
  EXPECT_EQ("invalid sync ID \"../escape\": not usable as a file name", removed.error().message());
  EXPECT_TRUE(LoadLinks()->empty());
  EXPECT_FALSE(std::filesystem::exists(root_.path() + "/escape.json"));
}

TEST_F(LinksTest, ALinkFileThatCannotBeTrustedFailsTheLoad) {
  ASSERT_TRUE(SaveLink({"s1", Notes("a.md"), "d1"}));
  struct Case {
    std::string name, content, error;
  } cases[] = {
      {"not JSON", "{", Dir() + "/s2.json: "},
      {"another ID", R"({"sync_id": "s1", "local_path": "/x", "doc_id": "d"})",
       Dir() + "/s2.json: holds sync ID \"s1\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteFileAtomic(Dir() + "/s2.json", c.content));
    auto r = LoadLinks();
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().message().starts_with(c.error)) << r.error().message();
  }
  // An interrupted write's temporary file and other names are not links.
  ASSERT_TRUE(WriteFileAtomic(Dir() + "/s2.json", R"({"sync_id": "s2", "local_path": "/x", "doc_id": "d"})"));
  ASSERT_TRUE(WriteFileAtomic(Dir() + "/.s3.json.tmp-123456", "{"));
  ASSERT_TRUE(WriteFileAtomic(Dir() + "/notes.txt", "{"));
  EXPECT_EQ(2u, LoadLinks()->size());
}

// Computers that synced before links were recorded: their snapshots stand
// for the links until the links folder is made, and it is made with them.
TEST_F(LinksTest, SnapshotsOfEarlierVersionsCountAsLinksUntilTheFolderExists) {
  ASSERT_TRUE(Save({.SyncID = "old1", .LocalPath = Notes("old.md"), .DocID = "d-old", .BaseMD = "x"}));
  // Snapshots that cannot vouch for a pair: no Doc, a path of another ID,
  // a path that cannot be linked, a file that does not parse.
  ASSERT_TRUE(Save({.SyncID = "nodoc", .LocalPath = Notes("n.md")}));
  ASSERT_TRUE(WriteFileAtomic(Base() + "/skrib/state/moved.json",
                              R"({"sync_id": "other", "local_path": "/a.md", "doc_id": "d"})"));
  ASSERT_TRUE(Save({.SyncID = "rel", .LocalPath = "rel.md", .DocID = "d"}));
  ASSERT_TRUE(WriteFileAtomic(Base() + "/skrib/state/broken.json", "{"));
  const Link old{"old1", Notes("old.md"), "d-old"};
  EXPECT_EQ((std::vector<Link>{old}), *LoadLinks());
  EXPECT_FALSE(std::filesystem::exists(Dir()));

  const Link added{"new1", Notes("new.md"), "d-new"};
  ASSERT_TRUE(SaveLink(added));
  EXPECT_EQ((std::vector<Link>{added, old}), *LoadLinks());
  EXPECT_EQ(0600u, ModeOf(Dir() + "/old1.json"));
  EXPECT_EQ(0700u, ModeOf(Dir()));

  // From now on the folder alone decides: a link removed stays removed, and
  // a later snapshot vouches for nothing.
  ASSERT_TRUE(*RemoveLink("old1"));
  ASSERT_TRUE(Save({.SyncID = "later", .LocalPath = Notes("later.md"), .DocID = "d"}));
  EXPECT_EQ((std::vector<Link>{added}), *LoadLinks());
  // Only the links folder was made beside the state folder.
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(Base() + "/skrib")) names.insert(e.path().filename());
  EXPECT_EQ((std::set<std::string>{"links", "state"}), names);
}

TEST_F(LinksTest, RemovingBeforeAnyLinkIsSavedKeepsTheOtherSnapshotLinks) {
  ASSERT_TRUE(Save({.SyncID = "a", .LocalPath = Notes("a.md"), .DocID = "d"}));
  ASSERT_TRUE(Save({.SyncID = "b", .LocalPath = Notes("b.md"), .DocID = "d"}));
  ASSERT_TRUE(*RemoveLink("a"));
  EXPECT_EQ((std::vector<Link>{{"b", Notes("b.md"), "d"}}), *LoadLinks());
}

TEST_F(LinksTest, NoFolderAndNoSnapshotsIsNoLinks) {
  auto links = LoadLinks();
  ASSERT_TRUE(links.has_value()) << links.error().message();
  EXPECT_TRUE(links->empty());
  EXPECT_FALSE(std::filesystem::exists(Base()));
}

class CheckLinkPathTest : public LinksTest {};

TEST_F(CheckLinkPathTest, OnlyAbsoluteCleanPathsOutsideSkribsFolders) {
  std::filesystem::create_directories(Notes(""));
  std::filesystem::create_directories(Base() + "/skrib");
  std::filesystem::create_directories(root_.path() + "/xdg/skrib");
  ASSERT_TRUE(WriteFileAtomic(Base() + "/skrib/credentials.json", "{}"));
  ASSERT_EQ(0, symlink((Base() + "/skrib/credentials.json").c_str(), Notes("creds.md").c_str()));
  ASSERT_EQ(0, symlink((Base() + "/skrib").c_str(), Notes("conf").c_str()));
  struct Case {
    std::string path;
    std::string error;  // "" when it may be linked
  } cases[] = {
      {Notes("a.md"), ""},
      {Notes("missing.md"), ""},
      {Base() + "/skrib-notes.md", ""},  // beside the folder, not in it
      {Base() + "/a.md", ""},
      {"a.md", "\"a.md\" is not an absolute, clean path"},
      {"", "\"\" is not an absolute, clean path"},
      {Notes("x/../a.md"), "\"" + Notes("x/../a.md") + "\" is not an absolute, clean path"},
      {Notes("./a.md"), "\"" + Notes("./a.md") + "\" is not an absolute, clean path"},
      {root_.path() + "//notes/a.md", "\"" + root_.path() + "//notes/a.md\" is not an absolute, clean path"},
      {Base() + "/skrib", "\"" + Base() + "/skrib\" is inside skrib's own folder " + Base() + "/skrib"},
      {Base() + "/skrib/credentials.json",
       "\"" + Base() + "/skrib/credentials.json\" is inside skrib's own folder " + Base() + "/skrib"},
      {Base() + "/skrib/state/s1.json",
       "\"" + Base() + "/skrib/state/s1.json\" is inside skrib's own folder " + Base() + "/skrib"},
      {root_.path() + "/xdg/skrib/credentials.json",
       "\"" + root_.path() + "/xdg/skrib/credentials.json\" is inside skrib's own folder " + root_.path() +
           "/xdg/skrib"},
      {Notes("creds.md"), "\"" + Notes("creds.md") + "\" is inside skrib's own folder " + Base() + "/skrib"},
      {Notes("conf/notes.md"), "\"" + Notes("conf/notes.md") + "\" is inside skrib's own folder " + Base() + "/skrib"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = CheckLinkPath(c.path);
    EXPECT_EQ(c.error, r ? "" : r.error().message());
  }
}

}  // namespace
}  // namespace skrib::state
