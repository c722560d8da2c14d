#include <cstdlib>

#include "config/user_config_dir.h"

namespace skrib::config::detail {

// The XDG base-directory rules: a relative $XDG_CONFIG_HOME is invalid and
// ignored.
Result<std::string> userConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg);
  auto home = homeDir();
  if (!home) return Fail(home.error());
  return *home + "/.config";
}

}  // namespace skrib::config::detail
