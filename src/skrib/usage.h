#pragma once

namespace skrib::cli {

// Prints the usage text (seven lines) on standard error.
void usage();

}  // namespace skrib::cli
