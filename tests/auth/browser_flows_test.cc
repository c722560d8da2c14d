#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <future>
#include <set>
#include <thread>

#include "auth/auth.h"
#include "auth/loopback.h"

namespace skrib::auth {
namespace {

using namespace std::chrono_literals;

// What the browser got back from a loopback callback.
struct Visit {
  int status = 0;
  std::string body;
  std::string content_type;
};

// Plays the backend's part: takes the page URL the flow opened, and sends
// the "browser" to the callback URL carried in its "cb" parameter with
// `query` appended (or to another path on the same server).
class FakeBrowser {
 public:
  std::string page_url;
  std::string callback;  // "http://127.0.0.1:<port>/<secret>/cb"

  Visit Go(const std::string& path_and_query, httplib::Headers headers = {}) {
    size_t path_at = callback.find('/', std::string("http://").size());
    httplib::Client client(callback.substr(0, path_at));
    client.set_url_encode(false);  // send the query exactly as a browser would
    auto res = client.Get(path_and_query.c_str(), headers);
    if (!res) return Visit{};
    return Visit{res->status, res->body, res->get_header_value("Content-Type")};
  }
  std::string Path() const { return callback.substr(callback.find('/', std::string("http://").size())); }
  int Port() const {
    size_t colon = callback.rfind(':');
    return std::stoi(callback.substr(colon + 1));
  }

  // An opener that records the page and then runs `then`.
  Opener Open(std::function<void(FakeBrowser&)> then = {}) {
    return [this, then](const std::string& url) -> Result<void> {
      page_url = url;
      callback = detail::QueryValue(url, "cb");
      if (then) then(*this);
      return Ok();
    };
  }
};

class BrowserWaitGuard {
 public:
  explicit BrowserWaitGuard(std::chrono::milliseconds wait) : saved_(BrowserWait()) { SetBrowserWait(wait); }
  ~BrowserWaitGuard() { SetBrowserWait(saved_); }

