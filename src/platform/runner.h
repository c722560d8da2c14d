// The seam between the service manager and the programs it drives
// (launchctl, systemctl): tests swap in a runner that records argument
// vectors and answers as scripted.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "platform/process.h"

namespace skrib::platform {

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Runs argv (argv[0] looked up in PATH, no shell) and returns its exit
  // status and both streams. Fails only when the program cannot be run.
  virtual Result<ProcessOutput> Run(const std::vector<std::string>& argv) = 0;
};

// The real runner, over RunProcess.
class ProcessRunner : public CommandRunner {
 public:
  Result<ProcessOutput> Run(const std::vector<std::string>& argv) override;
};

// "launchctl load /x: exit status 1: <stderr>": the command line, then the
// exit status when it is not zero, then its trimmed error output if any.
Error CommandFailure(const std::vector<std::string>& argv, const ProcessOutput& out);

}  // namespace skrib::platform
