// Sign-in and the Doc picker: each serves one callback route on the
// loopback server, sends the browser to the backend's page with that
// callback, and gives back the first result the callback receives.
#include <atomic>

#include <fmt/format.h>

#include "auth/auth.h"
#include "auth/loopback.h"
#include "platform/http.h"

namespace skrib::auth {

namespace {

// Milliseconds, so 180'000 is 180 seconds. Each flow reads it once, when it begins to wait; a
// later change does not affect a wait already under way.
std::atomic<int64_t> browser_wait_ms{180'000};

// A plain-text refusal, as the callback gives it for a missing value.
detail::Reply BadRequest(std::string_view message) {
  detail::Reply r;
  r.status = 400;
  r.body = std::string(message) + "\n";
  return r;
}

}  // namespace

std::chrono::milliseconds BrowserWait() { return std::chrono::milliseconds(browser_wait_ms.load()); }
void SetBrowserWait(std::chrono::milliseconds wait) { browser_wait_ms = wait.count(); }

// The server starts first, because the page's URL needs its port; then the page is opened, and
// this thread waits while the handler delivers the outcome from a server thread. `first` must be
// declared before `server`: locals are destroyed in reverse order, so the server stops and joins
// its thread before the object its handler refers to goes away.
Result<std::string> Login(const Context& ctx, std::string_view apiBase, std::string_view deviceID,
                          std::string_view label, const Opener& opener) {
  // The route holds a fresh random part, so a local program that merely finds the port cannot
  // guess the callback path.
  auto route = detail::SecretRoute("cb");
  if (!route) return Fail(route.error());
  detail::FirstResult<std::string> first;
  auto server = detail::LoopbackServer::Start(*route, [&first](std::string_view target) {
    std::string token = detail::QueryValue(target, "token");
    // The refusal is looked at only when there is no token; a callback carrying both signs in.
    if (token.empty()) {
      // Cancel on the page comes back as OAuth's refusal, "error=access_denied".
      const std::string refusal = detail::QueryValue(target, "error");
      if (refusal == "access_denied") {
        first.PutError(Error("sign-in cancelled"));
        return detail::DonePage("skrib: sign-in cancelled");
      }
      if (!refusal.empty()) {
        first.PutError(Error("sign-in refused: " + refusal));
        return BadRequest(refusal);
      }
      // A request to the route with neither value also ends the sign-in, with this error, instead
      // of leaving the user to wait for the time-out.
      first.PutError(Error("callback missing token"));
      return BadRequest("missing token");
    }
    first.PutResult(token);
    return detail::DonePage("skrib: connected \u2713");
  });
  if (!server) return Fail(server.error());

  std::string callback = fmt::format("http://127.0.0.1:{}{}", (*server)->port(), *route);
  // The callback is itself a URL, so it is escaped to travel as the single value of "cb".
  std::string url = std::string(platform::TrimTrailingSlashes(apiBase)) + "/cli/start?cb=" +
                    platform::QueryEscape(callback);
  if (!deviceID.empty()) url += "&did=" + platform::QueryEscape(deviceID);
  if (!label.empty()) url += "&label=" + platform::QueryEscape(label);

  // The callback is on this computer's loopback, so the page must be opened here.
  detail::OpenAndAnnounce(url, opener,
                          {.opened = "Opened your browser to sign in. If it didn't open, visit:\n  ",
                           .byHand = "To sign in, open this address in a browser on this computer:\n  "});
  // A browser that fails to open does not end the flow: the address has been printed, and the wait
  // gives the user time to open it by hand. Returning from here shuts the server down.
  return first.Wait(ctx, BrowserWait(), "timed out waiting for sign-in");
}

// Works as Login does, including the need to declare `first` before `server`.
Result<PickResult> PickDoc(const Context& ctx, std::string_view apiBase, const Opener& opener) {
  auto route = detail::SecretRoute("picked");
  if (!route) return Fail(route.error());
  detail::FirstResult<PickResult> first;
  auto server = detail::LoopbackServer::Start(*route, [&first](std::string_view target) {
    // Here the error is tested first, the reverse of Login: a callback with both "error" and
    // "docId" fails.
    std::string error = detail::QueryValue(target, "error");
    if (!error.empty()) {
      first.PutError(Error("picker: " + error));
      return BadRequest(error);
    }
    std::string docID = detail::QueryValue(target, "docId");
    if (docID.empty()) {
      first.PutError(Error("picker callback missing docId"));
      return BadRequest("missing docId");
    }
    // QueryValue gives an empty string for a missing "name", so only the ID is required.
    first.PutResult(PickResult{docID, detail::QueryValue(target, "name")});
    return detail::DonePage("skrib: Doc selected \u2713");
  });
  if (!server) return Fail(server.error());

  std::string callback = fmt::format("http://127.0.0.1:{}{}", (*server)->port(), *route);
  std::string url = std::string(platform::TrimTrailingSlashes(apiBase)) + "/pick?cb=" + platform::QueryEscape(callback);

  detail::OpenAndAnnounce(
      url, opener,
      {.opened = "Opened your browser to choose a Google Doc. If it didn't open, visit:\n  ",
       .byHand = "To choose a Google Doc, open this address in a browser on this computer:\n  "});
  return first.Wait(ctx, BrowserWait(), "timed out waiting for Doc selection");
}

}  // namespace skrib::auth
