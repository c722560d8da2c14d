#include "skrib/must_creds.h"

#include <cstdlib>
#include <iostream>

#include "skrib/output.h"

namespace skrib::cli {

const Error ErrNotLoggedIn("not logged in — run: skrib login");

Result<config::Credentials> signedInCreds() {
  auto stored = config::Load();
  if (!stored) return Fail(stored.error());
  if (!stored->has_value() || (*stored)->DeviceToken.empty()) return Fail(ErrNotLoggedIn);
  return std::move(**stored);
}

config::Credentials mustCreds() {
  auto creds = signedInCreds();
  if (creds) return std::move(*creds);
  if (creds.error().Is(ErrNotLoggedIn)) {
    std::cerr << creds.error().message() << std::endl;
    std::exit(kExitFailure);
  }
  std::exit(fail("error", creds.error()));
}

}  // namespace skrib::cli
