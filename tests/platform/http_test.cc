/*
 * Runs the HTTP client against real servers on the loopback interface and checks what was sent,
 * what came back and how a call failed. The usual path is to install a reply or handler on a
 * TestHTTPServer, build a request, pass it to Do, and examine either the response or the error's
 * kind and text. Tests that need a call stuck in flight park the handler on a Gate and open it
 * once the call has returned. RawServer produces broken replies byte by byte, and Streamed
 * supplies a body reader whose record is compared with what was served. Status texts and URL
 * escaping are checked without a server.
 */
#include "platform/http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "platform/process.h"
#include "testutil/http_server.h"
#include "testutil/temp_dir.h"

namespace skrib::platform {
namespace {

using namespace std::chrono_literals;
using testutil::TestHTTPServer;

// An absent body stays distinct from an empty string, because the optional is passed on as it is.
// Fields not set here keep their defaults; tests add headers, limits or a reader afterwards.
HttpRequest Req(std::string method, std::string url, std::optional<std::string> body = std::nullopt) {
  HttpRequest r;
  r.method = std::move(method);
  r.url = std::move(url);
  r.body = std::move(body);
  return r;
}

// Holds the server's handlers until released, so a call stays in flight.
class Gate {
 public:
  void Wait() {
    std::unique_lock lock(mu_);
    // The 10 s bound lets a handler go on by itself if a test never opens the gate. The predicate
    // covers wakeups without a cause, and also an Open that came before the Wait, which then
    // returns at once.
    cv_.wait_for(lock, 10s, [&] { return open_; });
  }
  void Open() {
    {
      std::lock_guard lock(mu_);
      open_ = true;
    }
    // Every waiting handler has to go on, not just one. Notifying after the inner block has
    // released the mutex spares them from waking only to block on it again.
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  // Guarded by mu_. It goes from false to true and is never reset, so a gate serves for one hold
  // and later waits pass straight through.
  bool open_ = false;
};

TEST(HttpClientTest, SendsMethodPathHeadersAndBody) {
  struct Case {
    const char* method;
    std::optional<std::string> body;
    std::string want_body;
  };
  const Case cases[] = {
      {"GET", std::nullopt, ""},
      {"POST", std::string(R"({"title":"x"})"), R"({"title":"x"})"},
      {"POST", std::nullopt, ""},
      {"PATCH", std::string(R"({"status":"synced"})"), R"({"status":"synced"})"},
  };
  TestHTTPServer server;
  server.Reply(200, "pong");
  HttpClient client;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    HttpRequest req;
    req.method = c.method;
    // The escaped slash and the query have to arrive as written. Decoding %2F on the way would
    // turn one path segment into two and ask for a different resource.
    req.url = server.base() + "/a/b%2Fc?x=1";
    req.headers = {{"Authorization", "Bearer tok"}, {"Content-Type", "application/json"}};
    req.body = c.body;
    auto res = client.Do(Context::Background(), req);
    ASSERT_TRUE(res.has_value()) << res.error().message();
    EXPECT_EQ(200, res->status);
    EXPECT_EQ("pong", res->body);
    // The server is shared by all the cases and keeps adding to its list, so the last entry is the
    // one this iteration sent.
    auto got = server.requests().back();
    EXPECT_EQ(c.method, got.method);
    EXPECT_EQ("/a/b%2Fc?x=1", got.target);
    EXPECT_EQ("Bearer tok", got.Header("Authorization"));
    EXPECT_EQ("application/json", got.Header("Content-Type"));
    // An Expect header would ask the server for an interim go-ahead before the body is sent, which
    // costs a wait when none comes.
    EXPECT_FALSE(got.HasHeader("Expect"));
    EXPECT_EQ(c.want_body, got.body);
    // Google's APIs compress only for a caller that asks in both headers.
    EXPECT_NE(std::string::npos, got.Header("Accept-Encoding").find("gzip"));
    EXPECT_NE(std::string::npos, got.Header("User-Agent").find("(gzip)"));
  }
}

TEST(HttpClientTest, AnyStatusIsAResponseWithItsStatusText) {
  struct Case {
    int status;
    std::string want;
  };
  const Case cases[] = {
      {201, "201 Created"},
      {204, "204 No Content"},
      {401, "401 Unauthorized"},
      {404, "404 Not Found"},
      {503, "503 Service Unavailable"},
  };
  TestHTTPServer server;
  HttpClient client;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // HTTP allows a 204 reply no body, so that case must not be given one.
    server.Reply(c.status, c.status == 204 ? "" : "body");
    auto res = client.Do(Context::Background(), Req("GET", server.base() + "/"));
    ASSERT_TRUE(res.has_value()) << res.error().message();
    EXPECT_EQ(c.status, res->status);
    EXPECT_EQ(c.want, res->StatusText());
    // Success covers 200 to 299 inclusive: 201 and 204 count, while 401, 404 and 503 are responses
    // without being successes.
    EXPECT_EQ(c.status >= 200 && c.status <= 299, res->Success());
  }
}

// An API's answer must come from the API: a redirect on the same host and
// port is followed, one to another host (or port) ends the call with an
// error naming it, before anything is sent there.
TEST(HttpClientTest, FollowsRedirectsOnlyOnItsOwnHost) {
  TestHTTPServer other;
  other.Reply(200, "foreign");
  TestHTTPServer server;
  server.Handle([&](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/same") return res.set_redirect("/landed");
    // This leads back to the same listener, reached as localhost instead of 127.0.0.1. It still
    // counts as foreign, so the host is judged by its name and not by where it resolves to.
    if (req.path == "/by-name") return res.set_redirect("http://localhost:" + std::to_string(server.port()) + "/landed");
    if (req.path == "/port") return res.set_redirect(other.base() + "/landed");
    res.set_content("here", "text/plain");
  });
  struct Case {
    std::string path;
    std::string want;  // the body, or the error's end
  };
  const Case cases[] = {
      {"/same", "here"},
      {"/by-name", "redirected to another host, localhost:" + std::to_string(server.port()) + "; not followed"},
      {"/port", "redirected to another host, 127.0.0.1:" + std::to_string(other.port()) + "; not followed"},
  };
  HttpClient client;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto res = client.Do(Context::Background(), Req("GET", server.base() + c.path));
    if (c.want == "here") {
      ASSERT_TRUE(res.has_value()) << res.error().message();
      EXPECT_EQ("here", res->body);
    } else {
      ASSERT_FALSE(res.has_value());
      EXPECT_TRUE(res.error().Is(ErrForeignRedirect));
      EXPECT_TRUE(res.error().message().ends_with(c.want)) << res.error().message();
    }
  }
  // This has to be checked before the download client runs, since that one does reach the second
  // server and would leave a request in the list.
  EXPECT_TRUE(other.requests().empty());
  // A client made for downloads at addresses an API handed out follows them.
  HttpClient downloads(HttpLimits{.redirects_to_other_hosts = true});
  auto res = downloads.Do(Context::Background(), Req("GET", server.base() + "/port"));
  ASSERT_TRUE(res.has_value()) << res.error().message();
  EXPECT_EQ("foreign", res->body);
}

