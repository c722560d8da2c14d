#include "skrib/device_label.h"

#include <gtest/gtest.h>

namespace skrib::cli {
namespace {

using platform::ProcessOutput;

TEST(DeviceLabelTest, ComputerNameThenHostNameThenDevice) {
  struct Case {
    std::string name;
    std::optional<Result<ProcessOutput>> scutil;  // nullopt: the platform has no scutil
    std::optional<std::string> host;
    std::string want;
  } cases[] = {
      {"computer name, trimmed", ProcessOutput{0, " Ann’s MacBook Air\u00a0\n", ""}, "ann-mba", "Ann’s MacBook Air"},
      {"scutil blank", ProcessOutput{0, " \n\t\u2003\n", ""}, "ann-mba", "ann-mba"},
      {"scutil failed", ProcessOutput{1, "Ann\n", "ComputerName: not set\n"}, "ann-mba", "ann-mba"},
      {"scutil missing", Fail("exec: \"scutil\": executable file not found in $PATH"), "ann-mba", "ann-mba"},
      {"no scutil on this platform", std::nullopt, "build-box", "build-box"},
      {"no host name", Fail("missing"), std::nullopt, "device"},
      {"empty host name", ProcessOutput{0, "\n", ""}, "", "device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<std::string>> calls;
    detail::LabelSources sources{.runTool = nullptr, .hostName = [&] { return c.host; }};
    if (c.scutil) {
      sources.runTool = [&](const std::vector<std::string>& argv) {
        calls.push_back(argv);
        return *c.scutil;
      };
    }
    EXPECT_EQ(c.want, detail::deviceLabelFrom(sources));
    if (c.scutil) {
      EXPECT_EQ((std::vector<std::vector<std::string>>{{"scutil", "--get", "ComputerName"}}), calls);
    }
  }
}

}  // namespace
}  // namespace skrib::cli
