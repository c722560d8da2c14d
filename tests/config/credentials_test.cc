#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "config/config.h"
#include "testutil/scoped_env.h"
#include "testutil/temp_dir.h"
#include "testutil/file_mode.h"

namespace skrib::config {
namespace {

using testutil::ModeOf;

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  return names;
}

class CredentialsTest : public ::testing::Test {
 protected:
  void TearDown() override { skrib::testing::SetAtomicWriteHook(nullptr); }

  std::string Dir() const { return base_.path() + "/skrib"; }
  std::string File() const { return Dir() + "/credentials.json"; }
  void WriteRaw(const std::string& text) {
    ASSERT_TRUE(MakeDirs(Dir(), 0700).has_value());
    ASSERT_TRUE(WriteFileAtomic(File(), text).has_value());
  }

  testutil::TempDir base_;
  testutil::ScopedEnv env_{"SKRIB_CONFIG_HOME", base_.path()};
};

TEST_F(CredentialsTest, SavesTheExactFormatAndReadsItBack) {
  struct Case {
    std::string name;
    Credentials in;
    std::string file;
  } cases[] = {
      {"all fields",
       {"https://skrib.app", "dt_abc123", "0b3f1c2e-8a4d-4e6f-9a1b-2c3d4e5f6a7b"},
       "{\n"
       "  \"api_base\": \"https://skrib.app\",\n"
       "  \"device_token\": \"dt_abc123\",\n"
       "  \"device_id\": \"0b3f1c2e-8a4d-4e6f-9a1b-2c3d4e5f6a7b\"\n"
       "}"},
      {"empty device ID left out",
       {"https://skrib.app", "tok", ""},
       "{\n"
       "  \"api_base\": \"https://skrib.app\",\n"
       "  \"device_token\": \"tok\"\n"
       "}"},
      {"empty token kept",
       {"https://skrib.app", "", "id"},
       "{\n"
       "  \"api_base\": \"https://skrib.app\",\n"
       "  \"device_token\": \"\",\n"
       "  \"device_id\": \"id\"\n"
       "}"},
      {"escapes",
       {"https://h.test/p?a=1&b=<2>", "t\"\\\n\u2028\u2029é", ""},
       "{\n"
       "  \"api_base\": \"https://h.test/p?a=1\\u0026b=\\u003c2\\u003e\",\n"
       "  \"device_token\": \"t\\\"\\\\\\n\\u2028\\u2029é\"\n"
       "}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto saved = Save(c.in);
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    EXPECT_EQ(c.file, ReadFile(File()).value());
    auto loaded = Load();
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
    ASSERT_TRUE(loaded->has_value());
    EXPECT_EQ(c.in, **loaded);
  }
}

TEST_F(CredentialsTest, FileIsPrivate) {
  const mode_t old_umask = umask(0);
  auto saved = Save({"https://skrib.app", "tok", "id"});
  umask(old_umask);
  ASSERT_TRUE(saved.has_value()) << saved.error().message();
  EXPECT_EQ(0700u, ModeOf(Dir()));
  EXPECT_EQ(0600u, ModeOf(File()));

  // A file someone opened up is private again after the next save; the
  // folder, which already existed, is left alone.
  ASSERT_EQ(0, chmod(File().c_str(), 0644));
  ASSERT_EQ(0, chmod(Dir().c_str(), 0750));
  ASSERT_TRUE(Save({"https://skrib.app", "tok2", "id"}).has_value());
  EXPECT_EQ(0600u, ModeOf(File()));
  EXPECT_EQ(0750u, ModeOf(Dir()));
}

TEST_F(CredentialsTest, NoFileIsNotLoggedIn) {
  auto loaded = Load();
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  EXPECT_FALSE(loaded->has_value());
}

TEST_F(CredentialsTest, ReadsAnyObject) {
  struct Case {
    std::string file;
    Credentials want;
  } cases[] = {
      {"{}", {}},
      {R"({"device_token":"t"})", {"", "t", ""}},
      {R"({"api_base":null,"device_token":"t","extra":[1,{"x":2}],"n":5})", {"", "t", ""}},
      {"\n{ \"device_id\" : \"d\", \"api_base\":\"a\\u0026b\" }\n", {"a&b", "", "d"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    WriteRaw(c.file);
    auto loaded = Load();
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
    ASSERT_TRUE(loaded->has_value());
    EXPECT_EQ(c.want, **loaded);
  }
}

TEST_F(CredentialsTest, MalformedFilesAreErrorsNamingTheFile) {
  struct Case {
    std::string file, want_prefix;
  } cases[] = {
      {"not json", ": parse error at line 1, column 2: syntax error"},
      {"", ": parse error at line 1, column 1: "},
      {"{} {}", ": parse error at line 1, column 4: "},
      {R"({"api_base": "x")", ": parse error at line 1, column 17: "},
      {"[]", ": not a JSON object but array"},
      {"\"text\"", ": not a JSON object but string"},
      {"null", ": not a JSON object but null"},
      {R"({"api_base": 5})", ": \"api_base\" holds number, not a string"},
      {R"({"device_token": {"a": "b"}})", ": \"device_token\" holds object, not a string"},
      {R"({"device_id": true})", ": \"device_id\" holds boolean, not a string"},
      {"{\"api_base\": \"\xff\"}", ": parse error at line 1, column 15: syntax error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    WriteRaw(c.file);
    auto loaded = Load();
    ASSERT_FALSE(loaded.has_value());
    EXPECT_TRUE(loaded.error().message().starts_with(File() + c.want_prefix)) << loaded.error().message();
  }
}

TEST_F(CredentialsTest, OtherReadErrorsAreReturned) {
  ASSERT_TRUE(MakeDirs(File(), 0700).has_value());
  auto loaded = Load();
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ("read " + File() + ": Is a directory", loaded.error().message());
}

TEST_F(CredentialsTest, FolderThatCannotBeMadeFailsSave) {
  testutil::TempDir other;
  std::string file_as_base = other.path() + "/plain";
  ASSERT_TRUE(WriteFileAtomic(file_as_base, "x").has_value());
  testutil::ScopedEnv env("SKRIB_CONFIG_HOME", file_as_base);
  auto saved = Save({"a", "t", ""});
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ("mkdir " + file_as_base + ": Not a directory", saved.error().message());
}

TEST_F(CredentialsTest, InterruptedSaveLeavesTheOldFileWhole) {
  const Credentials old{"https://skrib.app", "old-token", "id"};
  ASSERT_TRUE(Save(old).has_value());
  const std::string before = ReadFile(File()).value();
  skrib::testing::SetAtomicWriteHook([](const std::string&) -> Result<void> { return Fail("crash"); });
  auto saved = Save({"https://other.test", "new-token-that-is-longer", "id"});
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ("crash", saved.error().message());
  EXPECT_EQ(before, ReadFile(File()).value());
  EXPECT_EQ(old, Load().value().value());
  EXPECT_EQ(std::vector<std::string>{"credentials.json"}, Entries(Dir()));
}

}  // namespace
}  // namespace skrib::config
