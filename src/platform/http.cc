#include "platform/http.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <optional>
#include <streambuf>

#include "base/duration.h"
#include "base/settings.h"
#include "base/text.h"

namespace skrib::platform {

const Error ErrHTTPTimeout("request timed out");
const Error ErrConnectionLost("connection lost");
const Error ErrReplyTooLarge("reply too large");
const Error ErrForeignRedirect("redirected to another host");

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Go's spelling of the method in transport errors: "Get", "Post", "Patch".
std::string OpName(std::string_view method) {
  std::string op(method);
  for (size_t i = 1; i < op.size(); ++i) op[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(op[i])));
  return op;
}

std::string TransportPrefix(const HttpRequest& request) {
  return OpName(request.method) + " " + Quote(request.url) + ": ";
}

// Requests to the loopback interface never go through a proxy from the
// environment: the browser callbacks and the local emulator live there.
bool IsLoopbackURL(const std::string& url) {
  CURLU* u = curl_url();
  if (!u) return false;
  bool loopback = false;
  char* host = nullptr;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    std::string_view h(host);
    loopback = h == "localhost" || h == "[::1]" || StartsWith(h, "127.");
  }
  curl_free(host);
  curl_url_cleanup(u);
  return loopback;
}

// How much of a streamed body may wait for its reader before curl is told
// to hold the rest: a compressed reply decodes to many times what one
// socket read brings in.
constexpr size_t kStreamBuffer = 64 << 10;

// State of one transfer, reached from curl's callbacks.
struct Transfer {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  const Context* ctx = nullptr;
  const HttpRequest* request = nullptr;
  HttpResponse response;
  size_t max_reply = 0;  // 0: no cap
  size_t received = 0;   // body bytes taken so far, kept or streamed
  bool reserved = false;
  bool cut_short = false;  // stopped on purpose at error_body_limit
  bool too_large = false;  // stopped at max_reply
  // A successful body on its way to read_body: the bytes it has not read.
  std::string pending;
  bool paused = false;  // curl holds body bytes until pending is read
  bool finished = false;  // curl ended the transfer; result says how
  bool same_host_only = false;  // a redirect elsewhere ends the transfer
  std::string foreign_host;     // where such a redirect led
  CURLcode result = CURLE_OK;
  std::optional<Error> failure;  // the multi interface failed or the context ended

  bool Streams(long status) const { return request->read_body && status >= 200 && status <= 299; }

  // Moves the transfer on until it ends or, with `until_body`, until body
  // bytes wait in pending. Without it, streamed bytes are dropped: no
  // reader is left to take them.
  void Run(bool until_body);
};

void Transfer::Run(bool until_body) {
  while (!finished && !failure) {
    if (ctx->Done()) {
      failure = Error::Wrap(TransportPrefix(*request) + "%w", ctx->Err().value_or(ErrCanceled));
      return;
    }
    if (!until_body) pending.clear();
    if (paused && pending.empty()) {
      paused = false;
      // Hands the held bytes to OnBody again, which may hold some once more.
      if (CURLcode rc = curl_easy_pause(easy, CURLPAUSE_CONT); rc != CURLE_OK) {
        failure = Error(TransportPrefix(*request) + curl_easy_strerror(rc));
        return;
      }
    }
    if (!pending.empty()) {
      if (until_body) return;
      continue;
    }
    int running = 0;
    CURLMcode mc = curl_multi_perform(multi, &running);
    if (mc != CURLM_OK) {
      failure = Error(TransportPrefix(*request) + curl_multi_strerror(mc));
      return;
    }
    if (running == 0) {
      finished = true;
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) result = msg->data.result;
      }
      return;
    }
    // A paused transfer has nothing to wait for until its bytes are read.
    if (!pending.empty()) continue;
    mc = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    if (mc != CURLM_OK) {
      failure = Error(TransportPrefix(*request) + curl_multi_strerror(mc));
      return;
    }
  }
}

// The body as read_body sees it: a read past the bytes at hand moves the
// transfer on, on the caller's own thread, and the end of the stream is
// the end of the transfer, however it ended.
class BodyStream : public std::streambuf {
 public:
  explicit BodyStream(Transfer& t) : t_(t) { Expose(); }

 protected:
  int_type underflow() override {
    t_.pending.clear();
    t_.Run(true);
    Expose();
    return t_.pending.empty() ? traits_type::eof() : traits_type::to_int_type(t_.pending.front());
  }

 private:
  void Expose() {
    char* p = t_.pending.data();
    setg(p, p, p + t_.pending.size());
  }
  Transfer& t_;
};

