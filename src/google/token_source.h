// Google access tokens for the Docs client, vended by the backend to the
// signed-in device and cached until a minute before they expire.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "auth/auth.h"
#include "base/context.h"
#include "base/error.h"

namespace skrib::google {

class TokenSource {
 public:
  using Clock = std::chrono::steady_clock;
  using VendFunc =
      std::function<Result<auth::VendResult>(const Context&, const std::string& apiBase, const std::string& deviceToken)>;
  using NowFunc = std::function<Clock::time_point()>;

  // A cached token is handed out only while now is before its expiry minus
  // this margin, so it never runs out during a call.
  static constexpr std::chrono::seconds kExpiryMargin{60};
  // Lifetime assumed when the backend gives none (zero or below).
  static constexpr std::chrono::seconds kDefaultLifetime{300};

  TokenSource(std::string apiBase, std::string deviceToken, VendFunc vend = {}, NowFunc now = {});
  TokenSource(const TokenSource&) = delete;
  TokenSource& operator=(const TokenSource&) = delete;

  std::string APIBase;      // passed to the vend function
  std::string DeviceToken;  // passed to the vend function
  VendFunc Vend;            // empty: auth::VendGoogleToken
  NowFunc Now;              // empty: the steady clock

  // The cached token while it is valid, else a freshly vended one. The lock
  // is held across the vend, so callers arriving meanwhile wait and then
  // share its token. A failed vend ("vend google token: %w") leaves the cache
  // as it was.
  Result<std::string> Token(const Context& ctx);

  // The service refused `rejected` (revoked, or expired before its time):
  // forget it, so the next Token vends afresh. A token other than the
  // cached one (another caller has already replaced it) changes nothing.
  void Invalidate(const std::string& rejected);

 private:
  Clock::time_point now() const;

  std::mutex mu_;
  std::string token_;
  Clock::time_point expires_{};
};

}  // namespace skrib::google