// For a code with a standard phrase the server's own wording is ignored: 201 with "Made It" still
// reads "201 Created". An unlisted code takes the phrase it is given, as in "599 Odd", and without
// one is the bare number with no trailing space.
TEST(HttpStatusTest, StatusTextUsesTheStandardPhrase) {
  EXPECT_EQ("401 Unauthorized", StatusText(401));
  EXPECT_EQ("201 Created", StatusText(201, "Made It"));
  EXPECT_EQ("503 Service Unavailable", StatusText(503));
  EXPECT_EQ("599 Odd", StatusText(599, "Odd"));
  EXPECT_EQ("599", StatusText(599));
  EXPECT_EQ("", ReasonPhrase(299));
}

TEST(HttpClientTest, ErrorBodyLimitKeepsOnlyThatManyBytes) {
  TestHTTPServer server;
  HttpClient client;
  const std::string big(10000, 'e');
  HttpRequest req = Req("GET", server.base() + "/");
  req.error_body_limit = 4096;

  server.Reply(500, big, "text/plain");
  auto res = client.Do(Context::Background(), req);
  ASSERT_TRUE(res.has_value()) << res.error().message();
  EXPECT_EQ(500, res->status);
  // Cutting is not a failure: the first 4096 of the 10000 bytes are kept and the call still
  // returns a response.
  EXPECT_EQ(std::string(4096, 'e'), res->body);

  // A success reply is never cut, however large.
  const std::string doc(3 << 20, 'd');
  server.Reply(200, doc, "text/plain");
  // The request is the same object, so its limit of 4096 is still set when the 3145728 bytes of
  // the success reply arrive. What decides is the status, not the size.
  res = client.Do(Context::Background(), req);
  ASSERT_TRUE(res.has_value()) << res.error().message();
  EXPECT_EQ(doc.size(), res->body.size());
  EXPECT_EQ(doc, res->body);

  // An error reply shorter than the limit is kept whole.
  server.Reply(400, "short", "text/plain");
  res = client.Do(Context::Background(), req);
  ASSERT_TRUE(res.has_value()) << res.error().message();
  EXPECT_EQ("short", res->body);
}

