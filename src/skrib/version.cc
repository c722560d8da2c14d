#include <iostream>

#include "base/flags.h"
#include "base/settings.h"
#include "skrib/command_flags.h"
#include "skrib/commands.h"
#include "skrib/output.h"

namespace skrib::cli {

int cmdVersion(const Args& args) {
  FlagSet flags("version");
  if (auto exit = parseFlags(flags, args)) return *exit;
  std::cout << "skrib " << settings::kVersion << std::endl;
  return kExitOK;
}

}  // namespace skrib::cli
