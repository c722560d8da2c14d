#include "auth/auth.h"
#include "platform/process.h"

namespace skrib::auth {

// xdg-open hands the URL to the desktop's default browser.
Result<void> OpenBrowser(const std::string& url) { return platform::StartProcess({"xdg-open", url}); }

}  // namespace skrib::auth
