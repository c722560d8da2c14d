#include "skrib/output.h"

#include <iostream>

namespace skrib::cli {

int fail(std::string_view prefix, const Error& error) {
  std::cerr << prefix << ": " << error.message() << std::endl;
  return kExitFailure;
}

// Flushed line by line: under the background service standard output is a
// log file, and a progress line must be there when the user looks.
void done(std::string_view what) { std::cout << "✓ " << what << std::endl; }

void hint(std::string_view text) { std::cout << "  " << text << std::endl; }

}  // namespace skrib::cli