TEST(HttpClientTest, ReplySizeCapIsAnErrorNotAnAllocation) {
  TestHTTPServer server;
  HttpClient client(HttpLimits{.max_reply_bytes = 1000});
  struct Case {
    const char* name;
    size_t size;
    bool chunked;  // no Content-Length: the cap is met while reading
    bool fits;
  };
  // The cap is inclusive, so 1000 bytes pass and 1001 fail. The streamed rows show that a missing
  // length neither lets 5242880 bytes through nor gets a small reply refused.
  const Case cases[] = {
      {"at the cap", 1000, false, true},
      {"one byte over, announced", 1001, false, false},
      {"far over, streamed", 5 << 20, true, false},
      {"under, streamed", 10, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body(c.size, 'x');
    server.Handle([&](const httplib::Request&, httplib::Response& res) {
      if (!c.chunked) return res.set_content(body, "text/plain");
      res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
        for (size_t at = 0; at < body.size(); at += 4096) {
          if (!sink.write(body.data() + at, std::min<size_t>(4096, body.size() - at))) return false;
        }
        sink.done();
        return true;
      });
    });
    auto res = client.Do(Context::Background(), Req("GET", server.base() + "/big"));
    if (c.fits) {
      ASSERT_TRUE(res.has_value()) << res.error().message();
      EXPECT_EQ(body, res->body);
    } else {
      ASSERT_FALSE(res.has_value());
      EXPECT_TRUE(res.error().Is(ErrReplyTooLarge));
      // The message gives the cap and not the reply's size, which is unknown when a streamed body
      // passes the cap. Both failing rows therefore share one text.
      EXPECT_EQ("Get \"" + server.base() + "/big\": reply too large: more than 1000 bytes", res.error().message());
    }
  }
}

TEST(HttpClientTest, KeepsTheReplysHeaders) {
  TestHTTPServer server;
  server.Handle([](const httplib::Request&, httplib::Response& res) {
    // An error status on purpose: Retry-After is typically read from just such a reply, so headers
    // must survive there too.
    res.status = 429;
    res.set_header("Retry-After", "17");
  });
  auto res = HttpClient().Do(Context::Background(), Req("GET", server.base() + "/"));
  ASSERT_TRUE(res.has_value()) << res.error().message();
  EXPECT_EQ("17", res->Header("Retry-After"));
  // HTTP header names ignore case, and so must the lookup. A header that was not sent gives an
  // empty string, not an error.
  EXPECT_EQ("17", res->Header("retry-after"));
  EXPECT_EQ("", res->Header("X-Absent"));
}

// A server for one connection that the test writes byte for byte: `serve`
// gets the accepted socket after the request has been read.
class RawServer {
 public:
  // Binding, listening and storing the address all happen before the thread starts, so url() is
  // ready once the constructor returns. A client may connect before accept is reached, because the
  // kernel queues the connection.
  explicit RawServer(std::function<void(int conn)> serve) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener_, 4) != 0) {
      ADD_FAILURE() << "cannot listen";
    }
    // The address was zero-filled, so port 0 was asked for and the kernel picked a free one.
    // getsockname reveals which, and ntohs puts it into host byte order for the URL.
    socklen_t len = sizeof addr;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    url_ = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
    thread_ = std::thread([this, serve = std::move(serve)] {
      int conn = accept(listener_, nullptr, nullptr);
      // Taking the request out of the socket matters even though its text is ignored: closing a
      // connection with unread input can reset it and lose reply bytes still on their way.
      char buf[1024];
      (void)read(conn, buf, sizeof buf);
      // The callback only borrows the descriptor. Its return is what drops the connection, as the
      // close follows at once.
      serve(conn);
      close(conn);
    });
  }
  // The thread sits in accept until a client connects, so each instance needs one connection or
  // the join waits without end. The listener is closed after the join because the thread uses it
  // until then.
  ~RawServer() {
    thread_.join();
    close(listener_);
  }
  const std::string& url() const { return url_; }

 private:
  int listener_ = -1;
  std::string url_;
  std::thread thread_;
};

