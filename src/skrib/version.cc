#include <iostream>

#include "base/settings.h"
#include "skrib/commands.h"
#include "skrib/output.h"

namespace skrib::cli {

int cmdVersion(const Args&) {
  std::cout << "skrib " << settings::kVersion << std::endl;
  return kExitOK;
}

}  // namespace skrib::cli
