// The HTTP client every service call goes through, over libcurl.
//
// A call ends the moment its Context ends: the transfer runs on curl's multi
// interface and the context's OnDone wakes the poll, so a stop never waits
// for a slow or silent server. TLS peers are always verified; there is no
// switch to turn that off. One client may be used by several threads at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace skrib::platform {

// The wrapped cause of a call that ran past its client's overall time-out
// or could not connect within its connect time-out.
extern const Error ErrHTTPTimeout;  // "request timed out"
// The wrapped cause of a connection that failed or was dropped before the
// whole reply arrived: worth another try.
extern const Error ErrConnectionLost;  // "connection lost"
// The wrapped cause of a reply larger than the client accepts; the download
// stops there.
extern const Error ErrReplyTooLarge;  // "reply too large"
// The wrapped cause of a reply that redirected to another host, which was
// not followed.
extern const Error ErrForeignRedirect;  // "redirected to another host"

// What one client allows a call. Zero means no limit of that kind.
struct HttpLimits {
  std::chrono::milliseconds connect_timeout{0};  // until the connection stands
  std::chrono::milliseconds timeout{0};          // from start to the reply's last byte
  size_t max_reply_bytes = 0;                     // body of a successful reply
  // A redirect to another host (or port) fails the call with an error that
  // names that host (ErrForeignRedirect): an API's answer must come from the
  // API. Only a client for downloads at addresses an API handed out may
  // follow one.
  bool redirects_to_other_hosts = false;
};

struct HttpRequest {
  std::string method = "GET";  // GET, POST, PATCH, ... sent as given
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  // Sent as the request body when present (POST and PATCH send an empty
  // body when absent).
  std::optional<std::string> body;
  // For replies outside 200..299: keep at most this many bytes of the body
  // and stop the download there. 0 keeps the whole body.
  size_t error_body_limit = 0;
  // When set, the body of a reply in 200..299 is not kept in the response:
  // it is handed to this while it arrives, as a stream whose reads wait for
  // the next bytes off the network, so a large reply is never held whole.
  // The call's context, time-outs and size cap hold during those reads; a
  // transfer that ends early (cut, too large, canceled) ends the stream.
  // Each send calls it afresh, so it must start its result over. A failure
  // it returns stops the download and is what Do gives back, unless the
  // transfer itself failed: that cause explains the reader's failure and
  // wins.
  std::function<Result<void>(std::istream& body)> read_body;
};

struct HttpResponse {
  int status = 0;
  // The reason phrase the server sent on its status line, if any.
  std::string server_reason;
  std::string body;

  // Header lines of the final reply, names in lower case.
  std::vector<std::pair<std::string, std::string>> headers;

  bool Success() const { return status >= 200 && status <= 299; }
  // The value of the first header of that name (any case); "" when absent.
  std::string Header(std::string_view name) const;
  // The code and its reason phrase: "401 Unauthorized".
  std::string StatusText() const;
};

class HttpClient {
 public:
  // `timeout` bounds each call from start to the last byte of the reply;
  // zero means no overall time-out (only the context bounds a call).
  explicit HttpClient(std::chrono::milliseconds timeout = std::chrono::milliseconds::zero());
  explicit HttpClient(HttpLimits limits);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends the request and reads the whole reply (a successful one through
  // request.read_body when that is set). Any status is a response;
  // errors are transport failures: "Post \"<url>\": <cause>", where the
  // cause is the context's error (ErrCanceled / ErrDeadlineExceeded, by
  // identity) when the context ended, ErrHTTPTimeout after one of the
  // client's time-outs, ErrConnectionLost when the connection failed or
  // broke, ErrReplyTooLarge past max_reply_bytes.
  Result<HttpResponse> Do(const Context& ctx, const HttpRequest& request) const;

  std::chrono::milliseconds timeout() const { return limits_.timeout; }
  const HttpLimits& limits() const { return limits_; }

 private:
  struct Handles;
  std::unique_ptr<Handles> Acquire() const;
  void Release(std::unique_ptr<Handles> handles) const;

  HttpLimits limits_;
  struct Pool;
  std::unique_ptr<Pool> pool_;
};

// The process-wide client without an overall time-out. Never destroyed.
HttpClient& DefaultHttpClient();

// The standard reason phrase of a status code, or "" when it has none.
std::string_view ReasonPhrase(int code);
// "401 Unauthorized"; for a code without a standard phrase, the code and
// `fallback_reason` (or the code alone when that is empty).
std::string StatusText(int code, std::string_view fallback_reason = {});

// Escapes text as one URL path segment: letters, digits, "-", "_", ".",
// "~" and the sub-delimiters "$&+:=@" stay; everything else, "/" included,
// becomes "%XX".
std::string PathEscape(std::string_view s);
// Form encoding for query values: letters, digits, "-", "_", ".", "~" stay,
// a space becomes "+", every other byte "%XX" (upper-case hex).
std::string QueryEscape(std::string_view s);
// The reverse of QueryEscape ("+" is a space); nullopt on a malformed
// percent escape.
std::optional<std::string> QueryUnescape(std::string_view s);

// Removes every trailing "/".
std::string_view TrimTrailingSlashes(std::string_view base);

}  // namespace skrib::platform