// A server that takes the connection and closes it without a word.
TEST(HttpClientTest, ADroppedConnectionIsWorthAnotherTry) {
  RawServer dropper([](int) {});
  auto res = HttpClient().Do(Context::Background(), Req("GET", dropper.url()));
  ASSERT_FALSE(res.has_value());
  EXPECT_TRUE(res.error().Is(ErrConnectionLost)) << res.error().message();
  // Only the start is compared, since what follows the method and URL is the transport's own
  // wording.
  EXPECT_TRUE(res.error().message().starts_with("Get \"" + dropper.url() + "\": ")) << res.error().message();
}

TEST(HttpClientTest, CancelEndsACallTheServerHoldsOpen) {
  TestHTTPServer server;
  Gate gate;
  server.Handle([&](const httplib::Request&, httplib::Response& res) {
    gate.Wait();
    res.set_content("late", "text/plain");
  });
  HttpClient client;
  auto [ctx, cancel] = WithCancel(Context::Background());
  // The init capture gives the thread its own copy of the context. It also avoids capturing a
  // structured binding directly, which the language permits only since C++20.
  auto call = std::async(std::launch::async, [&, ctx = ctx] {
    return client.Do(ctx, Req("GET", server.base() + "/slow"));
  });
  // The cancel has to hit a call already in flight. Without this wait it could come before
  // anything was sent, which is the case EndedContextSendsNothing covers.
  ASSERT_TRUE(server.WaitForRequests(1, 5s));
  auto start = std::chrono::steady_clock::now();
  cancel();
  // The gate is still shut here, so the call can return only because of the cancel. Opening it
  // earlier would let the "late" reply win the race.
  auto res = call.get();
  auto took = std::chrono::steady_clock::now() - start;
  gate.Open();
  ASSERT_FALSE(res.has_value());
  EXPECT_TRUE(res.error().Is(ErrCanceled));
  EXPECT_EQ("Get \"" + server.base() + "/slow\": context canceled", res.error().message());
  EXPECT_LT(took, 2s);
}

TEST(HttpClientTest, ContextDeadlineEndsTheCall) {
  TestHTTPServer server;
  Gate gate;
  server.Handle([&](const httplib::Request&, httplib::Response&) { gate.Wait(); });
  HttpClient client;
  auto [ctx, cancel] = WithTimeout(Context::Background(), 100ms);
  auto res = client.Do(ctx, Req("POST", server.base() + "/x", "{}"));
  gate.Open();
  cancel();
  ASSERT_FALSE(res.has_value());
  EXPECT_TRUE(res.error().Is(ErrDeadlineExceeded));
  // The error text writes the method with just its first letter as a capital: POST reads Post, GET
  // reads Get and PATCH reads Patch.
  EXPECT_EQ("Post \"" + server.base() + "/x\": context deadline exceeded", res.error().message());
}

TEST(HttpClientTest, ClientTimeOutIsItsOwnError) {
  TestHTTPServer server;
  Gate gate;
  server.Handle([&](const httplib::Request&, httplib::Response&) { gate.Wait(); });
  // The limit belongs to the client this time and the context sets no deadline, so the 200 ms are
  // the only thing that can end the call before the gate's 10 s.
  HttpClient client(200ms);
  auto res = client.Do(Context::Background(), Req("GET", server.base() + "/x"));
  gate.Open();
  ASSERT_FALSE(res.has_value());
  EXPECT_TRUE(res.error().Is(ErrHTTPTimeout));
  // The two kinds must not overlap, or a caller could not tell its own deadline from the client's
  // limit.
  EXPECT_FALSE(res.error().Is(ErrDeadlineExceeded));
  EXPECT_EQ("Get \"" + server.base() + "/x\": request timed out after 200ms", res.error().message());
}

