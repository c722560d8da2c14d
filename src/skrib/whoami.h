// Who this computer is to the backend, in one line for `skrib status`:
// which backend it signed in to, under which device name, and since when.
#pragma once

#include <string>

namespace skrib::cli {

// `signed in to https://skrib.app as "laptop" since 2026-12-18 09:41`, the
// time local and taken from when the sign-in was saved; or `not signed in —
// run: skrib login`.
std::string whoamiLine();

}  // namespace skrib::cli
