// The command functions that the dispatch table (dispatch.cc) calls. Each
// receives what its table row says and returns the process's exit status
// (output.h); only main() ends the process.
#pragma once

#include <string>
#include <vector>

namespace skrib::cli {

using Args = std::vector<std::string>;

// Prints the version line "skrib <version>" on standard output; ignores its
// arguments.
int cmdVersion(const Args& args);

// The sync daemon (run.cc): flags --api and --interval; runs until a stop
// signal. A zero or negative interval is misuse.
int cmdRun(const Args& args);

}  // namespace skrib::cli
