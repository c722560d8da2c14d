// Trying a call again when the failure is a passing one: the service said it
// is overloaded or rate-limiting (429, 500, 502, 503, 504), or the connection
// broke. Waits grow exponentially up to a cap and are drawn at random below
// that bound (full jitter), so clients that failed together do not come back
// together; a Retry-After from the service is honoured instead.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "platform/http.h"

namespace skrib::platform {

struct RetryPolicy {
  int attempts = 4;                      // sends in all, the first included
  std::chrono::milliseconds base{500};   // bound of the first wait
  std::chrono::milliseconds cap{8000};   // bound of any computed wait
  std::chrono::milliseconds budget{20000};  // no wait ends later than this after the first send
};

// 429, 500, 502, 503, 504.
bool RetryableStatus(int status);
// A connection that failed or broke (ErrConnectionLost). Time-outs are not:
// a call that hung once is left for the caller's own schedule rather than
// multiplied here.
bool RetryableFailure(const Error& error);

// The Retry-After of a reply, as a wait from `now`: whole seconds or an
// HTTP date; nothing when absent, unreadable or negative.
std::optional<std::chrono::seconds> RetryAfter(const HttpResponse& response,
                                               std::chrono::system_clock::time_point now);

// A wait for retry number `retry` (0 for the first): uniform in
// [0, min(cap, base * 2^retry)].
std::chrono::milliseconds BackoffDelay(const RetryPolicy& policy, int retry);

// Calls `send` (given the number of earlier sends) until it gives an answer
// that is neither a retryable status nor a retryable failure, the attempts
// run out, the next wait would end past the budget or the context's
// deadline, or the context ends. The last answer is given back as it is:
// the caller builds its message from it. A context that ends during a wait
// gives the context's error.
// `retryable`, when given, replaces the rule of RetryableStatus and
// RetryableFailure (for calls that are not safe to repeat on every failure).
using SendFunc = std::function<Result<HttpResponse>(int sent)>;
using RetryPredicate = std::function<bool(const Result<HttpResponse>& answer)>;
Result<HttpResponse> SendWithRetry(const Context& ctx, const RetryPolicy& policy, const SendFunc& send,
                                   const RetryPredicate& retryable = {});

// When a caller that gave up on `response` should come back: its
// Retry-After, else `fallback` from now.
std::chrono::system_clock::time_point RetryTime(const HttpResponse& response, std::chrono::seconds fallback);

// A failure with `message` that also names when trying again makes sense
// (a service's Retry-After, or the backoff given up on), so a caller further
// up can schedule its next attempt. Recognised with Is(ErrRetryLater).
extern const Error ErrRetryLater;
Error RetryLater(std::string message, std::chrono::system_clock::time_point at);
// The time a RetryLater error in `error`'s chain names.
std::optional<std::chrono::system_clock::time_point> RetryAt(const Error& error);

// "14:05", the local time of day, for "will retry at" texts.
std::string ClockText(std::chrono::system_clock::time_point at);

}  // namespace skrib::platform
