#include "google/token_source.h"

#include <algorithm>
#include <cstdint>

namespace skrib::google {

TokenSource::TokenSource(std::string apiBase, std::string deviceToken, VendFunc vend, NowFunc now)
    : APIBase(std::move(apiBase)), DeviceToken(std::move(deviceToken)), Vend(std::move(vend)), Now(std::move(now)) {}

TokenSource::Clock::time_point TokenSource::now() const { return Now ? Now() : Clock::now(); }

Result<std::string> TokenSource::Token(const Context& ctx) {
  std::lock_guard lock(mu_);
  if (!token_.empty() && now() < expires_ - kExpiryMargin) return token_;
  auto vended = Vend ? Vend(ctx, APIBase, DeviceToken) : auth::VendGoogleToken(ctx, APIBase, DeviceToken);
  if (!vended) return FailWrap("vend google token: %w", vended.error());
  token_ = vended->AccessToken;
  // A lifetime beyond a century is taken as a century, so that no reply
  // can overflow the clock arithmetic.
  constexpr int64_t kMaxLifetime = int64_t{100} * 365 * 24 * 3600;
  auto lifetime = vended->ExpiresIn > 0 ? std::chrono::seconds(std::min(vended->ExpiresIn, kMaxLifetime))
                                        : kDefaultLifetime;
  expires_ = now() + lifetime;
  return token_;
}

void TokenSource::Invalidate(const std::string& rejected) {
  std::lock_guard lock(mu_);
  if (token_ == rejected) {
    token_.clear();
    expires_ = {};
  }
}

}  // namespace skrib::google
