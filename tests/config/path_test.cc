// Where the credentials file lives, for the forms of SKRIB_CONFIG_HOME.
#include <gtest/gtest.h>

#include "config/config.h"
#include "testutil/scoped_env.h"

namespace skrib::config {
namespace {

using testutil::ScopedEnv;

TEST(PathTest, ConfigHomeIsCleaned) {
  ScopedEnv home("HOME", "/home/u");
  struct Case {
    std::string config_home, want;
  } cases[] = {
      {"/tmp/x", "/tmp/x/skrib/credentials.json"},
      {"/tmp/x/", "/tmp/x/skrib/credentials.json"},
      {"/tmp//x/./", "/tmp/x/skrib/credentials.json"},
      {"/tmp/x/../y", "/tmp/y/skrib/credentials.json"},
      {"/", "/skrib/credentials.json"},
      {"rel/dir", "rel/dir/skrib/credentials.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config_home);
    ScopedEnv config_home("SKRIB_CONFIG_HOME", c.config_home);
    auto path = Path();
    ASSERT_TRUE(path.has_value()) << path.error().message();
    EXPECT_EQ(c.want, *path);
  }
}

TEST(PathTest, ConfigHomeWinsEvenWithoutHome) {
  ScopedEnv home("HOME", std::nullopt);
  ScopedEnv config_home("SKRIB_CONFIG_HOME", "/cfg");
  EXPECT_EQ("/cfg", baseDir().value());
}

TEST(PathTest, EmptyConfigHomeIsAsIfUnset) {
  ScopedEnv home("HOME", "/home/u");
  ScopedEnv unset("SKRIB_CONFIG_HOME", std::nullopt);
  auto want = Path();
  ASSERT_TRUE(want.has_value());
  ScopedEnv empty("SKRIB_CONFIG_HOME", "");
  EXPECT_EQ(*want, Path().value());
  EXPECT_TRUE(want->starts_with("/home/u/")) << *want;
}

TEST(PathTest, NoHomeIsAnError) {
  ScopedEnv config_home("SKRIB_CONFIG_HOME", std::nullopt);
  ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  for (const auto& value : {std::optional<std::string>(""), std::optional<std::string>()}) {
    ScopedEnv home("HOME", value);
    auto path = Path();
    ASSERT_FALSE(path.has_value());
    EXPECT_EQ("$HOME is not defined", path.error().message());
    EXPECT_FALSE(Load().has_value());
    EXPECT_FALSE(Save({"a", "t", ""}).has_value());
  }
}

}  // namespace
}  // namespace skrib::config
