/*
 * Connects the runner interface to real processes and words their failures.
 */
#include "platform/runner.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/text.h"

namespace skrib::platform {

Result<ProcessOutput> ProcessRunner::Run(const std::vector<std::string>& argv) { return RunProcess(argv); }

Error CommandFailure(const std::vector<std::string>& argv, const ProcessOutput& out) {
  std::string message = fmt::format("{}", fmt::join(argv, " "));
  if (out.exit_status != 0) message += fmt::format(": exit status {}", out.exit_status);
  // Trimming first means error output of blank lines alone adds no dangling ": " to the message.
  std::string_view err = TrimSpace(out.err);
  if (!err.empty()) message += fmt::format(": {}", err);
  return Error(message);
}

}  // namespace skrib::platform
