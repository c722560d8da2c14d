#include <sys/stat.h>

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "state/state.h"
#include "testutil/scoped_env.h"
#include "testutil/temp_dir.h"
#include "testutil/file_mode.h"

namespace skrib::state {
namespace {

using testutil::ModeOf;

// Every path under `root` with its content (folders as "/").
std::set<std::pair<std::string, std::string>> Tree(const std::string& root) {
  std::set<std::pair<std::string, std::string>> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    out.emplace(e.path().string(), e.is_directory() ? "/" : ReadFile(e.path().string()).value_or("?"));
  }
  return out;
}

class SnapshotTest : public ::testing::Test {
 protected:
  void TearDown() override { skrib::testing::SetAtomicWriteHook(nullptr); }

  std::string Base() const { return root_.path() + "/base"; }
  std::string Dir() const { return Base() + "/skrib/state"; }

  testutil::TempDir root_;
  testutil::ScopedEnv env_{"SKRIB_CONFIG_HOME", root_.path() + "/base/"};
};

const Snapshot kFull{
    .SyncID = "s_123",
    .LocalPath = "/Users/ann/notes/plan.md",
    .DocID = "1AbC-dEf_gh",
    .BaseMD = "# Plan\n\nUse <b> & keep > 2 \"quotes\"\n\u2028tab\there\n",
    .DocRevisionID = "ALm37BW",
    .LocalHash = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",
    .SyncedAt = "2025-03-01T14:05:09Z",
};

TEST_F(SnapshotTest, SavesTheExactFormatAndReadsItBack) {
  struct Case {
    std::string name;
    Snapshot in;
    std::string file;
  } cases[] = {
      {"all fields", kFull,
       "{\n"
       "  \"sync_id\": \"s_123\",\n"
       "  \"local_path\": \"/Users/ann/notes/plan.md\",\n"
       "  \"doc_id\": \"1AbC-dEf_gh\",\n"
       "  \"base_md\": \"# Plan\\n\\nUse \\u003cb\\u003e \\u0026 keep \\u003e 2 \\\"quotes\\\"\\n\\u2028tab\\there\\n\",\n"
       "  \"doc_revision_id\": \"ALm37BW\",\n"
       "  \"local_hash\": \"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08\",\n"
       "  \"synced_at\": \"2025-03-01T14:05:09Z\"\n"
       "}"},
      {"empty fields are written", {.SyncID = "s_2"},
       "{\n"
       "  \"sync_id\": \"s_2\",\n"
       "  \"local_path\": \"\",\n"
       "  \"doc_id\": \"\",\n"
       "  \"base_md\": \"\",\n"
       "  \"doc_revision_id\": \"\",\n"
       "  \"local_hash\": \"\",\n"
       "  \"synced_at\": \"\"\n"
       "}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto saved = Save(c.in);
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    EXPECT_EQ(c.file, ReadFile(Dir() + "/" + c.in.SyncID + ".json").value());
    auto loaded = Load(c.in.SyncID);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
    ASSERT_TRUE(loaded->has_value());
    EXPECT_EQ(c.in, **loaded);
  }
}

TEST_F(SnapshotTest, FolderAndPaths) {
  EXPECT_EQ(Dir(), StateDir().value());
  EXPECT_EQ(Dir() + "/s_1.json", Path("s_1").value());
  const mode_t old_umask = umask(0);
  auto saved = Save(kFull);
  umask(old_umask);
  ASSERT_TRUE(saved.has_value()) << saved.error().message();
  EXPECT_EQ(0700u, ModeOf(Base() + "/skrib"));
  EXPECT_EQ(0700u, ModeOf(Dir()));
  EXPECT_EQ(0600u, ModeOf(Dir() + "/s_123.json"));
}

TEST_F(SnapshotTest, MissingFileIsNotFound) {
  auto loaded = Load("never-synced");
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  EXPECT_FALSE(loaded->has_value());
}

TEST_F(SnapshotTest, ReadsAnyObject) {
  ASSERT_TRUE(MakeDirs(Dir(), 0700).has_value());
  struct Case {
    std::string file;
    Snapshot want;
  } cases[] = {
      {"{}", {}},
      {R"({"base_md":"a\n","other":{"x":[1]},"synced_at":null})", {.BaseMD = "a\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(WriteFileAtomic(Dir() + "/s.json", c.file).has_value());
    auto loaded = Load("s");
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
    ASSERT_TRUE(loaded->has_value());
    EXPECT_EQ(c.want, **loaded);
  }
}

TEST_F(SnapshotTest, UnreadableFilesAreErrors) {
  ASSERT_TRUE(MakeDirs(Dir() + "/folder.json", 0700).has_value());
  ASSERT_TRUE(WriteFileAtomic(Dir() + "/torn.json", R"({"sync_id": "torn", "base_md": "# Ti)").has_value());
  struct Case {
    std::string id, want_prefix;
  } cases[] = {
      {"folder", "read " + Dir() + "/folder.json: Is a directory"},
      {"torn", Dir() + "/torn.json: parse error at line 1, column 37: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto loaded = Load(c.id);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_TRUE(loaded.error().message().starts_with(c.want_prefix)) << loaded.error().message();
  }
}

TEST_F(SnapshotTest, RefusesIDsThatAreNotOneFileName) {
  // Bait one level up and at the root of the temporary tree: a refused ID
  // must neither read nor replace them.
  ASSERT_TRUE(MakeDirs(Dir(), 0700).has_value());
  ASSERT_TRUE(WriteFileAtomic(Base() + "/skrib/x.json", R"({"base_md":"outside"})").has_value());
  ASSERT_TRUE(WriteFileAtomic(root_.path() + "/y.json", R"({"base_md":"outside"})").has_value());
  const auto before = Tree(root_.path());

  struct Case {
    std::string id, quoted;
  } cases[] = {
      {"", R"("")"},
      {".", R"(".")"},
      {"..", R"("..")"},
      {"../x", R"("../x")"},
      {"../../../y", R"("../../../y")"},
      {"a/b", R"("a/b")"},
      {"s_1/", R"("s_1/")"},
      {root_.path() + "/y", "\"" + root_.path() + "/y\""},
      {std::string("x\0y", 3), R"("x\x00y")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quoted);
    const std::string want = "invalid sync ID " + c.quoted + ": not usable as a file name";
    auto path = Path(c.id);
    ASSERT_FALSE(path.has_value()) << *path;
    EXPECT_EQ(want, path.error().message());
    auto loaded = Load(c.id);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(want, loaded.error().message());
    Snapshot s = kFull;
    s.SyncID = c.id;
    auto saved = Save(s);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(want, saved.error().message());
  }
  EXPECT_EQ(before, Tree(root_.path()));
}

TEST_F(SnapshotTest, OddButSingleNamesAreAccepted) {
  for (std::string id : {"...", ".hidden", "a b", "ü-\u2028", "a\\b"}) {
    SCOPED_TRACE(id);
    Snapshot s{.SyncID = id, .BaseMD = "x\n"};
    ASSERT_TRUE(Save(s).has_value());
    EXPECT_EQ(Dir() + "/" + id + ".json", Path(id).value());
    EXPECT_EQ(s, Load(id).value().value());
  }
}

// The Markdown parser refuses invalid UTF-8, so a base never holds it; if one
// ever did, Save must still store a readable file.
TEST_F(SnapshotTest, InvalidUtf8IsStoredAsReplacementCharacters) {
  Snapshot s{.SyncID = "bad", .BaseMD = "a\xff\xfe" "b\xc3"};
  auto saved = Save(s);
  ASSERT_TRUE(saved.has_value()) << saved.error().message();
  EXPECT_NE(std::string::npos, ReadFile(Dir() + "/bad.json").value().find(R"("base_md": "a\ufffd\ufffdb\ufffd")"));
  EXPECT_EQ("a\uFFFD\uFFFDb\uFFFD", Load("bad").value().value().BaseMD);
}

TEST_F(SnapshotTest, InterruptedSaveLeavesTheOldFileWhole) {
  ASSERT_TRUE(Save(kFull).has_value());
  const std::string path = Dir() + "/s_123.json";
  const std::string before = ReadFile(path).value();
  skrib::testing::SetAtomicWriteHook([](const std::string&) -> Result<void> { return Fail("crash"); });
  Snapshot next = kFull;
  next.BaseMD = "# Plan\n\nrewritten, and longer than before\n";
  auto saved = Save(next);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ("crash", saved.error().message());
  EXPECT_EQ(before, ReadFile(path).value());
  EXPECT_EQ(kFull, Load("s_123").value().value());
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(Dir()), std::filesystem::directory_iterator()));
}

// A file written before snapshots could record a pending Doc write or recent
// bases: it loads with neither, and saving it back gives the same bytes.
TEST_F(SnapshotTest, SevenKeyFilesLoadAsBeforeAndAreWrittenBackTheSame) {
  ASSERT_TRUE(Save(kFull).has_value());
  const std::string path = Dir() + "/s_123.json";
  const std::string before = ReadFile(path).value();
  auto loaded = Load("s_123");
  ASSERT_TRUE(loaded.has_value() && loaded->has_value());
  EXPECT_TRUE((*loaded)->PendingHash.empty());
  EXPECT_TRUE((*loaded)->RecentBases.empty());
  ASSERT_TRUE(Save(**loaded).has_value());
  EXPECT_EQ(before, ReadFile(path).value());
}

TEST_F(SnapshotTest, PendingWriteAndRecentBasesRoundTrip) {
  Snapshot s{.SyncID = "p", .BaseMD = "A\n"};
  s.PendingMD = "A\n\nB\n";
  s.PendingDocMD = "A\n";
  s.PendingLocalMD = "A\n\nB\n";
  s.PendingRevisionID = "r1";
  s.PendingHash = "h";
  s.RecentBases = {"one\n", "", "two\n", "three\n", "four\n"};
  s.EarlierRevisions = {"r0", "", "r-1"};
  ASSERT_TRUE(Save(s).has_value());
  EXPECT_EQ(
      "{\n"
      "  \"sync_id\": \"p\",\n"
      "  \"local_path\": \"\",\n"
      "  \"doc_id\": \"\",\n"
      "  \"base_md\": \"A\\n\",\n"
      "  \"doc_revision_id\": \"\",\n"
      "  \"local_hash\": \"\",\n"
      "  \"synced_at\": \"\",\n"
      "  \"pending_md\": \"A\\n\\nB\\n\",\n"
      "  \"pending_doc_md\": \"A\\n\",\n"
      "  \"pending_local_md\": \"A\\n\\nB\\n\",\n"
      "  \"pending_revision_id\": \"r1\",\n"
      "  \"pending_hash\": \"h\",\n"
      "  \"recent_base_1\": \"one\\n\",\n"
      "  \"recent_base_2\": \"two\\n\",\n"
      "  \"recent_base_3\": \"three\\n\",\n"
      "  \"earlier_revision_ids\": \"r0\\nr-1\"\n"
      "}",
      ReadFile(Dir() + "/p.json").value());
  s.RecentBases = {"one\n", "two\n", "three\n"};
  s.EarlierRevisions = {"r0", "r-1"};
  EXPECT_EQ(s, Load("p").value().value());
}

// Texts of megabytes go to the file in pieces; the file reads back whole.
TEST_F(SnapshotTest, LargeTextsRoundTrip) {
  std::string big;
  for (int i = 0; big.size() < 200 * 1024; ++i) big += "Line " + std::to_string(i) + " <é😀> & \"q\"\u2028\n";
  Snapshot s = kFull;
  s.BaseMD = big;
  s.PendingMD = big + "more\n";
  s.PendingDocMD = big;
  s.PendingLocalMD = "local\n" + big;
  s.PendingRevisionID = "r2";
  s.PendingHash = "h";
  s.RecentBases = {big, "older\n"};
  ASSERT_TRUE(Save(s).has_value());
  EXPECT_EQ(s, Load("s_123").value().value());
  EXPECT_EQ(0600u, ModeOf(Dir() + "/s_123.json"));
}

}  // namespace
}  // namespace skrib::state
