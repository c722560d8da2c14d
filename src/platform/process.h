// Starting other programs: always by argument vector, never through a shell,
// so no argument can change what runs.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace skrib::platform {

struct ProcessOutput {
  int exit_status = 0;  // the exit code; 128 + n when killed by signal n
  std::string out;
  std::string err;
};

// Runs argv[0] (looked up in PATH) with the rest as its arguments and waits
// for it, capturing both streams. Fails only when the program cannot be
// started; a non-zero exit is a result, not an error.
Result<ProcessOutput> RunProcess(const std::vector<std::string>& argv);

// Starts argv[0] and returns as soon as it runs, without waiting for it. The
// child is reaped in the background.
Result<void> StartProcess(const std::vector<std::string>& argv);

}  // namespace skrib::platform
