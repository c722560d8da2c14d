#include <gtest/gtest.h>

#include "config/config.h"
#include "testutil/scoped_env.h"

namespace skrib::config {
namespace {

using testutil::ScopedEnv;

TEST(PathDarwinTest, ApplicationSupportUnderHome) {
  ScopedEnv config_home("SKRIB_CONFIG_HOME", std::nullopt);
  ScopedEnv home("HOME", "/Users/u/");
  EXPECT_EQ("/Users/u/Library/Application Support/skrib/credentials.json", Path().value());
}

}  // namespace
}  // namespace skrib::config
