/*
 * Decides whether a failed call is sent again, how long to wait first, and how a caller that gives
 * up learns when to come back. SendWithRetry drives it: each answer is classified, a wait is drawn
 * from BackoffDelay or taken from RetryAfter, and the loop sleeps on the context. RetryLater and
 * RetryAt are a pair that carries a time through an error chain as text, so their formats must
 * change together.
 */
#include "platform/http_retry.h"

#include <time.h>

#include <algorithm>
#include <charconv>
#include <random>

#include "base/text.h"

namespace skrib::platform {

bool RetryableStatus(int status) {
  return status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
}

bool RetryableFailure(const Error& error) { return error.Is(ErrConnectionLost); }

std::optional<std::chrono::seconds> RetryAfter(const HttpResponse& response,
                                               std::chrono::system_clock::time_point now) {
  std::string value = std::string(TrimSpace(response.Header("Retry-After")));
  if (value.empty()) return std::nullopt;
  int64_t seconds = 0;
  // The whole value must parse as a number; "12x" stops early and falls through to the date form,
  // which rejects it too.
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  if (ec == std::errc() && end == value.data() + value.size()) {
    if (seconds < 0) return std::nullopt;
    // A day is far beyond any quota window; a larger value is a mistake.
    return std::chrono::seconds(std::min<int64_t>(seconds, 24 * 3600));
  }
  tm parts{};
  const char* rest = strptime(value.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
  // Text left over after "GMT" makes the date unreadable rather than partly accepted.
  if (!rest || *rest != '\0') return std::nullopt;
  auto at = std::chrono::system_clock::from_time_t(timegm(&parts));
  // Rounded up so the wait never ends before the named moment: 1.2 s away becomes 2 s. A date
  // already past gives zero, an immediate retry.
  auto wait = std::chrono::ceil<std::chrono::seconds>(at - now);
  if (wait < std::chrono::seconds::zero()) return std::chrono::seconds::zero();
  return std::min(wait, std::chrono::seconds(24 * 3600));
}

std::chrono::milliseconds BackoffDelay(const RetryPolicy& policy, int retry) {
  int64_t bound = policy.base.count();
  // Doubling stops once the cap is reached, so a large retry number cannot overflow. With base 500
  // and cap 8000, retry 2 gives 2000 and retry 5 stops at 8000.
  for (int i = 0; i < retry && bound < policy.cap.count(); ++i) bound *= 2;
  bound = std::min(bound, policy.cap.count());
  if (bound <= 0) return std::chrono::milliseconds::zero();
  thread_local std::mt19937_64 rng{std::random_device{}()};
  return std::chrono::milliseconds(std::uniform_int_distribution<int64_t>(0, bound)(rng));
}

Result<HttpResponse> SendWithRetry(const Context& ctx, const RetryPolicy& policy, const SendFunc& send,
                                   const RetryPredicate& retryable_answer) {
  const auto start = Context::Clock::now();
  for (int sent = 0;; ++sent) {
    Result<HttpResponse> answer = send(sent);
    bool retryable = retryable_answer ? retryable_answer(answer)
                     : answer     ? RetryableStatus(answer->status)
                                  : RetryableFailure(answer.error());
    // With attempts = 4 the answer to sent == 3 is final. The first send happens whatever the
    // policy says.
    if (!retryable || sent + 1 >= policy.attempts || ctx.Done()) return answer;
    std::chrono::milliseconds wait = BackoffDelay(policy, sent);
    if (answer) {
      // The service's wait replaces the drawn one and ignores policy.cap, but not the budget: a
      // Retry-After of 60 against a budget of 20000 ms returns the answer at once.
      if (auto after = RetryAfter(*answer, std::chrono::system_clock::now())) wait = *after;
    }
    auto wake = Context::Clock::now() + wait;
    if (wake > start + policy.budget) return answer;
    if (auto deadline = ctx.Deadline(); deadline && wake >= *deadline) return answer;
    if (ctx.WaitFor(wait)) return Fail(*ctx.Err());
  }
}

std::chrono::system_clock::time_point RetryTime(const HttpResponse& response, std::chrono::seconds fallback) {
  // One clock reading serves both the subtraction in RetryAfter and the addition here, so a date
  // comes back as that date, rounded up to a second.
  auto now = std::chrono::system_clock::now();
  return now + RetryAfter(response, now).value_or(fallback);
}

const Error ErrRetryLater("retry later");

// The chain is message -> "retry at <ms since the epoch>" -> ErrRetryLater:
// the time rides in the middle link, whose identity vouches for its text.
Error RetryLater(std::string message, std::chrono::system_clock::time_point at) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  return Error::Wrap(message, Error::Wrap("retry at " + std::to_string(ms), ErrRetryLater));
}

std::optional<std::chrono::system_clock::time_point> RetryAt(const Error& error) {
  for (const Error* e = &error; e != nullptr; e = e->cause()) {
    const Error* next = e->cause();
    // Only the link directly above the bare ErrRetryLater holds the time; outer messages are
    // passed over even if they start alike.
    if (!next || !next->Is(ErrRetryLater) || next->cause() != nullptr) continue;
    std::string_view text = e->message();
    if (!StartsWith(text, "retry at ")) continue;
    text.remove_prefix(9);
    int64_t ms = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
    if (ec != std::errc() || end != text.data() + text.size()) continue;
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
  }
  return std::nullopt;
}

std::string ClockText(std::chrono::system_clock::time_point at) {
  time_t t = std::chrono::system_clock::to_time_t(at);
  tm local{};
  localtime_r(&t, &local);
  char buf[16];
  strftime(buf, sizeof buf, "%H:%M", &local);
  return buf;
}

}  // namespace skrib::platform
