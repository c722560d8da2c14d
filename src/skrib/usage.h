#pragma once

#include <iosfwd>

namespace skrib::cli {

// Prints the usage text: on standard error after a misuse, on standard
// output when asked for with `skrib help`.
void usage(std::ostream& to);
void usage();  // on standard error

}  // namespace skrib::cli
