#include "auth/loopback.h"

#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "auth/growing_pool.h"
#include "base/random.h"
#include "platform/http.h"

namespace skrib::auth::detail {

Result<std::string> SecretRoute(std::string_view leaf) {
  auto secret = RandomHex(16);
  if (!secret) return FailWrap("callback path: %w", secret.error());
  return "/" + *secret + "/" + std::string(leaf);
}

std::string QueryValue(std::string_view target, std::string_view key) {
  size_t q = target.find('?');
  if (q == std::string_view::npos) return "";
  std::string_view query = target.substr(q + 1);
  if (size_t hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // A ";" in a pair makes it malformed, as for most URL parsers today.
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    size_t eq = pair.find('=');
    auto name = platform::QueryUnescape(pair.substr(0, eq));
    auto value = platform::QueryUnescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (!name || !value) continue;
    if (*name == key) return *value;
  }
  return "";
}

namespace {
// Enough for a browser's few connections and a crowd of idle ones; past
// it, a connection waits at most about the keep-alive time-out.
constexpr size_t kMaxConnections = 128;
}  // namespace

struct LoopbackServer::Impl {
  httplib::Server server;
  std::thread thread;
  std::atomic<bool> finished{false};
  int port = -1;
  std::string host;  // "127.0.0.1:<port>", the only Host header accepted
};

LoopbackServer::LoopbackServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<std::unique_ptr<LoopbackServer>> LoopbackServer::Start(std::string route, Handler handler) {
  auto impl = std::make_unique<Impl>();
  Impl* s = impl.get();
  // One request per connection, and a short wait for an idle connection's
  // first request: shutting down waits for every open connection, and a
  // browser may open one speculatively and never use it.
  s->server.set_keep_alive_max_count(1);
  s->server.set_keep_alive_timeout(1);
  s->server.set_read_timeout(5, 0);
  // A connection to itself each, so idle ones hold nothing else up.
  s->server.new_task_queue = [] { return new GrowingPool(kMaxConnections); };
  s->server.set_pre_routing_handler([s](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Host") == s->host) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 403;
    res.set_content("forbidden", "text/plain; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
  });
  auto serve = [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    Reply reply = handler(req.target);
    res.status = reply.status;
    res.set_content(reply.body, reply.content_type.c_str());
  };
  s->server.Get(route, serve);
  s->server.Post(route, serve);
  s->server.Put(route, serve);
  s->server.Patch(route, serve);
  s->server.Delete(route, serve);
  s->server.Options(route, serve);

  errno = 0;
  s->port = s->server.bind_to_any_port("127.0.0.1");
  if (s->port < 0) {
    std::string cause = errno ? std::strerror(errno) : "cannot open a listener";
    return Fail("listen tcp 127.0.0.1:0: " + cause);
  }
  s->host = "127.0.0.1:" + std::to_string(s->port);
  s->thread = std::thread([s] {
    s->server.listen_after_bind();
    s->finished = true;
  });
  // stop() does nothing until the accept loop runs, so wait for it.
  while (!s->server.is_running() && !s->finished) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return std::unique_ptr<LoopbackServer>(new LoopbackServer(std::move(impl)));
}

LoopbackServer::~LoopbackServer() {
  impl_->server.stop();
  impl_->thread.join();
}

int LoopbackServer::port() const { return impl_->port; }

void OpenAndAnnounce(const std::string& pageURL, const Opener& opener, const PageNotices& notices) {
  std::string_view notice = notices.opened;
  if (opener.target<NoBrowser>()) {
    notice = notices.byHand;
  } else if (auto opened = opener ? opener(pageURL) : OpenBrowser(pageURL); !opened) {
    std::string why = "could not open a browser: " + opened.error().message() + "\n";
    std::fwrite(why.data(), 1, why.size(), stderr);
    notice = notices.byHand;
  }
  std::string line = std::string(notice) + pageURL + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

Reply DonePage(std::string_view heading) {
  Reply r;
  // The charset makes the check mark in the heading show as itself.
  r.content_type = "text/html; charset=utf-8";
  r.body = "<html><body style=\"font-family:sans-serif\"><h2>" + std::string(heading) +
           "</h2><p>You can close this tab and return to the terminal.</p></body></html>";
  return r;
}

}  // namespace skrib::auth::detail
