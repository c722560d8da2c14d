// `skrib login`: signs this computer in through the browser and stores the
// device token in the credentials file.
#pragma once

#include <string>

namespace skrib::cli {

// The backend `login` signs in against when no --api flag is given:
// $SKRIB_API_BASE when set and not empty, else the built-in public origin.
// Every other command takes its base from the credentials file instead.
std::string defaultAPIBase();

}  // namespace skrib::cli
