#include "skrib/plain_errors.h"

#include <gtest/gtest.h>

#include "api/api.h"
#include "google/client.h"
#include "platform/http.h"
#include "platform/http_retry.h"
#include "skrib/must_creds.h"

namespace skrib::cli {
namespace {

// Messages as the layers below word them, and as a pair's detail keeps them
// (wrapped in the engine's own prefixes).
TEST(ExplainTextTest, MessagesOfTheLayersBelow) {
  const struct {
    const char* message;
    const char* plain;
  } cases[] = {
      {"vend failed: 401 Unauthorized", "sign-in revoked — run: skrib login"},
      {"doc fetch: vend google token: vend failed: 401 Unauthorized", "sign-in revoked — run: skrib login"},
      {"vend failed: 403 Forbidden",
       "the skrib backend would not give this computer a Google access token (403 Forbidden) — check on the "
       "dashboard that a Google account is connected"},
      {"vend failed: 502 Bad Gateway", "the skrib backend is failing (502 Bad Gateway) — try again later"},
      {"doc fetch: GET http://127.0.0.1:9/v1/documents/nope?includeTabsContent=true: 404 Not Found: "
       "{\"error\":{\"code\":404}}",
       "the Doc was not found, or it is not shared with this Google account — check the Doc's address, or share the "
       "Doc with this account"},
      {"GET https://docs.googleapis.com/v1/documents/x: 403 Forbidden: {}",
       "this Google account may not open the Doc — ask the Doc's owner to share it with this account"},
      {"POST https://docs.googleapis.com/v1/documents: 500 Internal Server Error: oops",
       "Google Docs is failing (500 Internal Server Error) — try again later"},
      {"GET https://docs.googleapis.com/v1/documents/x: 429 Too Many Requests: {}",
       "Google is rate-limiting this account — try again in a minute"},
      {"Google is rate-limiting this account; will retry at 14:05",
       "Google is rate-limiting this account — try again after 14:05"},
      {"list syncs failed: 503 Service Unavailable: down", "the skrib backend is failing (503 Service Unavailable) — "
                                                           "try again later"},
      {"report offline failed: 401 Unauthorized", "sign-in revoked — run: skrib login"},
      {"update sync status failed: 404 Not Found: {\"error\":\"sync not found\"}",
       "the skrib backend refused the request (404 Not Found)"},
      {"unauthorized: device removed or logged out — run `skrib login`", "sign-in revoked — run: skrib login"},
      {"Unsupported: task list (file line 3)",
       "task list (file line 3) is outside the Markdown that skrib syncs — rewrite or remove it; skrib help "
       "dialect lists what syncs"},
      {"Unsupported: image (Doc paragraph 4 («Costs (in EUR) of the…»))",
       "image (Doc paragraph 4 («Costs (in EUR) of the…»)) is outside the Markdown that skrib syncs — rewrite or "
       "remove it; skrib help dialect lists what syncs"},
      {"unsupported while pushing: Unsupported: task list (file line 2 («- [ ] x (y)»))",
       "task list (file line 2 («- [ ] x (y)»)) is outside the Markdown that skrib syncs — rewrite or remove it; "
       "skrib help dialect lists what syncs"},
      {"Unsupported: carriage-return line ends (old Mac format) (file line 1 («A B»))",
       "carriage-return line ends (old Mac format) (file line 1 («A B»)) is outside the Markdown that skrib syncs — "
       "rewrite or remove it; skrib help dialect lists what syncs"},
      {"no backend answers at http://127.0.0.1:1: Get \"http://127.0.0.1:1/\": Failed to connect",
       "could not reach 127.0.0.1:1 — check the network connection and try again"},
      {"Post \"https://skrib.app/api/token\": request timed out after 30s",
       "skrib.app did not answer in time — check the network connection and try again"},
      {"state save: disk full", "state save: disk full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(c.plain, explainText(c.message).text());
  }
}

TEST(ExplainTest, IdentitiesWinOverWording) {
  EXPECT_EQ("sign-in revoked — run: skrib login",
            explain(Error::Wrap("could not list syncs: %w", api::ErrDeviceRevoked)).text());
  EXPECT_EQ("not logged in — run: skrib login", explain(ErrNotLoggedIn).text());
  EXPECT_EQ("this Google account may only view or comment on the Doc — ask the Doc's owner for edit access",
            explain(Error::Wrap("POST x: 403 Forbidden: %w", google::ErrReadOnly)).text());

  // The time travels in whole milliseconds.
  const auto at = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now() +
                                                                          std::chrono::minutes(3));
  const plainError limited = explain(Error::Wrap("doc fetch: %w", platform::RetryLater("busy", at)));
  ASSERT_TRUE(limited.retryAt.has_value());
  EXPECT_EQ(at, *limited.retryAt);
  EXPECT_EQ(platform::ClockText(at), limited.retryClock);
  EXPECT_EQ("Google is rate-limiting this account — try again after " + platform::ClockText(at), limited.text());

  const plainError unknown = explain(Error("something odd"));
  EXPECT_FALSE(unknown.recognised);
  EXPECT_EQ("something odd", unknown.text());
}

TEST(FailPlainlyTest, RawDetailOnlyWhenVerbose) {
  const Error revokedVend("vend failed: 401 Unauthorized");
  const struct {
    Error error;
    bool verbose;
    const char* want;
  } cases[] = {
      {revokedVend, false, "vend failed: sign-in revoked — run: skrib login\n"},
      {revokedVend, true,
       "vend failed: sign-in revoked — run: skrib login\n  detail: vend failed: 401 Unauthorized\n"},
      // Nothing more to say than the message itself.
      {Error("odd"), true, "vend failed: odd\n"},
      {ErrNotLoggedIn, true, "vend failed: not logged in — run: skrib login\n"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, failPlainly("vend failed", c.error, c.verbose));
    EXPECT_EQ(c.want, testing::internal::GetCapturedStderr());
  }
}

}  // namespace
}  // namespace skrib::cli
