// Getting things from the backend for this device: short-lived Google
// access tokens, and the two browser round trips (sign-in, Doc picker) whose
// result comes back to a one-shot HTTP server on the loopback interface.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"

namespace skrib::auth {

struct VendResult {
  std::string AccessToken;  // "access_token"
  int64_t ExpiresIn = 0;    // "expires_in", seconds
};

// POST /api/token. Exactly 200 is success; any other status is "vend
// failed: <status text>" (a 401 included: no revoked-device special case).
Result<VendResult> VendGoogleToken(const Context& ctx, std::string_view apiBase, std::string_view deviceToken);

// Opens a URL in the user's browser; how Login and PickDoc show their page.
using Opener = std::function<Result<void>(const std::string& url)>;

// Starts the system's opener ("open" on macOS, "xdg-open" elsewhere) with
// the URL as its only argument, never through a shell, and returns once it
// has started.
Result<void> OpenBrowser(const std::string& url);

// The opener of `login --no-browser`: opens nothing, so the user opens the
// printed address.
struct NoBrowser {
  Result<void> operator()(const std::string&) const { return Ok(); }
};

// Whether an HTTP server answers at `apiBase` at all (any status will do),
// so a sign-in against a mistyped or unreachable backend fails at once with
// the reason instead of waiting for a browser that can never come back.
// Bounded by `wait`.
Result<void> CheckBackend(const Context& ctx, std::string_view apiBase, std::chrono::milliseconds wait);

struct PickResult {
  std::string DocID;
  std::string Name;  // empty when the backend sent none

  bool operator==(const PickResult&) const = default;
};

// Signs the device in through the browser and gives the new device token.
// Empty deviceID and label are left out of the sign-in page's URL; an empty
// `opener` means OpenBrowser. Prints the page URL to standard output.
Result<std::string> Login(const Context& ctx, std::string_view apiBase, std::string_view deviceID,
                          std::string_view label, const Opener& opener = {});

// Lets the user choose a Google Doc in the browser.
Result<PickResult> PickDoc(const Context& ctx, std::string_view apiBase, const Opener& opener = {});

// How long Login and PickDoc wait for the browser (180 seconds). Tests
// shorten it.
std::chrono::milliseconds BrowserWait();
void SetBrowserWait(std::chrono::milliseconds wait);

}  // namespace skrib::auth
