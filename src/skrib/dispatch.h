#pragma once

#include <string>
#include <vector>

namespace skrib::cli {

// The program's entry: `args` are the arguments after the program name. Runs
// the command named by the first one, or prints the usage text, and returns
// the exit status.
int dispatch(const std::vector<std::string>& args);

}  // namespace skrib::cli
