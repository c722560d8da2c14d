#include "skrib/cmd_login.h"

#include <chrono>
#include <cstdlib>
#include <iostream>

#include "auth/auth.h"
#include "base/context.h"
#include "base/flags.h"
#include "base/settings.h"
#include "base/text.h"
#include "config/config.h"
#include "skrib/command_flags.h"
#include "skrib/commands.h"
#include "skrib/device_label.h"
#include "skrib/output.h"
#include "skrib/plain_errors.h"

namespace skrib::cli {

std::string defaultAPIBase() {
  const char* env = std::getenv("SKRIB_API_BASE");
  if (env && *env) return env;
  return std::string(settings::kDefaultAPIBase);
}

namespace {

// A backend that has not answered by then is not going to take a sign-in.
constexpr std::chrono::seconds kBackendCheckWait{15};

// The stored device ID survives a new sign-in, so the backend sees the same
// device with a new token. A file that cannot be read does not stop the
// sign-in: the device simply gets a new identity.
Result<std::string> deviceIDForLogin() {
  auto stored = config::Load();
  if (stored && stored->has_value() && !(*stored)->DeviceID.empty()) return (*stored)->DeviceID;
  return config::GenerateDeviceID();
}

}  // namespace

int cmdLogin(const Args& args) {
  FlagSet flags("login");
  const std::string* api = flags.String("api", defaultAPIBase(), "skrib API base URL", "URL");
  const bool* noBrowser =
      flags.Bool("no-browser", false, "print the sign-in address instead of opening a browser on this computer");
  const bool* verbose = flags.Bool("verbose", false, "show the full error of a failed call");
  requireAPIBase(flags, "api", api, false);
  if (auto exit = parseFlags(flags, args)) return *exit;
  // The default comes from the environment and was never checked as a flag.
  if (auto base = checkAPIBase(*api, false); !base) {
    std::cerr << "invalid SKRIB_API_BASE " << Quote(*api) << ": " << base.error().message() << std::endl;
    return kExitUsage;
  }
  if (auto reachable = auth::CheckBackend(Context::Background(), *api, kBackendCheckWait); !reachable) {
    return failPlainly("login failed", reachable.error(), *verbose);
  }

  auto deviceID = deviceIDForLogin();
  if (!deviceID) return fail("login failed", deviceID.error());

  // Login bounds its own wait for the browser.
  auto token = auth::Login(Context::Background(), *api, *deviceID, deviceLabel(),
                           *noBrowser ? auth::Opener(auth::NoBrowser{}) : auth::Opener());
  if (!token) return failPlainly("login failed", token.error(), *verbose);

  auto saved = config::Save({.APIBase = *api, .DeviceToken = *token, .DeviceID = *deviceID});
  if (!saved) return fail("could not save credentials", saved.error());
  // Save has just found the same path.
  auto path = config::Path();
  if (!path) return fail("could not save credentials", path.error());
  done("logged in; credentials saved to " + *path);
  return kExitOK;
}

}  // namespace skrib::cli
