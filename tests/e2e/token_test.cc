// `skrib token`: a check of the stored sign-in that never shows a token.
#include <gtest/gtest.h>

#include "e2e/computer.h"
#include "e2e/daemon_harness.h"

namespace skrib::e2e {
namespace {

class TokenTest : public ::testing::Test {
 protected:
  void Store(const std::string& text) {
    mkdir((pc_.config() + "/skrib").c_str(), 0700);
    WriteInPlace(pc_.credentials(), text);
  }
  void SignIn() {
    token_ = emu_.SignIn("laptop");
    Store(json{{"api_base", emu_.base()}, {"device_token", token_}, {"device_id", "laptop"}}.dump());
  }

  Emulator emu_;
  Computer pc_;
  std::string token_;
};

TEST_F(TokenTest, SaysInPlainWordsThatAccessWorksAndForHowLong) {
  SignIn();
  const struct {
    int lifetime;
    std::string said;
  } cases[] = {{3600, "valid 60 min"}, {3599, "valid 60 min"}, {90, "valid 90 s"}, {0, "already expired"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lifetime);
    emu_.Call("POST", "/emulator/settings", json{{"tokenLifetime", c.lifetime}});
    auto r = pc_.Skrib({"token"});
    EXPECT_EQ(0, r.exit_status) << r.err;
    EXPECT_EQ("✓ signed in; Google access works (token " + c.said + ")\n", r.out);
    EXPECT_EQ("", r.err);
  }
}

TEST_F(TokenTest, WithoutAUsableSignIn) {
  struct Case {
    std::string name;
    std::optional<std::string> file;
    std::string err;
  } cases[] = {
      {"no credentials file", std::nullopt, "not logged in — run: skrib login\n"},
      {"empty token", R"({"api_base":"http://127.0.0.1:9","device_token":""})", "not logged in — run: skrib login\n"},
      {"not JSON", "{\"api_base\": ", "error: " + pc_.credentials() +
           ": parse error at line 1, column 14: syntax error while parsing value - unexpected end of input; "
           "expected '[', '{', or a literal\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.file) Store(*c.file);
    auto r = pc_.Skrib({"token"});
    EXPECT_EQ(1, r.exit_status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(c.err, r.err);
  }
  EXPECT_TRUE(emu_.Calls("api.token").empty());
}

TEST_F(TokenTest, ARefusalIsSaidInPlainWords) {
  SignIn();
  // As many refusals as the call's own tries.
  emu_.Fault(json{{"route", "api.token"}, {"status", 503}, {"count", 3}});
  auto r = pc_.Skrib({"token"});
  EXPECT_EQ(1, r.exit_status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ("vend failed: the skrib backend is failing (503 Service Unavailable) — try again later\n", r.err);

  // A removed device is refused like any other failure.
  emu_.Call("POST", "/emulator/devices/laptop/revoke");
  r = pc_.Skrib({"token"});
  EXPECT_EQ(1, r.exit_status);
  EXPECT_EQ("vend failed: sign-in revoked — run: skrib login\n", r.err);
  EXPECT_EQ(std::string::npos, (r.out + r.err).find(token_));
  r = pc_.Skrib({"token", "--verbose"});
  EXPECT_EQ("vend failed: sign-in revoked — run: skrib login\n  detail: vend failed: 401 Unauthorized\n", r.err);
}

TEST_F(TokenTest, AnUnreachableBackend) {
  Store(R"({"api_base":"http://127.0.0.1:9","device_token":"t"})");
  auto r = pc_.Skrib({"token"});
  EXPECT_EQ(1, r.exit_status);
  EXPECT_TRUE(r.err.starts_with("vend failed: ")) << r.err;
  EXPECT_EQ("", r.out);
}

}  // namespace
}  // namespace skrib::e2e
