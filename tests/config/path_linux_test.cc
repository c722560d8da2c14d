// The configuration folder on Linux follows the XDG base-directory rules.
#include <gtest/gtest.h>

#include "config/config.h"
#include "testutil/scoped_env.h"

namespace skrib::config {
namespace {

using testutil::ScopedEnv;

TEST(PathLinuxTest, XdgConfigHomeWhenAbsolute) {
  ScopedEnv config_home("SKRIB_CONFIG_HOME", std::nullopt);
  struct Case {
    std::optional<std::string> xdg, home;
    std::string want;
  } cases[] = {
      {std::nullopt, "/home/u", "/home/u/.config/skrib/credentials.json"},
      {"", "/home/u", "/home/u/.config/skrib/credentials.json"},
      {"/xdg/", "/home/u", "/xdg/skrib/credentials.json"},
      {"relative/xdg", "/home/u/", "/home/u/.config/skrib/credentials.json"},
      {"/xdg", "", "/xdg/skrib/credentials.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xdg.value_or("(unset)") + " " + c.home.value_or("(unset)"));
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    auto path = Path();
    ASSERT_TRUE(path.has_value()) << path.error().message();
    EXPECT_EQ(c.want, *path);
  }
}

TEST(PathLinuxTest, RelativeXdgWithoutHomeIsAnError) {
  ScopedEnv config_home("SKRIB_CONFIG_HOME", std::nullopt);
  ScopedEnv xdg("XDG_CONFIG_HOME", "relative");
  ScopedEnv home("HOME", "");
  auto path = Path();
  ASSERT_FALSE(path.has_value());
  EXPECT_EQ("$HOME is not defined", path.error().message());
}

}  // namespace
}  // namespace skrib::config
