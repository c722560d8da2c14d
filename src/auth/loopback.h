// The loopback half of a browser round trip: a small HTTP server on
// 127.0.0.1 that the backend's page sends the browser back to, and the
// one-slot queues that hand its first result to the waiting call.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "auth/auth.h"
#include "base/context.h"
#include "base/error.h"

namespace skrib::auth::detail {

// The first value of query parameter `key` in a request target
// ("/cb?token=x"), form-decoded; "" when absent. Pairs that do not decode
// are skipped.
std::string QueryValue(std::string_view target, std::string_view key);

struct Reply {
  int status = 200;
  std::string content_type = "text/plain; charset=utf-8";
  std::string body;
};

// A callback route only the page we send the browser to can know:
// "/<128 random bits as hex>/<leaf>". Any local program finds the port by
// scanning, so the port alone proves nothing; each flow draws a new one.
Result<std::string> SecretRoute(std::string_view leaf);

// Listens on 127.0.0.1 with a port the system picks and serves `route`
// (any method, matched exactly) on a thread per request. A request whose Host header is not
// this server's own address and port gets 403, so a web page that rebinds
// its name to 127.0.0.1 cannot deliver a result; other paths get 404.
// Destroying the server closes it and its listener and waits for the
// requests in progress, so their replies are written before it is gone.
class LoopbackServer {
 public:
  using Handler = std::function<Reply(std::string_view target)>;

  static Result<std::unique_ptr<LoopbackServer>> Start(std::string route, Handler handler);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const;

 private:
  struct Impl;
  explicit LoopbackServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Two queues of one slot each, one for the result and one for an error.
// Putting never blocks: once a slot is full, later items are dropped, so a
// callback that comes after the first result is still answered at once.
template <class T>
class FirstResult {
 public:
  void PutResult(T value) {
    {
      std::lock_guard lock(mu_);
      if (result_) return;
      result_ = std::move(value);
      if (!error_first_) error_first_ = false;
    }
    cv_.notify_all();
  }
  void PutError(Error error) {
    {
      std::lock_guard lock(mu_);
      if (error_) return;
      error_ = std::move(error);
      if (!error_first_) error_first_ = true;
    }
    cv_.notify_all();
  }

  // Whichever comes first: a result, an error, the end of `ctx` (its
  // error), or `wait` passing (`timeoutMessage`).
  Result<T> Wait(const Context& ctx, std::chrono::milliseconds wait, std::string_view timeoutMessage) {
    auto wake = ctx.OnDone([this] {
      { std::lock_guard lock(mu_); }
      cv_.notify_all();
    });
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, wait, [&] { return error_first_.has_value() || ctx.Done(); });
    if (error_first_) {
      if (*error_first_) return Fail(*error_);
      return std::move(*result_);
    }
    if (ctx.Done()) return Fail(ctx.Err().value_or(ErrCanceled));
    return Fail(std::string(timeoutMessage));
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<T> result_;
  std::optional<Error> error_;
  std::optional<bool> error_first_;  // set by the first item of either kind
};

// How a page is announced: `opened` once a browser shows it, `byHand` when
// the user must open it; each is followed by the URL and a newline.
struct PageNotices {
  std::string_view opened;
  std::string_view byHand;
};

// Opens `pageURL` with `opener` (OpenBrowser when empty) and announces it on
// standard output. An opener that fails leaves the page to be opened by hand:
// its reason goes to standard error, and the wait for the page goes on.
void OpenAndAnnounce(const std::string& pageURL, const Opener& opener, const PageNotices& notices);

// The one-line page a callback answers with once it has its result.
Reply DonePage(std::string_view heading);

}  // namespace skrib::auth::detail
