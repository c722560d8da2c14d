// The user's home folder, where the agent file and the daemon's logs live.
#pragma once

#include <string>

#include "base/error.h"

namespace skrib::platform {

// "User home directory not found."
extern const Error ErrNoUserHome;

// The home folder from the user database, else from $HOME; ErrNoUserHome
// when neither gives one.
Result<std::string> UserHome();

}  // namespace skrib::platform
