// What both realisations promise alike.
#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "platform/service.h"
#include "platform/service_fixture.h"

namespace skrib::platform {
namespace {

using testing::ServiceFixture;
using testing::SkribConfig;

// The type of make is taken from the launchd factory, so the table compiles only while both
// factories keep the same signature. A new realisation added here runs through every test below.
const struct Realisation {
  const char* name;
  decltype(&NewLaunchdService) make;
  const char* file;  // the service file, relative to the home folder
} kRealisations[] = {
    {"launchd", NewLaunchdService, "/Library/LaunchAgents/skrib.plist"},
    {"systemd", NewSystemdService, "/.config/systemd/user/skrib.service"},
};

TEST(ServiceTest, InstallTwiceLeavesTheFirstFile) {
  for (const auto& r : kRealisations) {
    SCOPED_TRACE(r.name);
    ServiceFixture fx("home");
    auto service = r.make(SkribConfig(), fx.Host());
    ASSERT_TRUE((*service)->Install().has_value());
    const std::string path = fx.home + r.file;
    // Read before the second Install, so that a refusal which had already truncated or extended
    // the file would be noticed.
    const std::string first = *ReadFile(path);
    auto again = (*service)->Install();
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ("Failed to install skrib sync: Init already exists: " + path, again.error().message());
    EXPECT_EQ(first, *ReadFile(path));
  }
}

// The name is checked when the manager is built, so no operation can be reached with an empty one.
TEST(ServiceTest, ANameIsRequired) {
  auto config = SkribConfig();
  config.name.clear();
  for (const auto& r : kRealisations) {
    SCOPED_TRACE(r.name);
    ServiceFixture fx("home");
    auto s = r.make(config, fx.Host());
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ("Config.Name field is required.", s.error().message());
  }
}

}  // namespace
}  // namespace skrib::platform
