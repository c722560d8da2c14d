#include <cstdlib>

#include "config/config.h"
#include "config/user_config_dir.h"

namespace skrib::config {

Result<std::string> baseDir() {
  const char* home = std::getenv("SKRIB_CONFIG_HOME");
  if (home != nullptr && *home != '\0') return std::string(home);
  return detail::userConfigDir();
}

namespace detail {

Result<std::string> homeDir() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return Fail("$HOME is not defined");
  return std::string(home);
}

}  // namespace detail

}  // namespace skrib::config
