#include "config/user_config_dir.h"

namespace skrib::config::detail {

Result<std::string> userConfigDir() {
  auto home = homeDir();
  if (!home) return Fail(home.error());
  return *home + "/Library/Application Support";
}

}  // namespace skrib::config::detail
