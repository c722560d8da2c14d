// `skrib login` against the emulator's sign-in page, with a stand-in browser.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "e2e/computer.h"
#include "e2e/daemon_harness.h"

namespace skrib::e2e {
namespace {

constexpr char kUnreachable[] = "http://127.0.0.1:9";

// A server on the loopback that is no web server: it greets every
// connection with an SSH banner and hangs up.
class BannerServer {
 public:
  BannerServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("banner server: cannot listen");
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        const char banner[] = "SSH-2.0-OpenSSH_9.6\r\n";
        (void)!write(c, banner, sizeof banner - 1);
        close(c);
      }
    });
  }
  ~BannerServer() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

class LoginTest : public ::testing::Test {
 protected:
  LoginTest() { pc_.FollowingBrowser(); }

  json StoredCredentials() const { return json::parse(ReadAll(pc_.credentials())); }
  // The signed-in devices the emulator knows, by ID.
  std::map<std::string, std::string> DeviceLabels() {
    std::map<std::string, std::string> out;
    const json devices = emu_.Call("GET", "/emulator/devices")["devices"];
    for (const auto& d : devices) out[d["id"]] = d["label"];
    return out;
  }
  // The backend accepts the stored token.
  bool TokenWorks(const std::string& token) {
    httplib::Client c(emu_.base());
    c.set_bearer_token_auth(token.c_str());
    auto r = c.Get("/api/syncs");
    return r && r->status == 200;
  }
  std::string Success() const { return "✓ logged in; credentials saved to " + pc_.credentials() + "\n"; }

  Emulator emu_{{"--auto-approve"}};
  Computer pc_;
};

// A version-4 UUID in lowercase 8-4-4-4-12 form.
bool IsDeviceID(const std::string& id) {
  if (id.size() != 36) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash != (id[i] == '-')) return false;
    if (!dash && !std::isxdigit(static_cast<unsigned char>(id[i]))) return false;
    if (std::isupper(static_cast<unsigned char>(id[i]))) return false;
  }
  return id[14] == '4' && std::string("89ab").find(id[19]) != std::string::npos;
}

std::string HostName() {
  char buf[257] = {};
  gethostname(buf, sizeof buf - 1);
  return buf[0] ? buf : "device";
}

