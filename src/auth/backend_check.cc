#include "auth/auth.h"
#include "platform/http.h"

namespace skrib::auth {

Result<void> CheckBackend(const Context& ctx, std::string_view apiBase, std::chrono::milliseconds wait) {
  platform::HttpClient client(wait);
  // The base itself: a page any backend serves, which signs nobody in.
  platform::HttpRequest request;
  request.url = std::string(platform::TrimTrailingSlashes(apiBase)) + "/";
  request.error_body_limit = 1;
  auto answered = client.Do(ctx, request);
  if (!answered) return FailWrap("no backend answers at " + std::string(apiBase) + ": %w", answered.error());
  return Ok();
}

}  // namespace skrib::auth
