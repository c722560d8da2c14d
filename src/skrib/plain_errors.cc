#include "skrib/plain_errors.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <utility>

#include "api/api.h"
#include "base/text.h"
#include "base/context.h"
#include "google/client.h"
#include "platform/http.h"
#include "platform/http_retry.h"
#include "skrib/must_creds.h"
#include "skrib/output.h"

namespace skrib::cli {

namespace {

constexpr std::string_view kLogin = "run: skrib login";
constexpr std::string_view kTryLater = "try again later";
constexpr std::string_view kCheckNetwork = "check the network connection and try again";

plainError said(std::string what, std::string_view next = {}) {
  return {.what = std::move(what), .next = std::string(next), .retryAt = {}, .retryClock = {}, .recognised = true};
}

plainError signedOut() { return said("not logged in", kLogin); }
plainError revoked() { return said("sign-in revoked", kLogin); }
plainError readOnly() {
  return said("this Google account may only view or comment on the Doc", "ask the Doc's owner for edit access");
}

plainError rateLimited(std::string clock) {
  plainError e = said("Google is rate-limiting this account", clock.empty() ? "try again in a minute"
                                                                            : "try again after " + clock);
  e.retryClock = std::move(clock);
  return e;
}

int statusCode(const std::string& statusText) { return std::stoi(statusText.substr(0, 3)); }

// A status from token vending: the backend said no to this device.
plainError vendStatus(const std::string& statusText) {
  int code = statusCode(statusText);
  if (code == 401) return revoked();
  if (code >= 500) return said("the skrib backend is failing (" + statusText + ")", kTryLater);
  return said("the skrib backend would not give this computer a Google access token (" + statusText + ")",
              "check on the dashboard that a Google account is connected");
}

// A status from the Docs API.
plainError docsStatus(const std::string& statusText) {
  int code = statusCode(statusText);
  switch (code) {
    case 404:
      return said("the Doc was not found, or it is not shared with this Google account",
                  "check the Doc's address, or share the Doc with this account");
    case 403:
      return said("this Google account may not open the Doc", "ask the Doc's owner to share it with this account");
    case 401:
      return said("Google did not accept the access the skrib backend vended",
                  "reconnect Google on the dashboard, then try again");
    case 429:
      return rateLimited("");
  }
  if (code >= 500) return said("Google Docs is failing (" + statusText + ")", kTryLater);
  return said("Google Docs refused the request (" + statusText + ")");
}

// A status from the backend's registry.
plainError backendStatus(const std::string& statusText) {
  int code = statusCode(statusText);
  if (code == 401) return revoked();
  if (code >= 500) return said("the skrib backend is failing (" + statusText + ")", kTryLater);
  return said("the skrib backend refused the request (" + statusText + ")");
}

// "Post \"https://host/path\": cause": the call never got an answer.
plainError unreachable(const std::string& host, const std::string& cause) {
  if (cause.find("timed out") != std::string::npos) return said(host + " did not answer in time", kCheckNetwork);
  return said("could not reach " + host, kCheckNetwork);
}

// "404 Not Found" when `text` holds three digits at `at`: the status text
// runs to the next ":" or the end.
std::optional<std::string> statusAt(const std::string& text, size_t at) {
  if (at + 3 > text.size()) return std::nullopt;
  for (size_t i = at; i < at + 3; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  size_t end = text.find(':', at);
  return std::string(TrimSpace(std::string_view(text).substr(at, end == std::string::npos ? end : end - at)));
}

// The status after the first of `prefixes` in `text` that is followed by one.
std::optional<std::string> statusAfter(const std::string& text, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view prefix : prefixes) {
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
      if (auto status = statusAt(text, at + prefix.size())) return status;
    }
  }
  return std::nullopt;
}

// "GET <url>: 404 Not Found: ...", as the Docs client words a refusal.
std::optional<std::string> docsCallStatus(const std::string& text) {
  for (std::string_view method : {"GET ", "POST ", "PATCH ", "PUT ", "DELETE "}) {
    for (size_t at = text.find(method); at != std::string::npos; at = text.find(method, at + 1)) {
      size_t urlEnd = text.find(' ', at + method.size());
      if (urlEnd == std::string::npos || urlEnd < 2 || text[urlEnd - 1] != ':') continue;
      if (auto status = statusAt(text, urlEnd + 1)) return status;
    }
  }
  return std::nullopt;
}

// "Post \"https://host/path\": cause", as the HTTP client words a call that
// got no answer: the host and the cause.
std::optional<std::pair<std::string, std::string>> transportFailure(const std::string& text) {
  for (std::string_view op : {"Get \"", "Post \"", "Patch \"", "Put \"", "Delete \"", "Head \""}) {
    for (size_t at = text.find(op); at != std::string::npos; at = text.find(op, at + 1)) {
      size_t urlStart = at + op.size();
      size_t urlEnd = text.find("\": ", urlStart);
      if (urlEnd == std::string::npos) continue;
      std::string_view url = std::string_view(text).substr(urlStart, urlEnd - urlStart);
      size_t scheme = url.find("://");
      if (scheme == std::string_view::npos) continue;
      std::string_view host = url.substr(scheme + 3);
      host = host.substr(0, host.find_first_of("/?#"));
      if (host.empty()) continue;
      return std::pair{std::string(host), text.substr(urlEnd + 3)};
    }
  }
  return std::nullopt;
}

// "Unsupported: <reason> (<location>)", the converters' refusal. The
// location may end in quoted words holding parentheses of their own: it
// starts where a place does.
std::optional<mdconv::Unsupported> unsupportedIn(const std::string& text) {
  constexpr std::string_view kWord = "Unsupported: ";
  size_t at = text.find(kWord);
  if (at == std::string::npos || !text.ends_with(")")) return std::nullopt;
  size_t open = std::string::npos;
  for (std::string_view place : {" (file line ", " (Doc paragraph "}) {
    open = std::min(open, text.find(place, at + kWord.size()));
  }
  if (open == std::string::npos) open = text.rfind(" (");
  if (open == std::string::npos || open < at + kWord.size()) return std::nullopt;
  return mdconv::Unsupported{text.substr(at + kWord.size(), open - at - kWord.size()),
                             text.substr(open + 2, text.size() - open - 3)};
}

}  // namespace

