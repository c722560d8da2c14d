#include "google/token_source.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "testutil/http_server.h"

namespace skrib::google {
namespace {

using namespace std::chrono_literals;
using Clock = TokenSource::Clock;

// A vend function that counts its calls and hands out "tok1", "tok2", ...
// with the lifetime set in `expires_in`, and a clock the test moves.
struct Fixture {
  Clock::time_point now = Clock::time_point(1000h);
  std::atomic<int> vends{0};
  int64_t expires_in = 3600;
  std::optional<Error> fail;

  TokenSource Source() {
    return TokenSource(
        "https://api.example", "dev-tok",
        [this](const Context&, const std::string& apiBase, const std::string& deviceToken) -> Result<auth::VendResult> {
          EXPECT_EQ("https://api.example", apiBase);
          EXPECT_EQ("dev-tok", deviceToken);
          if (fail) return Fail(*fail);
          int n = ++vends;
          return auth::VendResult{"tok" + std::to_string(n), expires_in};
        },
        [this] { return now; });
  }
};

TEST(TokenSourceTest, CachesUntilAMinuteBeforeExpiry) {
  struct Case {
    const char* name;
    int64_t expires_in;
    std::chrono::seconds last_cached;  // the next second vends again
  };
  const Case cases[] = {
      {"an hour", 3600, 3539s},
      {"zero means five minutes", 0, 239s},
      {"negative means five minutes", -5, 239s},
      {"a minute is never cached", 60, -1s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.expires_in = c.expires_in;
    TokenSource source = f.Source();
    Clock::time_point start = f.now;
    EXPECT_EQ("tok1", source.Token(Context::Background()));
    if (c.last_cached >= 0s) {
      f.now = start + c.last_cached;
      EXPECT_EQ("tok1", source.Token(Context::Background()));
      EXPECT_EQ(1, f.vends.load());
    }
    f.now = start + c.last_cached + 1s;
    EXPECT_EQ("tok2", source.Token(Context::Background()));
    EXPECT_EQ(2, f.vends.load());
  }
}

TEST(TokenSourceTest, ExpiryCountsFromTheEndOfTheVend) {
  Fixture f;
  TokenSource source = f.Source();
  Clock::time_point start = f.now;
  source.Vend = [&](const Context&, const std::string&, const std::string&) -> Result<auth::VendResult> {
    f.now += 100s;  // a slow vend
    ++f.vends;
    return auth::VendResult{"slow", 3600};
  };
  EXPECT_EQ("slow", source.Token(Context::Background()));
  f.now = start + 100s + 3539s;
  EXPECT_EQ("slow", source.Token(Context::Background()));
  EXPECT_EQ(1, f.vends.load());
}

TEST(TokenSourceTest, EmptyTokenIsGivenButNotCached) {
  Fixture f;
  TokenSource source = f.Source();
  source.Vend = [&](const Context&, const std::string&, const std::string&) -> Result<auth::VendResult> {
    ++f.vends;
    return auth::VendResult{"", 3600};
  };
  EXPECT_EQ("", source.Token(Context::Background()));
  EXPECT_EQ("", source.Token(Context::Background()));
  EXPECT_EQ(2, f.vends.load());
}

TEST(TokenSourceTest, FailedVendIsWrappedAndTheNextCallTriesAgain) {
  Fixture f;
  TokenSource source = f.Source();
  const Error cause("vend failed: 500 Internal Server Error");
  f.fail = cause;
  auto first = source.Token(Context::Background());
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ("vend google token: vend failed: 500 Internal Server Error", first.error().message());
  EXPECT_TRUE(first.error().Is(cause));
  f.fail.reset();
  EXPECT_EQ("tok1", source.Token(Context::Background()));
}

TEST(TokenSourceTest, HugeLifetimeDoesNotOverflow) {
  Fixture f;
  f.expires_in = INT64_MAX;
  TokenSource source = f.Source();
  EXPECT_EQ("tok1", source.Token(Context::Background()));
  f.now += 24h * 365 * 50;
  EXPECT_EQ("tok1", source.Token(Context::Background()));
  EXPECT_EQ(1, f.vends.load());
}

// Callers that arrive while a vend runs wait for it and share its token.
TEST(TokenSourceTest, ConcurrentCallersVendOnce) {
  Fixture f;
  TokenSource source = f.Source();
  source.Vend = [&](const Context&, const std::string&, const std::string&) -> Result<auth::VendResult> {
    std::this_thread::sleep_for(50ms);
    return auth::VendResult{"tok" + std::to_string(++f.vends), 3600};
  };
  std::vector<std::thread> threads;
  std::vector<std::string> got(8);
  for (size_t i = 0; i < got.size(); ++i) {
    threads.emplace_back([&, i] { got[i] = source.Token(Context::Background()).value_or("error"); });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(1, f.vends.load());
  for (const auto& g : got) EXPECT_EQ("tok1", g);
}

TEST(TokenSourceTest, DefaultVendAsksTheBackend) {
  testutil::TestHTTPServer server;
  server.Reply(200, R"({"access_token":"ya29.real","expires_in":3599})");
  TokenSource source(server.base() + "/", "dev-tok");
  EXPECT_EQ("ya29.real", source.Token(Context::Background()));
  EXPECT_EQ("ya29.real", source.Token(Context::Background()));
  auto reqs = server.requests();
  ASSERT_EQ(1u, reqs.size());
  EXPECT_EQ("/api/token", reqs[0].target);
  EXPECT_EQ("Bearer dev-tok", reqs[0].Header("Authorization"));

  server.Reply(401, "no");
  TokenSource revoked(server.base(), "old");
  auto r = revoked.Token(Context::Background());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ("vend google token: vend failed: 401 Unauthorized", r.error().message());
}

}  // namespace
}  // namespace skrib::google
