/*
 * Posts the device token to the backend and reads access_token and expires_in from the reply; the
 * first step that fails ends the call with an error.
 */
#include "api/backend_call.h"
#include "auth/auth.h"

namespace skrib::auth {

Result<VendResult> VendGoogleToken(const Context& ctx, std::string_view apiBase, std::string_view deviceToken) {
  auto res = api::CallBackend(ctx, apiBase, deviceToken, "POST", "/api/token");
  if (!res) return Fail(res.error());
  // Only 200 counts: any other status fails before the body is decoded.
  if (res->status != 200) return Fail("vend failed: " + res->StatusText());
  auto reply = api::DecodeObject(res->body);
  if (!reply) return Fail(reply.error());
  VendResult v;
  if (auto r = api::ReadString(*reply, "access_token", v.AccessToken); !r) return Fail(r.error());
  if (auto r = api::ReadInt(*reply, "expires_in", v.ExpiresIn); !r) return Fail(r.error());
  return v;
}

}  // namespace skrib::auth