TEST_F(LoginTest, SignsInAgainstSKRIB_API_BASEAndStoresTheCredentials) {
  auto r = pc_.Skrib({"login"}, {{"SKRIB_API_BASE", emu_.base()}});
  ASSERT_EQ(0, r.exit_status) << r.err;
  EXPECT_EQ("", r.err);

  json stored = StoredCredentials();
  const std::string id = stored["device_id"];
  EXPECT_TRUE(IsDeviceID(id)) << id;
  EXPECT_EQ(emu_.base(), stored["api_base"]);
  EXPECT_TRUE(TokenWorks(stored["device_token"]));
  EXPECT_EQ((std::map<std::string, std::string>{{id, HostName()}}), DeviceLabels());

  // The page URL carries the escaped callback, then the device ID and label.
  const std::string intro = "Opened your browser to sign in. If it didn't open, visit:\n  ";
  ASSERT_TRUE(r.out.starts_with(intro)) << r.out;
  const std::string url = r.out.substr(intro.size(), r.out.find('\n', intro.size()) - intro.size());
  EXPECT_EQ(intro + url + "\n" + Success(), r.out);
  const std::string page = emu_.base() + "/cli/start?cb=http%3A%2F%2F127.0.0.1%3A";
  ASSERT_TRUE(url.starts_with(page)) << url;
  const size_t port_end = url.find_first_not_of("0123456789", page.size());
  EXPECT_GT(port_end, page.size()) << url;
  // The callback's path: a fresh 128-bit secret, then "cb".
  const std::string rest = url.substr(port_end);
  ASSERT_EQ("%2F", rest.substr(0, 3)) << url;
  EXPECT_EQ(std::string::npos, rest.substr(3, 32).find_first_not_of("0123456789abcdef")) << url;
  EXPECT_EQ("%2Fcb&did=" + id + "&label=" + HostName(), rest.substr(35));

  // Only the user can read the token.
  struct stat st;
  ASSERT_EQ(0, stat(pc_.credentials().c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  ASSERT_EQ(0, stat((pc_.config() + "/skrib").c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);
}

TEST_F(LoginTest, TheAPIFlagWinsAndIsStoredAsGiven) {
  const std::string withSlash = emu_.base() + "/";
  const std::vector<std::vector<std::string>> forms = {{"login", "--api", withSlash}, {"login", "-api=" + withSlash}};
  for (const auto& args : forms) {
    SCOPED_TRACE(args[1]);
    auto r = pc_.Skrib(args, {{"SKRIB_API_BASE", kUnreachable}});
    ASSERT_EQ(0, r.exit_status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("  " + emu_.base() + "/cli/start?cb=")) << r.out;
    EXPECT_EQ(withSlash, StoredCredentials()["api_base"]);
  }
}

TEST_F(LoginTest, ASecondLoginKeepsTheDeviceID) {
  ASSERT_EQ(0, pc_.Skrib({"login", "--api", emu_.base()}).exit_status);
  json first = StoredCredentials();
  ASSERT_EQ(0, pc_.Skrib({"login", "--api", emu_.base() + "/"}).exit_status);
  json second = StoredCredentials();
  EXPECT_EQ(first["device_id"], second["device_id"]);
  EXPECT_NE(first["device_token"], second["device_token"]);
  EXPECT_EQ(emu_.base() + "/", second["api_base"]);
  EXPECT_TRUE(TokenWorks(second["device_token"]));
  EXPECT_EQ(1u, DeviceLabels().size());
}

TEST_F(LoginTest, AnUnreadableFileGetsANewDeviceAndIsOverwritten) {
  const std::vector<std::string> files = {"{not json", R"({"api_base":"x","device_token":"t","device_id":""})"};
  for (const auto& text : files) {
    SCOPED_TRACE(text);
    mkdir((pc_.config() + "/skrib").c_str(), 0700);
    WriteInPlace(pc_.credentials(), text);
    auto r = pc_.Skrib({"login", "--api", emu_.base()});
    ASSERT_EQ(0, r.exit_status) << r.err;
    EXPECT_EQ("", r.err);
    json stored = StoredCredentials();
    EXPECT_TRUE(IsDeviceID(stored["device_id"]));
    EXPECT_TRUE(TokenWorks(stored["device_token"]));
  }
}

TEST_F(LoginTest, AFailedSignInLeavesTheFileAsItWas) {
  const std::string before = R"({"api_base":"https://old.test","device_token":"old","device_id":"d-1"})";
  BannerServer notHTTP;
  struct Case {
    std::string name;
    std::function<void(Computer&)> browser;
    std::map<std::string, std::optional<std::string>> env;
    std::string err;  // how the error stream begins; it is one line
    bool printsURL;
  } cases[] = {
      {"cancelled on the page", [](Computer& pc) { pc.CancellingBrowser(); }, {}, "login failed: sign-in cancelled\n",
       true},
      // Both fail before any browser is opened, instead of waiting for one
      // that can never come back.
      {"nothing listens at the backend's address",
       [](Computer& pc) { pc.FollowingBrowser(); },
       {{"SKRIB_API_BASE", kUnreachable}},
       "login failed: could not reach " + std::string(kUnreachable).substr(7) +
           " — check the network connection and try again\n",
       false},
      {"the backend's address does not speak HTTP",
       [](Computer& pc) { pc.FollowingBrowser(); },
       {{"SKRIB_API_BASE", notHTTP.base()}},
       "login failed: ",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Computer pc;
    mkdir((pc.config() + "/skrib").c_str(), 0700);
    WriteInPlace(pc.credentials(), before);
    c.browser(pc);
    auto env = c.env;
    if (!env.contains("SKRIB_API_BASE")) env["SKRIB_API_BASE"] = emu_.base();
    emu_.Call("POST", "/emulator/settings", json{{"autoApprove", false}});
    const auto started = std::chrono::steady_clock::now();
    auto r = pc.Skrib({"login"}, env);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    EXPECT_EQ(1, r.exit_status);
    EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
    EXPECT_EQ(1u, Count(r.err, "\n")) << r.err;
    EXPECT_EQ(c.printsURL, r.out.starts_with("Opened your browser to sign in.")) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("✓")) << r.out;
    EXPECT_EQ(before, ReadAll(pc.credentials()));
    if (!c.printsURL) {
      EXPECT_EQ("", pc.ToolCalls());
    }
  }
}

// The sign-in page is opened by hand, here by the test: when asked to, and
// when no browser can be opened on this computer.
TEST_F(LoginTest, WithoutABrowserTheAddressIsPrintedAndNothingOpened) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string path;
    std::string err;
  } cases[] = {
      {"--no-browser", {"login", "--no-browser"}, pc_.bin() + ":" + Computer::SystemPath(), ""},
      {"no opener on the PATH", {"login"}, "/nonexistent",
       "could not open a browser: exec: \"xdg-open\": executable file not found in $PATH\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::Child login(SKRIB_BIN, {.args = c.args,
                                      .env = {{"SKRIB_CONFIG_HOME", pc_.config()},
                                              {"HOME", pc_.home()},
                                              {"PATH", c.path},
                                              {"SKRIB_API_BASE", emu_.base()}},
                                      .time_limit = 60s});
    const std::string intro = "To sign in, open this address in a browser on this computer:\n  ";
    ASSERT_TRUE(login.WaitForOutput(intro, 30s)) << login.Out() << login.Err();
    std::string out;
    for (int i = 0; i < 100 && Count(out = login.Out(), "\n") < 2; ++i) std::this_thread::sleep_for(50ms);
    const std::string url = out.substr(intro.size(), out.find('\n', intro.size()) - intro.size());
    ASSERT_TRUE(url.starts_with(emu_.base() + "/cli/start?cb=")) << out;

    // The page approves at once and sends the browser on to the callback.
    httplib::Client page(emu_.base());
    auto approved = page.Get(url.substr(emu_.base().size()).c_str());
    ASSERT_TRUE(approved && approved->status == 302);
    const std::string callback = approved->get_header_value("Location");
    const size_t path = callback.find('/', std::string("http://").size());
    httplib::Client loopback(callback.substr(0, path));
    auto answered = loopback.Get(callback.substr(path).c_str());
    ASSERT_TRUE(answered && answered->status == 200);

    auto r = login.Wait();
    EXPECT_EQ(0, r.exit_status) << r.err;
    EXPECT_EQ(intro + url + "\n" + Success(), r.out);
    EXPECT_EQ(c.err, r.err);
    EXPECT_TRUE(TokenWorks(StoredCredentials()["device_token"]));
    EXPECT_EQ("", pc_.ToolCalls());
  }
}

TEST_F(LoginTest, ACredentialsFileThatCannotBeWrittenIsReported) {
  // The configuration "folder" is a file, so nothing can be made inside it.
  const std::string notAFolder = pc_.config() + "/plain-file";
  WriteInPlace(notAFolder, "");
  auto r = pc_.Skrib({"login", "--api", emu_.base()}, {{"SKRIB_CONFIG_HOME", notAFolder}});
  EXPECT_EQ(1, r.exit_status);
  EXPECT_EQ("could not save credentials: mkdir " + notAFolder + ": Not a directory\n", r.err);
  EXPECT_EQ(std::string::npos, r.out.find("✓")) << r.out;
}

}  // namespace
}  // namespace skrib::e2e
