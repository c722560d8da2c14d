#include "platform/http_retry.h"

#include <gtest/gtest.h>

#include <deque>

namespace skrib::platform {
namespace {

using namespace std::chrono_literals;

HttpResponse Reply(int status, std::string retryAfter = "") {
  HttpResponse r;
  r.status = status;
  if (!retryAfter.empty()) r.headers.emplace_back("retry-after", retryAfter);
  return r;
}

constexpr RetryPolicy kQuick{.attempts = 3, .base = 1ms, .cap = 4ms, .budget = 2s};

TEST(SendWithRetryTest, RetriesOnlyPassingFailures) {
  const Error lost = Error::Wrap("Get \"u\": connection reset", ErrConnectionLost);
  const Error timedOut = Error::Wrap("Get \"u\": %w after 30s", ErrHTTPTimeout);
  struct Case {
    const char* name;
    std::vector<Result<HttpResponse>> answers;  // in order; the last repeats
    int wantSends;
    int wantStatus;  // 0: an error comes back
  };
  const std::vector<Case> cases = {
      {"503 then success", {Reply(503), Reply(200)}, 2, 200},
      {"each retryable status", {Reply(429), Reply(500), Reply(502), Reply(504), Reply(200)}, 3, 502},
      {"400 is final", {Reply(400), Reply(200)}, 1, 400},
      {"401 is final", {Reply(401), Reply(200)}, 1, 401},
      {"dropped connection then success", {Fail(lost), Reply(200)}, 2, 200},
      {"a time-out is not multiplied", {Fail(timedOut), Reply(200)}, 1, 0},
      {"gives up after the attempts with the last answer", {Reply(503)}, 3, 503},
      {"a Retry-After past the budget ends at once", {Reply(429, "3600"), Reply(200)}, 1, 429},
      {"a short Retry-After is waited out", {Reply(429, "0"), Reply(200)}, 2, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int sends = 0;
    auto r = SendWithRetry(Context::Background(), kQuick, [&](int sent) {
      EXPECT_EQ(sends, sent);
      return c.answers[std::min<size_t>(sends++, c.answers.size() - 1)];
    });
    EXPECT_EQ(c.wantSends, sends);
    if (c.wantStatus == 0) {
      EXPECT_FALSE(r.has_value());
    } else {
      ASSERT_TRUE(r.has_value()) << r.error().message();
      EXPECT_EQ(c.wantStatus, r->status);
    }
  }
}

TEST(SendWithRetryTest, AnEndingContextEndsTheWait) {
  auto [ctx, cancel] = WithTimeout(Context::Background(), 5s);
  int sends = 0;
  auto start = std::chrono::steady_clock::now();
  // Retry-After of 20 s fits the budget but not the context's deadline: no
  // wait that cannot end in a send. The deadline is long enough that a
  // loaded machine cannot pass it before the first answer is looked at.
  auto r = SendWithRetry(ctx, RetryPolicy{.attempts = 5, .base = 1ms, .cap = 1ms, .budget = 60s}, [&](int) {
    ++sends;
    return Result<HttpResponse>(Reply(503, "20"));
  });
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  EXPECT_EQ(1, sends);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(503, r->status);

  auto [cctx, ccancel] = WithCancel(Context::Background());
  std::thread canceller([&, ccancel = ccancel] {
    std::this_thread::sleep_for(50ms);
    ccancel();
  });
  auto waited = SendWithRetry(cctx, RetryPolicy{.attempts = 5, .base = 5s, .cap = 5s, .budget = 60s},
                              [&](int) { return Result<HttpResponse>(Reply(503, "5")); });
  canceller.join();
  ASSERT_FALSE(waited.has_value());
  EXPECT_TRUE(waited.error().Is(ErrCanceled));
}

TEST(SendWithRetryTest, APredicateReplacesTheRule) {
  int sends = 0;
  auto r = SendWithRetry(
      Context::Background(), kQuick,
      [&](int) { return Result<HttpResponse>(Reply(++sends == 1 ? 503 : 429)); },
      [](const Result<HttpResponse>& a) { return a && a->status == 429; });
  EXPECT_EQ(1, sends);
  EXPECT_EQ(503, r->status);
}

TEST(RetryAfterTest, ReadsSecondsAndDates) {
  auto now = std::chrono::system_clock::from_time_t(1700000000);  // Tue, 14 Nov 2023 22:13:20 GMT
  struct Case {
    std::string value;
    std::optional<std::chrono::seconds> want;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"0", 0s},
      {" 120 ", 120s},
      {"-1", std::nullopt},
      {"soon", std::nullopt},
      {"12abc", std::nullopt},
      {"99999999", 86400s},
      {"Tue, 14 Nov 2023 22:14:00 GMT", 40s},
      {"Tue, 14 Nov 2023 22:00:00 GMT", 0s},
      {"Tue, 14 Nov 2023 22:14:00", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    HttpResponse r;
    r.headers.emplace_back("retry-after", c.value);
    EXPECT_EQ(c.want, RetryAfter(r, now));
  }
  EXPECT_EQ(std::nullopt, RetryAfter(HttpResponse{}, now));
}

TEST(BackoffDelayTest, StaysUnderTheDoublingBoundAndTheCap) {
  RetryPolicy p{.base = 100ms, .cap = 1000ms};
  const std::chrono::milliseconds bounds[] = {100ms, 200ms, 400ms, 800ms, 1000ms, 1000ms, 1000ms};
  for (int retry = 0; retry < 7; ++retry) {
    std::chrono::milliseconds most{0};
    for (int i = 0; i < 300; ++i) {
      auto d = BackoffDelay(p, retry);
      ASSERT_GE(d, 0ms);
      ASSERT_LE(d, bounds[retry]);
      most = std::max(most, d);
    }
    // Spread over the range, not stuck at one end.
    EXPECT_GT(most, bounds[retry] / 2) << retry;
  }
  EXPECT_EQ(0ms, BackoffDelay(RetryPolicy{.base = 0ms, .cap = 0ms}, 3));
}

TEST(RetryLaterTest, TheTimeRidesAlongAndSurvivesWrapping) {
  auto at = std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000123));
  Error e = RetryLater("Google is rate-limiting this account; will retry at 22:13", at);
  EXPECT_EQ("Google is rate-limiting this account; will retry at 22:13", e.message());
  EXPECT_TRUE(e.Is(ErrRetryLater));
  EXPECT_EQ(at, RetryAt(e));
  Error wrapped = Error::Wrap("doc fetch: %w", e);
  EXPECT_EQ(at, RetryAt(wrapped));
  // Text alone is not enough.
  EXPECT_EQ(std::nullopt, RetryAt(Error("retry at 1700000000123")));
  EXPECT_EQ(std::nullopt, RetryAt(Error::Wrap("retry at 5", Error("other"))));
}

}  // namespace
}  // namespace skrib::platform