TEST(HttpClientTest, EndedContextSendsNothing) {
  TestHTTPServer server;
  HttpClient client;
  auto [ctx, cancel] = WithCancel(Context::Background());
  // Canceled before Do is called, so the context has to be looked at before a request goes out;
  // the server's empty list proves it.
  cancel();
  auto res = client.Do(ctx, Req("GET", server.base() + "/"));
  ASSERT_FALSE(res.has_value());
  EXPECT_TRUE(res.error().Is(ErrCanceled));
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClientTest, RefusedConnectionIsATransportError) {
  int port;
  {
    TestHTTPServer closed;  // a port that was just free and is free again
    // The number is copied out before the block ends. Destroying the server then frees the port,
    // so a connection to it finds no listener.
    port = closed.port();
  }
  HttpClient client;
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  auto res = client.Do(Context::Background(), Req("PATCH", url));
  ASSERT_FALSE(res.has_value());
  EXPECT_TRUE(res.error().message().starts_with("Patch \"" + url + "\": ")) << res.error().message();
  EXPECT_FALSE(res.error().Is(ErrCanceled));
  // A refused connection and one dropped before the reply share this kind, so callers can handle
  // both in one branch.
  EXPECT_TRUE(res.error().Is(ErrConnectionLost));
}

TEST(HttpClientTest, OneClientServesManyThreads) {
  TestHTTPServer server;
  server.Handle([](const httplib::Request& req, httplib::Response& res) { res.set_content(req.body, "text/plain"); });
  HttpClient client;
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      for (int j = 0; j < 10; ++j) {
        std::string body = std::to_string(i) + ":" + std::to_string(j);
        auto res = client.Do(Context::Background(), Req("POST", server.base() + "/", body));
        // Each body is unique, for example "3:4" for the fifth call of thread 3, so a reply handed
        // to the wrong thread fails the comparison. With 8 threads of 10 calls, one mix-up or
        // error leaves the count below 80.
        if (res && res->body == body) ++good;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(80, good.load());
}

// A server whose certificate no authority signed must be refused: peer
// verification is never off.
TEST(HttpClientTest, RefusesAnUntrustedCertificate) {
  testutil::TempDir dir;
  std::string cert = dir.path() + "/cert.pem", key = dir.path() + "/key.pem";
  auto made = RunProcess({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                          "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert});
  if (!made || made->exit_status != 0) GTEST_SKIP() << "openssl cannot make a test certificate here";
  httplib::SSLServer server(cert.c_str(), key.c_str());
  ASSERT_TRUE(server.is_valid());
  server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
  int port = server.bind_to_any_port("127.0.0.1");
  // listen_after_bind blocks until stop, hence a thread of its own. The loop below waits for it to
  // run, so that the failure comes from the certificate and not from a server that is not up yet.
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(1ms);

  HttpClient client;
  std::string url = "https://127.0.0.1:" + std::to_string(port) + "/";
  auto res = client.Do(Context::Background(), Req("GET", url));
  // Stop and join come before the assertions, because returning early with a joinable thread would
  // terminate the whole test program.
  server.stop();
  serving.join();
  // The status is read only if the assertion fails, which is exactly when there is a response to
  // read it from.
  ASSERT_FALSE(res.has_value()) << "got status " << res->status;
  EXPECT_TRUE(res.error().message().starts_with("Get \"" + url + "\": ")) << res.error().message();
}

// A request whose successful body goes to a reader that keeps what it
// reads, `piece` bytes at a time.
struct Streamed {
  // Holds the bytes of the latest run only, since the reader clears it whenever it starts.
  std::string got;
  int calls = 0;  // sends that reached the reader
  std::function<void()> after_first_piece;
  // If this holds an error, the reader returns it after its first piece, and that piece is already
  // in got. The default lets it read to the end.
  Result<void> fail_with = Ok();

  // The request's reader keeps a pointer to this object, which must therefore stay in place until
  // the call has returned.
  HttpRequest Request(const std::string& url, size_t piece = 1000) {
    HttpRequest req = Req("GET", url);
    req.error_body_limit = 4096;
    req.read_body = [this, piece](std::istream& in) -> Result<void> {
      ++calls;
      got.clear();
      std::string buf(piece, '\0');
      // A short last read sets the stream's fail state although it delivered bytes, so gcount
      // decides whether a piece remains. Reading 5000 bytes by 13 gives 384 full pieces, then one
      // of 8; the next read yields 0 and ends the loop.
      while (in.read(buf.data(), std::streamsize(piece)) || in.gcount() > 0) {
        got.append(buf.data(), size_t(in.gcount()));
        // The exchange empties the hook before running it, so it fires once however many pieces
        // follow.
        if (after_first_piece) std::exchange(after_first_piece, nullptr)();
        if (!fail_with) return fail_with;
      }
      return Ok();
    };
    return req;
  }
};

// Makes text in which lost or swapped pieces show up. Steps of 7 visit all 26 letters, and i / 26
// shifts each row by one: index 0 gives a, 1 gives h, and 26 gives b instead of another a. The
// text repeats only after 676 bytes.
std::string Pattern(size_t size) {
  std::string s(size, ' ');
  for (size_t i = 0; i < size; ++i) s[i] = char('a' + (i * 7 + i / 26) % 26);
  return s;
}

// Sends `body` in pieces of `piece` bytes without a Content-Length. The
// provider keeps its own copy: the server may still be writing after a
// client that gave up has returned and the test's text is gone.
void ServeInPieces(httplib::Response& res, const std::string& body, size_t piece, const char* type) {
  res.set_chunked_content_provider(type, [body, piece](size_t, httplib::DataSink& sink) {
    for (size_t at = 0; at < body.size(); at += piece) {
      // The minimum sizes the last piece: 5000 bytes by 7 are 714 full pieces and one of 2. A
      // failed write means the client has gone, so the provider gives up.
      if (!sink.write(body.data() + at, std::min(piece, body.size() - at))) return false;
    }
    // Marks the regular end of the chunked body. For an empty body the loop is skipped and this
    // alone completes the reply.
    sink.done();
    return true;
  });
}

// Sends `head`, then holds the rest of the body until `gate` opens, and
// breaks the connection off.
void ServeHeadThenHold(TestHTTPServer& server, const std::string& head, Gate& gate) {
  server.Handle([&head, &gate](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [&head, &gate](size_t, httplib::DataSink& sink) {
      sink.write(head.data(), head.size());
      gate.Wait();
      // Ending without done leaves out the closing chunk, so the client cannot take the head for a
      // complete body.
      return false;
    });
  });
}

TEST(HttpStreamTest, TheReaderGetsTheWholeBodyWhateverItsPieces) {
  struct Case {
    const char* name;
    size_t size, piece, read;
    const char* type;  // JSON is sent compressed, octet streams as they are
  };
  // The server's piece and the reader's size differ in every row, in both directions, so the
  // reader cannot depend on how the bytes were sent.
  const Case cases[] = {
      {"a byte at a time", 300, 1, 7, "application/octet-stream"},
      {"odd pieces, odd reads", 5000, 7, 13, "application/octet-stream"},
      {"far more than one buffer", 3 << 20, 65536, 4096, "application/octet-stream"},
      {"compressed", 3 << 20, 16384, 100000, "application/json"},
      {"empty", 0, 1, 10, "application/octet-stream"},
  };
  TestHTTPServer server;
  // Streamed bodies count against the cap as well, so it is set at 4 MiB to leave room for the 3
  // MiB rows.
  HttpClient client(HttpLimits{.max_reply_bytes = 4 << 20});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body = Pattern(c.size);
    server.Handle([&](const httplib::Request&, httplib::Response& res) { ServeInPieces(res, body, c.piece, c.type); });
    Streamed s;
    auto res = client.Do(Context::Background(), s.Request(server.base() + "/", c.read));
    ASSERT_TRUE(res.has_value()) << res.error().message();
    EXPECT_EQ(200, res->status);
    EXPECT_EQ("", res->body);
    EXPECT_EQ(1, s.calls);
    // Confirms that the compressed row really was compressed and the others were not. As got is
    // compared with the plain text, decoding has to happen before the reader.
    EXPECT_EQ(std::string_view(c.type) == "application/json", !res->Header("Content-Encoding").empty());
    // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of 3 MiB; the sizes are
    // shown instead.
    EXPECT_TRUE(s.got == body) << s.got.size() << " bytes of " << body.size();
  }
}

// The reader has the first part while the server still holds the rest back:
// nothing waits for the whole body.
TEST(HttpStreamTest, TheReaderReadsWhileTheBodyArrives) {
  TestHTTPServer server;
  Gate first_read;
  const std::string head(1000, 'h'), tail(1000, 't');
  server.Handle([&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [&](size_t, httplib::DataSink& sink) {
      sink.write(head.data(), head.size());
      first_read.Wait();
      sink.write(tail.data(), tail.size());
      sink.done();
      return true;
    });
  });
  Streamed s;
  bool read_first_alone = false;
  // The read size equals the head's 1000 bytes, so the first piece should be the head alone. This
  // hook opens the gate that the tail waits for; a client that collected the whole body first
  // would get here only after the gate timed out.
  s.after_first_piece = [&] {
    read_first_alone = s.got == head;
    first_read.Open();
  };
  auto start = std::chrono::steady_clock::now();
  auto res = HttpClient().Do(Context::Background(), s.Request(server.base() + "/", head.size()));
  ASSERT_TRUE(res.has_value()) << res.error().message();
  EXPECT_TRUE(read_first_alone);
  EXPECT_EQ(head + tail, s.got);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);  // the gate's own time-out is 10 s
}

