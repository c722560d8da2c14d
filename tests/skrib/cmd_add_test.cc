/*
 * Checks how the add command reads its input, without running the command itself. parseAddArgs
 * splits the arguments into files and flags and writes help and flag errors to two separate
 * streams, titleFromPath derives a title from a file name, and absolutePath makes a path
 * independent of the current folder. The path tests switch the process's current folder through
 * InFolder, which puts it back afterwards.
 */
#include "skrib/cmd_add.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "base/flags.h"
#include "testutil/temp_dir.h"

namespace skrib::cli::detail {
namespace {

using Strings = std::vector<std::string>;

TEST(AddArgsTest, FlagsAndFilesInAnyOrder) {
  struct Case {
    Strings args;
    Strings files;
    std::string doc;
    bool create;
    bool pick;
  } cases[] = {
      {{"notes.md", "--create"}, {"notes.md"}, "", true, false},
      {{"--create", "notes.md"}, {"notes.md"}, "", true, false},
      {{"-doc", "abc", "notes.md"}, {"notes.md"}, "abc", false, false},
      {{"notes.md", "--doc=abc", "--pick"}, {"notes.md"}, "abc", false, true},
      {{"a.md", "--pick", "b.md"}, {"a.md", "b.md"}, "", false, true},
      {{"--create"}, {}, "", true, false},
      {{}, {}, "", false, false},
      // After "--" the next argument is a file even if it looks like a flag;
      // parsing resumes after it.
      {{"--", "-odd.md", "--pick"}, {"-odd.md"}, "", false, true},
      {{"--doc", "", "x.md"}, {"x.md"}, "", false, false},
  };
  // Flags count on either side of a file: {"a.md", "--pick", "b.md"} must give both files and
  // pick, so parsing cannot stop at the first argument that is not a flag.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::ostringstream helpOutput, flagOutput;
    auto parsed = parseAddArgs(c.args, helpOutput, flagOutput);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
    EXPECT_EQ(c.files, parsed->files);
    EXPECT_EQ(c.doc, parsed->doc);
    EXPECT_EQ(c.create, parsed->create);
    EXPECT_EQ(c.pick, parsed->pick);
    // A successful parse must leave no diagnostics behind.
    EXPECT_EQ("", flagOutput.str());
  }
}

TEST(AddArgsTest, TitleAndAPIAreTaken) {
  std::ostringstream helpOutput, flagOutput;
  auto parsed =
      parseAddArgs({"--title", "My Notes", "n.md", "--api=http://127.0.0.1:9", "--create"}, helpOutput, flagOutput);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ("My Notes", parsed->title);
  EXPECT_EQ("http://127.0.0.1:9", parsed->api);
}

TEST(AddArgsTest, FlagErrorAfterAFileIsReportedWithWhereTheHelpIs) {
  // Both orders must print the same text, whether the bad flag is met first or only after a file
  // has been taken.
  for (const Strings& args : {Strings{"notes.md", "--bogus"}, Strings{"--bogus", "notes.md"}}) {
    SCOPED_TRACE(args[0]);
    std::ostringstream helpOutput, flagOutput;
    auto parsed = parseAddArgs(args, helpOutput, flagOutput);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ("flag provided but not defined: --bogus\nsee: skrib add --help\n", flagOutput.str());
  }
}

TEST(AddArgsTest, HelpGoesToItsOwnStream) {
  std::ostringstream helpOutput, flagOutput;
  auto parsed = parseAddArgs({"notes.md", "-h"}, helpOutput, flagOutput);
  // Help comes back as an error too; ErrHelp is what lets a caller tell it from a mistake.
  ASSERT_FALSE(parsed.has_value());
  EXPECT_TRUE(parsed.error().Is(ErrHelp));
  EXPECT_TRUE(helpOutput.str().starts_with("usage: skrib add <file.md> --doc <docId|url>")) << helpOutput.str();
  EXPECT_EQ("", flagOutput.str());
}

TEST(TitleFromPathTest, LastElementWithoutItsExtension) {
  // Only the last dot of the last element cuts: notes.old.md keeps "notes.old", and .md leaves an
  // empty title.
  const std::pair<const char*, const char*> cases[] = {
      {"/home/u/notes.md", "notes"},
      {"/home/u/notes.old.md", "notes.old"},
      {"/home/u/README", "README"},
      {"/home/u/.md", ""},
      {"/home/u.d/README", "README"},  // a dot in a folder name is not an extension
      {"/home/u/Résumé 2024.md", "Résumé 2024"},
  };
  for (const auto& [path, title] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(title, titleFromPath(path));
  }
}

// Runs the test in a folder of its own, restoring the old one at the end.
class InFolder {
 public:
  // The old folder is read in the initializer, before the body switches away from it.
  explicit InFolder(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  // The current folder belongs to the whole process, so it is restored even when an ASSERT returns
  // early. Declared after the TempDir, this object is destroyed first, and the process has left
  // the folder by the time the TempDir goes.
  ~InFolder() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

TEST(AbsolutePathTest, JoinedOntoTheCurrentFolderAndCleaned) {
  testutil::TempDir tmp;
  // The current folder as the system reports it (TMPDIR may be a link).
  std::filesystem::create_directory(tmp.path() + "/work");
  InFolder in(tmp.path() + "/work");
  const std::string cwd = std::filesystem::current_path().string();
  // The expected parent is cwd cut at its last slash: for /t/work, "../notes.md" gives
  // /t/notes.md. An input that is already absolute ignores cwd and is only cleaned.
  const std::pair<std::string, std::string> cases[] = {
      {"notes.md", cwd + "/notes.md"},
      {"./sub//notes.md", cwd + "/sub/notes.md"},
      {"../notes.md", cwd.substr(0, cwd.rfind('/')) + "/notes.md"},
      {"sub/", cwd + "/sub"},
      {"/abs//x/../notes.md", "/abs/notes.md"},
  };
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE(in);
    auto got = absolutePath(in);
    ASSERT_TRUE(got.has_value()) << got.error().message();
    EXPECT_EQ(want, *got);
  }
}

TEST(AbsolutePathTest, SymbolicLinksAreNotResolved) {
  testutil::TempDir tmp;
  std::filesystem::create_directory(tmp.path() + "/real");
  std::filesystem::create_directory_symlink(tmp.path() + "/real", tmp.path() + "/link");
  InFolder in(tmp.path());
  const std::string cwd = std::filesystem::current_path().string();
  // Resolving the link would give /real/notes.md here. The file does not exist, so the path is
  // worked out without needing it.
  EXPECT_EQ(cwd + "/link/notes.md", absolutePath("link/notes.md").value());
  // The ".." cancels "link" as text, leaving cwd + "/real".
  EXPECT_EQ(cwd + "/real", absolutePath("link/../real").value());
}

}  // namespace
}  // namespace skrib::cli::detail
