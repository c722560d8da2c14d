#include "skrib/cmd_login.h"

#include <cstdlib>

#include "auth/auth.h"
#include "base/context.h"
#include "base/flags.h"
#include "base/settings.h"
#include "config/config.h"
#include "skrib/commands.h"
#include "skrib/device_label.h"
#include "skrib/output.h"

namespace skrib::cli {

std::string defaultAPIBase() {
  const char* env = std::getenv("SKRIB_API_BASE");
  if (env && *env) return env;
  return std::string(settings::kDefaultAPIBase);
}

namespace {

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
  const std::string* api = flags.String("api", defaultAPIBase(), "skrib API base URL");
  // A bad flag has been reported with the flag list; the sign-in goes on
  // with what was parsed before it.
  (void)flags.Parse(args);

  auto deviceID = deviceIDForLogin();
  if (!deviceID) return fail("login failed", deviceID.error());

  // Login bounds its own wait for the browser.
  auto token = auth::Login(Context::Background(), *api, *deviceID, deviceLabel());
  if (!token) return fail("login failed", token.error());

  auto saved = config::Save({.APIBase = *api, .DeviceToken = *token, .DeviceID = *deviceID});
  if (!saved) return fail("could not save credentials", saved.error());
  // Save has just found the same path.
  auto path = config::Path();
  if (!path) return fail("could not save credentials", path.error());
  done("logged in; credentials saved to " + *path);
  return kExitOK;
}

}  // namespace skrib::cli