// The host and port of a URL (`location` read against `base` when it is
// relative), as "host:port" with the scheme's port when none is given;
// empty when it does not parse.
std::string HostPort(const char* base, const std::string& location) {
  CURLU* u = curl_url();
  if (!u) return "";
  std::string out;
  char* host = nullptr;
  char* port = nullptr;
  if ((base == nullptr || curl_url_set(u, CURLUPART_URL, base, 0) == CURLUE_OK) &&
      curl_url_set(u, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    out = std::string(host) + ":" + port;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  curl_free(host);
  curl_free(port);
  curl_url_cleanup(u);
  return out;
}

// At the end of a redirect's headers, before curl follows it: true when it
// leads to another host than the request's own.
bool LeadsElsewhere(Transfer& t) {
  long status = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  if (status < 300 || status > 399) return false;
  std::string location = t.response.Header("location");
  if (location.empty()) return false;
  const char* current = nullptr;
  curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &current);
  std::string here = HostPort(nullptr, current ? current : t.request->url);
  std::string there = HostPort(current, location);
  if (!there.empty() && there == here) return false;
  t.foreign_host = there.empty() ? location : there;
  return true;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  // 0 ends the transfer before curl follows the redirect.
  if (t->same_host_only && TrimSpace(line).empty() && LeadsElsewhere(*t)) return 0;
  // Every response of the exchange (interim replies, redirects) starts with
  // its status line; the last one describes the reply whose body we keep.
  if (StartsWith(line, "HTTP/")) {
    line = TrimSpace(line);
    size_t sp = line.find(' ');
    size_t sp2 = sp == std::string_view::npos ? sp : line.find(' ', sp + 1);
    t->response.server_reason = sp2 == std::string_view::npos ? "" : std::string(line.substr(sp2 + 1));
    t->response.headers.clear();
    return size * count;
  }
  size_t colon = line.find(':');
  if (colon != std::string_view::npos && colon > 0) {
    std::string name(line.substr(0, colon));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    t->response.headers.emplace_back(std::move(name), std::string(TrimSpace(line.substr(colon + 1))));
  }
  return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  long status = 0;
  curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
  bool success = status >= 200 && status <= 299;
  size_t limit = t->request->error_body_limit;
  if (!success && limit > 0) {
    size_t room = limit - std::min(limit, t->response.body.size());
    if (n >= room) {
      t->response.body.append(data, room);
      t->cut_short = true;
      return n == room ? n : 0;  // 0 makes curl end the download
    }
    t->response.body.append(data, n);
    return n;
  }
  const bool streams = t->Streams(status);
  if (streams && t->pending.size() >= kStreamBuffer) {
    // Not taken: curl hands these bytes over again once unpaused.
    t->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (t->max_reply > 0 && n > t->max_reply - std::min(t->max_reply, t->received)) {
    t->too_large = true;
    return 0;
  }
  if (!t->reserved) {
    t->reserved = true;
    curl_off_t length = -1;
    curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (t->max_reply > 0 && length > static_cast<curl_off_t>(t->max_reply)) {
      t->too_large = true;
      return 0;
    }
    constexpr curl_off_t kMaxReserve = 64 << 20;
    if (length > 0 && !streams) t->response.body.reserve(static_cast<size_t>(std::min(length, kMaxReserve)));
  }
  (streams ? t->pending : t->response.body).append(data, n);
  t->received += n;
  return n;
}

}  // namespace

// A multi handle with its one easy handle. The multi handle owns the
// connection cache, so handing the pair back to the pool keeps connections
// to the same host open for the next call.
struct HttpClient::Handles {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  ~Handles() {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
  }
};

struct HttpClient::Pool {
  std::mutex mu;
  std::vector<std::unique_ptr<Handles>> idle;
};

HttpClient::HttpClient(std::chrono::milliseconds timeout) : HttpClient(HttpLimits{.timeout = timeout}) {}

HttpClient::HttpClient(HttpLimits limits) : limits_(limits), pool_(std::make_unique<Pool>()) { GlobalInit(); }

HttpClient::~HttpClient() = default;

std::unique_ptr<HttpClient::Handles> HttpClient::Acquire() const {
  {
    std::lock_guard lock(pool_->mu);
    if (!pool_->idle.empty()) {
      auto h = std::move(pool_->idle.back());
      pool_->idle.pop_back();
      curl_easy_reset(h->easy);
      return h;
    }
  }
  auto h = std::make_unique<Handles>();
  h->multi = curl_multi_init();
  h->easy = curl_easy_init();
  if (!h->multi || !h->easy) return nullptr;
  return h;
}

void HttpClient::Release(std::unique_ptr<Handles> handles) const {
  constexpr size_t kMaxIdle = 4;
  std::lock_guard lock(pool_->mu);
  if (pool_->idle.size() < kMaxIdle) pool_->idle.push_back(std::move(handles));
}

Result<HttpResponse> HttpClient::Do(const Context& ctx, const HttpRequest& request) const {
  if (auto err = ctx.Err()) return FailWrap(TransportPrefix(request) + "%w", *err);
  std::unique_ptr<Handles> h = Acquire();
  if (!h) return Fail(TransportPrefix(request) + "could not create a curl handle");

  Transfer t;
  t.easy = h->easy;
  t.request = &request;
  t.max_reply = limits_.max_reply_bytes;
  t.same_host_only = !limits_.redirects_to_other_hosts;
  char errbuf[CURL_ERROR_SIZE] = {0};
  CURL* e = h->easy;
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // Dropping a transfer whose host name is still being looked up would
  // otherwise wait for the resolver thread (up to the system's DNS time-out);
  // with this, the thread is detached and cleans up after itself.
  curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  // Google's APIs compress a reply only for a caller whose User-Agent also
  // says "gzip": without it a Doc's JSON comes in full, several times the
  // bytes of its text.
  std::string agent = "skrib/" + std::string(settings::kVersion) + " (gzip)";
  curl_easy_setopt(e, CURLOPT_USERAGENT, agent.c_str());
  if (limits_.timeout > std::chrono::milliseconds::zero()) {
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.timeout.count()));
  }
  if (limits_.connect_timeout > std::chrono::milliseconds::zero()) {
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connect_timeout.count()));
  }
  if (IsLoopbackURL(request.url)) curl_easy_setopt(e, CURLOPT_PROXY, "");

  if (request.method == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else {
    if (request.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.body || request.method == "POST" || request.method == "PATCH" || request.method == "PUT") {
      size_t size = request.body ? request.body->size() : 0;
      const char* data = request.body ? request.body->data() : "";
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, data);
    }
  }

  curl_slist* headers = nullptr;
  bool has_content_type = false;
  for (const auto& [name, value] : request.headers) {
    std::string line = name + ": " + value;
    headers = curl_slist_append(headers, line.c_str());
    if (strcasecmp(name.c_str(), "Content-Type") == 0) has_content_type = true;
  }
  // curl labels every POST body as a form unless told otherwise.
  if (!has_content_type) headers = curl_slist_append(headers, "Content-Type:");
  // No "Expect: 100-continue" round trip before large bodies.
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);

  CURLM* m = h->multi;
  t.multi = m;
  t.ctx = &ctx;
  std::optional<Error> read_failure;
  if (CURLMcode mc = curl_multi_add_handle(m, e); mc != CURLM_OK) {
    t.failure = Error(TransportPrefix(request) + curl_multi_strerror(mc));
  } else {
    {
      // curl_multi_wakeup is the one multi call that is safe from another
      // thread; it makes the poll return at once, also during a streamed
      // body's reads.
      Context::Registration wake = ctx.OnDone([m] { curl_multi_wakeup(m); });
      t.Run(static_cast<bool>(request.read_body));
      long status = 0;
      curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
      if (t.Streams(status) && !t.failure && !t.too_large && (!t.finished || t.result == CURLE_OK)) {
        BodyStream buffer(t);
        std::istream body(&buffer);
        if (auto read = request.read_body(body); !read) {
          read_failure = read.error();
        } else {
          t.Run(false);
        }
      }
    }
    curl_multi_remove_handle(m, e);
  }
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  t.response.status = static_cast<int>(status);
  curl_off_t connected_at = 0;  // 0 while the connection never stood
  curl_easy_getinfo(e, CURLINFO_CONNECT_TIME_T, &connected_at);
  curl_slist_free_all(headers);
  // The easy handle keeps pointers to this call's buffers until reset.
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, nullptr);
  // A transfer left while curl held bytes back is not trusted to a reset.
  if (!t.paused) Release(std::move(h));

  CURLcode result = t.result;
  if (t.failure) return Fail(*t.failure);
  if (!t.foreign_host.empty()) {
    return FailWrap(TransportPrefix(request) + "%w, " + t.foreign_host + "; not followed", ErrForeignRedirect);
  }
  if (result == CURLE_WRITE_ERROR && t.cut_short) result = CURLE_OK;
  if (result == CURLE_WRITE_ERROR && t.too_large) {
    return FailWrap(TransportPrefix(request) + "%w: more than " + std::to_string(limits_.max_reply_bytes) + " bytes",
                    ErrReplyTooLarge);
  }
  if (result == CURLE_OPERATION_TIMEDOUT) {
    auto limit = connected_at == 0 && limits_.connect_timeout > std::chrono::milliseconds::zero() ? limits_.connect_timeout
                                                                                               : limits_.timeout;
    if (limit > std::chrono::milliseconds::zero()) {
      return FailWrap(TransportPrefix(request) + "%w after " + FormatDuration(limit), ErrHTTPTimeout);
    }
  }
  if (result != CURLE_OK) {
    std::string cause = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(result));
    switch (result) {
      case CURLE_COULDNT_CONNECT:
      case CURLE_GOT_NOTHING:
      case CURLE_SEND_ERROR:
      case CURLE_RECV_ERROR:
      case CURLE_PARTIAL_FILE:
        return Fail(Error::Wrap(TransportPrefix(request) + cause, ErrConnectionLost));
      default:
        return Fail(TransportPrefix(request) + cause);
    }
  }
  if (read_failure) return Fail(*read_failure);
  return std::move(t.response);
}

std::string HttpResponse::Header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (n.size() == name.size() && strncasecmp(n.c_str(), name.data(), n.size()) == 0) return v;
  }
  return "";
}

HttpClient& DefaultHttpClient() {
  static HttpClient* client = new HttpClient();
  return *client;
}

}  // namespace skrib::platform