// However the transfer ends early, the reader sees the stream end, and the
// call fails with the transfer's cause, not the reader's.
TEST(HttpStreamTest, ABodyCutShortOrTooLargeFailsWithItsCause) {
  Streamed s;
  RawServer cut([](int conn) {
    // Announces 1000 bytes and sends 300, so the close that follows is a cut and not a regular
    // end.
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nContent-Type: text/plain\r\n\r\n" +
                        std::string(300, 'x');
    (void)write(conn, reply.data(), reply.size());
    // The reader is into the body when the connection drops.
    std::this_thread::sleep_for(200ms);
  });
  auto req = s.Request(cut.url(), 64);
  auto reader = req.read_body;
  // Reads everything that comes and then fails by itself, as a parser would on truncated input.
  // The lost connection is the real cause and must win over this error.
  req.read_body = [&](std::istream& in) -> Result<void> {
    if (auto r = reader(in); !r) return r;
    return Fail("the reader's own complaint: unexpected end");
  };
  auto res = HttpClient().Do(Context::Background(), req);
  ASSERT_FALSE(res.has_value());
  EXPECT_TRUE(res.error().Is(ErrConnectionLost)) << res.error().message();
  EXPECT_EQ(std::string(300, 'x'), s.got);

  TestHTTPServer server;
  HttpClient capped(HttpLimits{.max_reply_bytes = 1000});
  struct Case {
    const char* name;
    bool announced;  // with a Content-Length over the cap: nothing is read
    size_t most_read;  // whether the reader starts depends on how the bytes come in
  };
  // Without a length, up to 1000 of the 5000 bytes may reach the reader before the cap is passed.
  // An announced 5000 is over the cap from the start, so no byte may.
  const Case cases[] = {{"counted on the stream", false, 1000}, {"announced", true, 0}};
  const std::string big = Pattern(5000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.Handle([&](const httplib::Request&, httplib::Response& res) {
      if (c.announced) return res.set_content(big, "application/octet-stream");
      ServeInPieces(res, big, 100, "application/octet-stream");
    });
    Streamed t;
    auto over = capped.Do(Context::Background(), t.Request(server.base() + "/big", 10));
    ASSERT_FALSE(over.has_value());
    EXPECT_TRUE(over.error().Is(ErrReplyTooLarge)) << over.error().message();
    EXPECT_LE(t.got.size(), c.most_read);
    // Whatever did reach the reader has to be a true beginning of the body, even though the call
    // failed.
    EXPECT_EQ(big.substr(0, t.got.size()), t.got);
  }
}

