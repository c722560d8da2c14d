// A CommandRunner that records every argument vector and answers as scripted.
#pragma once

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/runner.h"

namespace skrib::platform::testing {

class FakeRunner : public CommandRunner {
 public:
  Result<ProcessOutput> Run(const std::vector<std::string>& argv) override {
    calls.push_back(argv);
    if (cannot_run) return Fail(*cannot_run);
    auto it = answers.find(fmt::format("{}", fmt::join(argv, " ")));
    if (it == answers.end()) return ProcessOutput{};
    return it->second;
  }

  // By the command line, words joined with spaces; anything else exits 0
  // saying nothing.
  std::map<std::string, ProcessOutput> answers;
  // When set, no command can be run at all.
  std::optional<Error> cannot_run;
  std::vector<std::vector<std::string>> calls;
};

}  // namespace skrib::platform::testing
