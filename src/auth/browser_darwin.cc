/*
 * Hands the URL to macOS's `open` command, which chooses the browser.
 */
#include "auth/auth.h"
#include "platform/process.h"

namespace skrib::auth {

Result<void> OpenBrowser(const std::string& url) { return platform::StartProcess({"open", url}); }

}  // namespace skrib::auth