TEST(HttpStreamTest, CancelAndDeadlineEndTheCallMidBody) {
  struct Case {
    const char* name;
    bool cancel;  // else a deadline 300 ms away
    const Error& want;
  };
  const Case cases[] = {{"cancel", true, ErrCanceled}, {"deadline", false, ErrDeadlineExceeded}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestHTTPServer server;
    Gate gate;
    const std::string head(500, 'h');
    ServeHeadThenHold(server, head, gate);
    auto [ctx, cancel] = c.cancel ? WithCancel(Context::Background()) : WithTimeout(Context::Background(), 300ms);
    Streamed s;
    // Declared outside the hook so that it outlives the reader and can be joined after the call.
    std::thread canceller;
    // Canceled from another thread while the reader waits for more.
    if (c.cancel) {
      s.after_first_piece = [&, cancel = cancel] {
        // The cancel needs its own thread because the hook runs inside the reader. Returning at
        // once lets the reader go back to waiting, and the 100 ms give it time to get there.
        canceller = std::thread([cancel] {
          std::this_thread::sleep_for(100ms);
          cancel();
        });
      };
    }
    auto start = std::chrono::steady_clock::now();
    auto res = HttpClient().Do(ctx, s.Request(server.base() + "/slow", head.size()));
    auto took = std::chrono::steady_clock::now() - start;
    gate.Open();
    // In the deadline row, or if no piece ever arrived, no thread was started, and joining an
    // empty one would throw.
    if (canceller.joinable()) canceller.join();
    cancel();
    ASSERT_FALSE(res.has_value());
    EXPECT_TRUE(res.error().Is(c.want)) << res.error().message();
    EXPECT_EQ(head, s.got);
    // The gate holds the server for up to 10 s, so a call that ends within 3 s was ended by its
    // context.
    EXPECT_LT(took, 3s);
  }
}

