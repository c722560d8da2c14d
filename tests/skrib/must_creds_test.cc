#include "skrib/must_creds.h"

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "testutil/scoped_env.h"
#include "testutil/temp_dir.h"

namespace skrib::cli {
namespace {

class MustCredsTest : public ::testing::Test {
 protected:
  // nullopt: no credentials file at all.
  void Store(const std::optional<std::string>& text) {
    if (!text) return;
    ASSERT_TRUE(MakeDirs(home_.path() + "/skrib", 0700).has_value());
    ASSERT_TRUE(WriteFileAtomic(File(), *text).has_value());
  }
  std::string File() const { return home_.path() + "/skrib/credentials.json"; }

  testutil::TempDir home_;
  testutil::ScopedEnv env_{"SKRIB_CONFIG_HOME", home_.path()};
};

TEST_F(MustCredsTest, SignedInOnlyWithAToken) {
  struct Case {
    std::string name;
    std::optional<std::string> file;
    bool not_logged_in;
  } cases[] = {
      {"no file", std::nullopt, true},
      {"empty object", "{}", true},
      {"empty token", R"({"api_base":"https://skrib.app","device_token":"","device_id":"d"})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Store(c.file);
    auto creds = signedInCreds();
    ASSERT_FALSE(creds.has_value());
    EXPECT_TRUE(creds.error().Is(ErrNotLoggedIn));
    EXPECT_EQ("not logged in — run: skrib login", creds.error().message());
  }
}

TEST_F(MustCredsTest, ReturnsTheStoredFields) {
  Store(R"({"api_base":"https://api.test/v1","device_token":"tok","device_id":"id-1"})");
  auto creds = signedInCreds();
  ASSERT_TRUE(creds.has_value()) << creds.error().message();
  EXPECT_EQ((config::Credentials{"https://api.test/v1", "tok", "id-1"}), *creds);
  EXPECT_EQ(*creds, mustCreds());
}

TEST_F(MustCredsTest, LoadErrorIsPassedOnUnchanged) {
  Store("{not json");
  auto creds = signedInCreds();
  ASSERT_FALSE(creds.has_value());
  EXPECT_FALSE(creds.error().Is(ErrNotLoggedIn));
  EXPECT_EQ(config::Load().error().message(), creds.error().message());
}

TEST_F(MustCredsTest, EndsTheProcessWithOneLine) {
  EXPECT_EXIT(mustCreds(), ::testing::ExitedWithCode(1), "^not logged in — run: skrib login\n$");
  Store("[]");
  EXPECT_EXIT(mustCreds(), ::testing::ExitedWithCode(1), "^error: " + File() + ": not a JSON object but array\n$");
}

}  // namespace
}  // namespace skrib::cli
