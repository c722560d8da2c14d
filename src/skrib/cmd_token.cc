// `skrib token`: checks a stored sign-in by having the backend vend a Google
// access token. Only whether that worked and the token's lifetime are shown;
// the token itself is a credential and never printed.
#include <fmt/format.h>

#include "auth/auth.h"
#include "base/context.h"
#include "base/flags.h"
#include "skrib/command_flags.h"
#include "skrib/commands.h"
#include "skrib/must_creds.h"
#include "skrib/output.h"
#include "skrib/plain_errors.h"

namespace skrib::cli {

namespace {

// "valid 60 min": whole minutes, seconds below two minutes.
std::string lifetimeText(int64_t seconds) {
  if (seconds <= 0) return "already expired";
  if (seconds < 120) return fmt::format("valid {} s", seconds);
  return fmt::format("valid {} min", (seconds + 30) / 60);
}

}  // namespace

int cmdToken(const Args& args) {
  FlagSet flags("token");
  const bool* verbose = flags.Bool("verbose", false, "show the full error of a failed call");
  if (auto exit = parseFlags(flags, args)) return *exit;

  const config::Credentials creds = mustCreds();
  auto vended = auth::VendGoogleToken(Context::Background(), creds.APIBase, creds.DeviceToken);
  if (!vended) return failPlainly("vend failed", vended.error(), *verbose);
  done("signed in; Google access works (token " + lifetimeText(vended->ExpiresIn) + ")");
  return kExitOK;
}

}  // namespace skrib::cli
