#pragma once

#include <string>

#include "base/error.h"

namespace skrib::config::detail {

// The platform's per-user configuration folder, from the environment.
Result<std::string> userConfigDir();

// $HOME, or the error "$HOME is not defined" when it is unset or empty.
Result<std::string> homeDir();

}  // namespace skrib::config::detail