TEST(HttpStreamTest, ErrorRepliesAndReaderFailures) {
  TestHTTPServer server;
  HttpClient client;

  // An error reply is kept, up to its limit, and never reaches the reader.
  server.Reply(503, std::string(10000, 'e'), "text/plain");
  Streamed s;
  auto res = client.Do(Context::Background(), s.Request(server.base() + "/"));
  ASSERT_TRUE(res.has_value()) << res.error().message();
  EXPECT_EQ(503, res->status);
  EXPECT_EQ(std::string(4096, 'e'), res->body);
  EXPECT_EQ(0, s.calls);

  // A reader that gives up ends the call at once with its error, though
  // the server has more to send.
  Gate gate;
  const std::string head(500, 'h');
  ServeHeadThenHold(server, head, gate);
  const Error refused("not a document");
  // The reader now takes one piece of 100 out of the 500 bytes and returns this error, which is
  // why got ends up with 100 bytes and the call returns while the gate is still shut.
  s.fail_with = Fail(refused);
  auto start = std::chrono::steady_clock::now();
  res = client.Do(Context::Background(), s.Request(server.base() + "/", 100));
  auto took = std::chrono::steady_clock::now() - start;
  gate.Open();
  ASSERT_FALSE(res.has_value());
  EXPECT_TRUE(res.error().Is(refused)) << res.error().message();
  EXPECT_EQ(std::string(100, 'h'), s.got);
  EXPECT_LT(took, 5s);

  // The client is still good for the next call.
  server.Reply(200, "fine", "text/plain");
  Streamed t;
  res = client.Do(Context::Background(), t.Request(server.base() + "/"));
  ASSERT_TRUE(res.has_value()) << res.error().message();
  EXPECT_EQ("fine", t.got);
}

TEST(HttpEscapeTest, Escapes) {
  struct Case {
    std::string in, path, query;
  };
  // A space becomes %20 in a path but + in a query, so a literal + has to be %2B there while a
  // path keeps it. A slash is escaped in both, as the path form covers a single segment. Escaping
  // works on bytes: é is two in UTF-8 and gives %C3%A9.
  const Case cases[] = {
      {"1AbC_-x.~", "1AbC_-x.~", "1AbC_-x.~"},
      {"a b", "a%20b", "a+b"},
      {"http://127.0.0.1:4242/cb", "http:%2F%2F127.0.0.1:4242%2Fcb", "http%3A%2F%2F127.0.0.1%3A4242%2Fcb"},
      {"a/b?c;d,e", "a%2Fb%3Fc%3Bd%2Ce", "a%2Fb%3Fc%3Bd%2Ce"},
      {"$&+=@", "$&+=@", "%24%26%2B%3D%40"},
      {"é%", "%C3%A9%25", "%C3%A9%25"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.path, PathEscape(c.in));
    EXPECT_EQ(c.query, QueryEscape(c.in));
    EXPECT_EQ(c.in, QueryUnescape(c.query));
  }
  // A percent sign needs two hex digits after it. One digit or non-hex letters make the whole text
  // invalid, and no partial result is returned.
  EXPECT_EQ(std::nullopt, QueryUnescape("%4"));
  EXPECT_EQ(std::nullopt, QueryUnescape("%zz"));
  EXPECT_EQ("https://x", TrimTrailingSlashes("https://x///"));
  // All trailing slashes go, not just one, so a lone slash leaves nothing.
  EXPECT_EQ("", TrimTrailingSlashes("/"));
}

}  // namespace
}  // namespace skrib::platform