 private:
  std::chrono::milliseconds saved_;
};

// The callback URL as the page URL carries it: escaped whole.
std::string Escaped(const std::string& callback) {
  std::string out;
  for (char c : callback) out += c == ':' ? "%3A" : c == '/' ? "%2F" : std::string(1, c);
  return out;
}

bool PortAcceptsConnections(int port) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(1s);
  return static_cast<bool>(client.Get("/"));
}

const char kConnectedPage[] =
    "<html><body style=\"font-family:sans-serif\"><h2>skrib: connected \u2713</h2>"
    "<p>You can close this tab and return to the terminal.</p></body></html>";

TEST(LoginTest, TokenFromTheCallback) {
  FakeBrowser browser;
  Visit visit;
  testing::internal::CaptureStdout();
  auto token = Login(Context::Background(), "https://api.example//", "dev-1", "Ana's Mac",
                     browser.Open([&](FakeBrowser& b) { visit = b.Go(b.Path() + "?token=tok%2B1&token=second"); }));
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(token.has_value()) << token.error().message();
  EXPECT_EQ("tok+1", *token);

  EXPECT_EQ(200, visit.status);
  EXPECT_EQ(kConnectedPage, visit.body);
  EXPECT_TRUE(visit.content_type.starts_with("text/html"));

  EXPECT_THAT(browser.callback, ::testing::MatchesRegex("http://127\\.0\\.0\\.1:[0-9]+/[0-9a-f]{32}/cb"));
  EXPECT_EQ("https://api.example/cli/start?cb=" + Escaped(browser.callback) + "&did=dev-1&label=Ana%27s+Mac",
            browser.page_url);
  EXPECT_EQ("Opened your browser to sign in. If it didn't open, visit:\n  " + browser.page_url + "\n", out);
  EXPECT_FALSE(PortAcceptsConnections(browser.Port()));
}

TEST(LoginTest, SignInURLLeavesOutEmptyDeviceAndLabel) {
  FakeBrowser browser;
  testing::internal::CaptureStdout();
  auto token = Login(Context::Background(), "http://b", "", "",
                     browser.Open([](FakeBrowser& b) { b.Go(b.Path() + "?token=t"); }));
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(token.has_value()) << token.error().message();
  EXPECT_EQ("http://b/cli/start?cb=" + Escaped(browser.callback), browser.page_url);
  EXPECT_EQ(1, std::count(browser.page_url.begin(), browser.page_url.end(), '?'));
}

TEST(LoginTest, CallbackWithoutTokenFails) {
  for (const char* query : {"", "?token=", "?other=1"}) {
    SCOPED_TRACE(query);
    FakeBrowser browser;
    Visit visit;
    testing::internal::CaptureStdout();
    auto token = Login(Context::Background(), "http://b", "d", "l",
                       browser.Open([&](FakeBrowser& b) { visit = b.Go(b.Path() + query); }));
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(token.has_value());
    EXPECT_EQ("callback missing token", token.error().message());
    EXPECT_EQ(400, visit.status);
    EXPECT_EQ("missing token\n", visit.body);
  }
}

// A browser that cannot be opened leaves the address to be opened by hand,
// and the sign-in waits for it as with --no-browser; here the "user" opens
// it while the opener fails.
TEST(LoginTest, AnOpenerThatFailsLeavesTheAddressToOpenByHand) {
  FakeBrowser browser;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  auto token = Login(Context::Background(), "http://b", "d", "l", [&](const std::string& url) -> Result<void> {
    EXPECT_TRUE(browser.Open([](FakeBrowser& b) { b.Go(b.Path() + "?token=t"); })(url).has_value());
    return Fail(Error("no browser here"));
  });
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ("could not open a browser: no browser here\n", testing::internal::GetCapturedStderr());
  ASSERT_TRUE(token.has_value()) << token.error().message();
  EXPECT_EQ("t", *token);
  EXPECT_EQ("To sign in, open this address in a browser on this computer:\n  " + browser.page_url + "\n", out);
}

// Requests that are not the callback are answered and do not end the wait.
TEST(LoginTest, ForeignHostAndOtherPathsDoNotEndTheWait) {
  FakeBrowser browser;
  Visit other_path, rebound, good;
  testing::internal::CaptureStdout();
  auto token = Login(Context::Background(), "http://b", "d", "l", browser.Open([&](FakeBrowser& b) {
    other_path = b.Go("/favicon.ico?token=x");
    std::string port = std::to_string(b.Port());
    rebound = b.Go(b.Path() + "?token=stolen", {{"Host", "evil.example:" + port}});
    good = b.Go(b.Path() + "?token=real");
  }));
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(token.has_value()) << token.error().message();
  EXPECT_EQ("real", *token);
  EXPECT_EQ(404, other_path.status);
  EXPECT_EQ(403, rebound.status);
  EXPECT_EQ(200, good.status);
}

// Any local program can find the port; only the page we sent the browser to
// knows the path. Every guess gets 404, plants nothing and leaves the flow
// waiting for the real callback.
std::vector<std::string> Guesses(const FakeBrowser& b, const std::string& leaf) {
  std::string secret = b.Path().substr(1, 32);
  std::string other = secret;
  other[0] = other[0] == '0' ? '1' : '0';
  std::string upper = secret;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return {"/" + leaf,
          "/" + other + "/" + leaf,
          "/" + secret,
          "/" + secret + "/" + leaf + "/x",
          "/x/" + secret + "/" + leaf,
          "/" + secret.substr(0, 31) + "/" + leaf,
          "/" + upper + "/" + leaf,
          "/" + secret + "/" + (leaf == "cb" ? "picked" : "cb")};
}

TEST(LoginTest, OnlyTheSecretPathIsTheCallback) {
  FakeBrowser browser;
  std::vector<Visit> guessed;
  Visit good;
  testing::internal::CaptureStdout();
  auto token = Login(Context::Background(), "http://b", "d", "l", browser.Open([&](FakeBrowser& b) {
    for (const std::string& path : Guesses(b, "cb")) guessed.push_back(b.Go(path + "?token=planted"));
    good = b.Go(b.Path() + "?token=real");
  }));
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(token.has_value()) << token.error().message();
  EXPECT_EQ("real", *token);
  for (const Visit& v : guessed) EXPECT_EQ(404, v.status);
  EXPECT_EQ(200, good.status);
}

TEST(LoginTest, EachSignInDrawsANewPath) {
  std::set<std::string> paths;
  for (int i = 0; i < 3; ++i) {
    FakeBrowser browser;
    testing::internal::CaptureStdout();
    auto token = Login(Context::Background(), "http://b", "d", "l",
                       browser.Open([](FakeBrowser& b) { b.Go(b.Path() + "?token=t"); }));
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(token.has_value()) << token.error().message();
    paths.insert(browser.Path());
  }
  EXPECT_EQ(3u, paths.size());
}

TEST(PickDocTest, OnlyTheSecretPathIsTheCallback) {
  FakeBrowser browser;
  std::vector<Visit> guessed;
  Visit good;
  testing::internal::CaptureStdout();
  auto picked = PickDoc(Context::Background(), "http://b", browser.Open([&](FakeBrowser& b) {
    for (const std::string& path : Guesses(b, "picked")) {
      guessed.push_back(b.Go(path + "?docId=planted"));
      guessed.push_back(b.Go(path + "?error=planted"));
    }
    good = b.Go(b.Path() + "?docId=chosen&name=Notes");
  }));
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(picked.has_value()) << picked.error().message();
  EXPECT_EQ((PickResult{"chosen", "Notes"}), *picked);
  for (const Visit& v : guessed) EXPECT_EQ(404, v.status);
  EXPECT_EQ(200, good.status);
}

TEST(LoginTest, LaterCallbacksAreAnsweredAndIgnored) {
  FakeBrowser browser;
  std::vector<Visit> visits;
  testing::internal::CaptureStdout();
  auto token = Login(Context::Background(), "http://b", "d", "l", browser.Open([&](FakeBrowser& b) {
    visits.push_back(b.Go(b.Path() + "?token=first"));
    visits.push_back(b.Go(b.Path() + "?token=second"));
    visits.push_back(b.Go(b.Path()));  // an error after the result
  }));
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(token.has_value()) << token.error().message();
  EXPECT_EQ("first", *token);
  ASSERT_EQ(3u, visits.size());
  EXPECT_EQ(200, visits[0].status);
  EXPECT_EQ(200, visits[1].status);
  EXPECT_EQ(400, visits[2].status);
}

TEST(LoginTest, CancelEndsTheWaitAndClosesTheServer) {
  FakeBrowser browser;
  auto [ctx, cancel] = WithCancel(Context::Background());
  // A connection the "browser" opened and never used must not hold up the
  // shutdown for long.
  int idle_fd = -1;
  testing::internal::CaptureStdout();
  auto login = std::async(std::launch::async, [&, ctx = ctx] {
    return Login(ctx, "http://b", "d", "l", browser.Open([&](FakeBrowser& b) {
      idle_fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(static_cast<uint16_t>(b.Port()));
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ASSERT_EQ(0, connect(idle_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
    }));
  });
  std::this_thread::sleep_for(50ms);
  auto start = std::chrono::steady_clock::now();
  cancel();
  auto token = login.get();
  auto took = std::chrono::steady_clock::now() - start;
  testing::internal::GetCapturedStdout();
  if (idle_fd >= 0) close(idle_fd);
  ASSERT_FALSE(token.has_value());
  EXPECT_TRUE(token.error().Is(ErrCanceled));
  EXPECT_LT(took, 3s);
  EXPECT_FALSE(PortAcceptsConnections(browser.Port()));
}

TEST(LoginTest, GivesUpAfterTheBrowserWait) {
  BrowserWaitGuard short_wait(50ms);
  FakeBrowser browser;
  testing::internal::CaptureStdout();
  auto token = Login(Context::Background(), "http://b", "d", "l", browser.Open());
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(token.has_value());
  EXPECT_EQ("timed out waiting for sign-in", token.error().message());
  EXPECT_FALSE(PortAcceptsConnections(browser.Port()));
}

TEST(PickDocTest, CallbackOutcomes) {
  struct Case {
    std::string query;
    std::optional<PickResult> want;
    std::string want_error;
    int want_status;
    std::string want_body;  // for refusals
  };
  const Case cases[] = {
      {"?docId=1Ab_-x&name=My+Notes%21", PickResult{"1Ab_-x", "My Notes!"}, "", 200, ""},
      {"?docId=1Ab", PickResult{"1Ab", ""}, "", 200, ""},
      {"?error=access+denied&docId=1Ab", std::nullopt, "picker: access denied", 400, "access denied\n"},
      {"?name=x", std::nullopt, "picker callback missing docId", 400, "missing docId\n"},
      {"?docId=&error=", std::nullopt, "picker callback missing docId", 400, "missing docId\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    FakeBrowser browser;
    Visit visit;
    testing::internal::CaptureStdout();
    auto picked = PickDoc(Context::Background(), "https://api.example/",
                          browser.Open([&](FakeBrowser& b) { visit = b.Go(b.Path() + c.query); }));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(browser.callback, ::testing::MatchesRegex("http://127\\.0\\.0\\.1:[0-9]+/[0-9a-f]{32}/picked"));
    EXPECT_EQ("https://api.example/pick?cb=" + Escaped(browser.callback), browser.page_url);
    EXPECT_EQ("Opened your browser to choose a Google Doc. If it didn't open, visit:\n  " + browser.page_url + "\n",
              out);
    EXPECT_EQ(c.want_status, visit.status);
    if (c.want) {
      ASSERT_TRUE(picked.has_value()) << picked.error().message();
      EXPECT_EQ(*c.want, *picked);
      EXPECT_EQ(
          "<html><body style=\"font-family:sans-serif\"><h2>skrib: Doc selected \u2713</h2>"
          "<p>You can close this tab and return to the terminal.</p></body></html>",
          visit.body);
    } else {
      ASSERT_FALSE(picked.has_value());
      EXPECT_EQ(c.want_error, picked.error().message());
      EXPECT_EQ(c.want_body, visit.body);
    }
  }
}

TEST(PickDocTest, GivesUpAfterTheBrowserWait) {
  BrowserWaitGuard short_wait(50ms);
  FakeBrowser browser;
  testing::internal::CaptureStdout();
  auto picked = PickDoc(Context::Background(), "http://b", browser.Open());
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(picked.has_value());
  EXPECT_EQ("timed out waiting for Doc selection", picked.error().message());
}

TEST(QueryValueTest, FirstDecodedValue) {
  struct Case {
    std::string target, key, want;
  };
  const Case cases[] = {
      {"/cb?token=a&token=b", "token", "a"},
      {"/cb?x=1&token=a%20b+c", "token", "a b c"},
      {"/cb?token=%zz&token=ok", "token", "ok"},
      {"/cb?token=a;b&token=ok", "token", "ok"},
      {"/cb?token", "token", ""},
      {"/cb", "token", ""},
      {"/cb?tok=1", "token", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(c.want, detail::QueryValue(c.target, c.key));
  }
}

}  // namespace
}  // namespace skrib::auth