std::string plainError::text() const { return next.empty() ? what : what + " — " + next; }

plainError explain(const Error& error) {
  if (error.Is(ErrNotLoggedIn)) return signedOut();
  if (error.Is(api::ErrDeviceRevoked)) return revoked();
  if (error.Is(google::ErrReadOnly)) return readOnly();
  if (auto at = platform::RetryAt(error)) {
    plainError e = rateLimited(platform::ClockText(*at));
    e.retryAt = at;
    return e;
  }
  if (error.Is(ErrCanceled)) return said("stopped before it finished");
  return explainText(error.message());
}

plainError explainText(std::string_view message) {
  const std::string text(message);
  if (text.find(api::ErrDeviceRevoked.message()) != std::string::npos) return revoked();
  if (text.find(ErrNotLoggedIn.message()) != std::string::npos) return signedOut();
  if (text.find(google::ErrReadOnly.message()) != std::string::npos) return readOnly();
  // Most telling first: a detail kept as text may carry several shapes
  // ("doc fetch: vend google token: vend failed: 401 Unauthorized").
  constexpr std::string_view kRateLimited = "Google is rate-limiting this account; will retry at ";
  if (size_t at = text.find(kRateLimited); at != std::string::npos) {
    return rateLimited(text.substr(at + kRateLimited.size(), 5));
  }
  if (auto status = statusAfter(text, {"vend failed: "})) return vendStatus(*status);
  if (auto status = docsCallStatus(text)) return docsStatus(*status);
  if (auto status = statusAfter(text, {"create sync failed: ", "list syncs failed: ", "update sync status failed: ",
                                       "report offline failed: "})) {
    return backendStatus(*status);
  }
  if (auto refusal = unsupportedIn(text)) return explainUnsupported(*refusal);
  // The engine's words for a linked file that is not there.
  if (text.starts_with("file missing: ") && text.ends_with(": No such file or directory")) {
    return said("the file is gone", "restore it to sync it again, or stop syncing it: skrib remove <file>");
  }
  if (auto failure = transportFailure(text)) return unreachable(failure->first, failure->second);
  return {.what = text, .next = {}, .retryAt = {}, .retryClock = {}};
}

plainError explainUnsupported(const mdconv::Unsupported& refusal) {
  return said(refusal.Reason + " (" + refusal.Location + ") is outside the Markdown that skrib syncs",
              "rewrite or remove it; skrib help dialect lists what syncs");
}

std::string rawDetail(const Error& error, const plainError& plain) {
  if (!plain.recognised || error.message() == plain.text()) return "";
  return error.message();
}

int failPlainly(std::string_view prefix, const Error& error, bool verbose) {
  const plainError plain = explain(error);
  std::cerr << prefix << ": " << plain.text() << "\n";
  if (std::string raw = rawDetail(error, plain); verbose && !raw.empty()) std::cerr << "  detail: " << raw << "\n";
  std::cerr << std::flush;
  return kExitFailure;
}

}  // namespace skrib::cli
