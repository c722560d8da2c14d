/*
 * Checks VendGoogleToken against a local HTTP server that plays back a prepared reply. The tests
 * cover the request as the server received it, the error text for refused or badly typed replies,
 * and the values left when fields are absent. A reply has to be set before the call that consumes
 * it.
 */
#include <gtest/gtest.h>

#include "api/api.h"
#include "auth/auth.h"
#include "testutil/http_server.h"

namespace skrib::auth {
namespace {

using testutil::TestHTTPServer;

// The base URL may end in no slash, one or two; the target is /api/token each time, never
// //api/token. The request has an empty body and so no Content-Type.
TEST(VendGoogleTokenTest, PostsToTokenWithTheDeviceToken) {
  for (const char* suffix : {"", "/", "//"}) {
    SCOPED_TRACE(suffix);
    TestHTTPServer server;
    server.Reply(200, R"({"access_token":"ya29.x","expires_in":3599})");
    auto r = VendGoogleToken(Context::Background(), server.base() + suffix, "dev-tok");
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ("ya29.x", r->AccessToken);
    EXPECT_EQ(3599, r->ExpiresIn);
    auto req = server.requests().at(0);
    EXPECT_EQ("POST", req.method);
    EXPECT_EQ("/api/token", req.target);
    EXPECT_EQ("Bearer dev-tok", req.Header("Authorization"));
    EXPECT_FALSE(req.HasHeader("Content-Type"));
    EXPECT_EQ("", req.body);
  }
}

// A status other than 200 fails even with a good body, as the 201 case shows. Under status 200 the
// JSON types are strict: neither the string "3600" nor the fraction 3600.5 passes for an int.
TEST(VendGoogleTokenTest, Failures) {
  struct Case {
    int status;
    std::string body;
    std::string want;  // whole message, or its start for decoder errors
  };
  const Case cases[] = {
      {401, "revoked", "vend failed: 401 Unauthorized"},
      {201, R"({"access_token":"a"})", "vend failed: 201 Created"},
      {500, "boom", "vend failed: 500 Internal Server Error"},
      {200, "{", "json: [json.exception.parse_error"},
      {200, R"({"expires_in":"3600"})", R"(json: cannot unmarshal string into field "expires_in" of type int)"},
      {200, R"({"expires_in":3600.5})", R"(json: cannot unmarshal number into field "expires_in" of type int)"},
      {200, R"({"access_token":7})", R"(json: cannot unmarshal number into field "access_token" of type string)"},
  };
  TestHTTPServer server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    server.Reply(c.status, c.body);
    auto r = VendGoogleToken(Context::Background(), server.base(), "t");
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().message().starts_with(c.want)) << r.error().message();
    // Even the 401 reply with the body "revoked" must not carry the identity of ErrDeviceRevoked.
    EXPECT_FALSE(r.error().Is(api::ErrDeviceRevoked));
  }
}

// An absent access_token is no error but an empty string, and a negative lifetime comes through as
// sent, so callers can't take success as proof of a usable token.
TEST(VendGoogleTokenTest, MissingFieldsAreZero) {
  TestHTTPServer server;
  server.Reply(200, R"({"expires_in":-5})");
  auto r = VendGoogleToken(Context::Background(), server.base(), "t");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ("", r->AccessToken);
  EXPECT_EQ(-5, r->ExpiresIn);
}

}  // namespace
}  // namespace skrib::auth
