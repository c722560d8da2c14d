#pragma once

#include "base/error.h"
#include "config/config.h"

namespace skrib::cli {

// "not logged in — run: skrib login"
extern const Error ErrNotLoggedIn;

// The stored credentials of a signed-in computer: the file exists, parses
// and holds a device token. Fails with Load's error unchanged, or with
// ErrNotLoggedIn when there is no file or no token.
Result<config::Credentials> signedInCreds();

// signedInCreds, or the process ends with status 1 after one line on
// standard error: "error: " and the load error, or the not-logged-in line.
config::Credentials mustCreds();

}  // namespace skrib::cli
