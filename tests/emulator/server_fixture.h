// An emulator served in-process on a free loopback port, with a client and
// shortcuts for signing a device in and getting an access token.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <httplib.h>

#include <memory>
#include <string>

#include "emulator/server.h"
#include "emulator/style_json.h"

namespace skrib::emulator::testing {

class EmulatorFixture : public ::testing::Test {
 protected:
  void SetUp() override { Restart(Settings{}); }

  void Restart(Settings settings, std::string state_path = "") {
    server_.reset();
    ServerOptions options;
    options.settings = std::move(settings);
    options.state_path = std::move(state_path);
    auto s = EmulatorServer::Start(std::move(options));
    ASSERT_TRUE(s.has_value()) << s.error().message();
    server_ = std::move(*s);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
  }

  httplib::Client& client() { return *client_; }
  Store& store() { return server_->store(); }

  static Json Parse(const httplib::Result& r) {
    if (!r) return Json();
    return Json::parse(r->body, nullptr, false);
  }

  // Control API helpers.
  Json Control(const std::string& method, const std::string& path, const Json& body = Json::object()) {
    httplib::Result r = method == "GET"      ? client().Get(path)
                        : method == "PUT"    ? client().Put(path, body.dump(), "application/json")
                        : method == "DELETE" ? client().Delete(path)
                                             : client().Post(path, body.dump(), "application/json");
    EXPECT_TRUE(r) << method << " " << path;
    EXPECT_LT(r ? r->status : 0, 300) << method << " " << path << ": " << (r ? r->body : "");
    return Parse(r);
  }

  // Signs a device in through the auto-approving sign-in page and returns
  // its device token.
  std::string SignIn(const std::string& did = "device-1", const std::string& label = "Test Mac") {
    Control("POST", "/emulator/settings", {{"autoApprove", true}});
    auto r = client().Get("/cli/start?cb=http%3A%2F%2F127.0.0.1%3A9%2Fcb&did=" + did + "&label=" + label);
    Control("POST", "/emulator/settings", {{"autoApprove", false}});
    EXPECT_TRUE(r && r->status == 302);
    if (!r) return "";
    std::string location = r->get_header_value("Location");
    auto at = location.find("token=");
    EXPECT_NE(std::string::npos, at) << location;
    return at == std::string::npos ? "" : location.substr(at + 6);
  }

  // The raw response head of a GET, for headers the client would decode
  // (it unescapes Location).
  std::string RawHead(const std::string& path) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(server_->port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string out;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      std::string req = "GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
      (void)!write(fd, req.data(), req.size());
      char buf[4096];
      for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return out.substr(0, out.find("\r\n\r\n") + 2);  // the last header keeps its line end
  }

  httplib::Headers Bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

  // A Google access token vended to a freshly signed-in device.
  std::string AccessToken() {
    auto r = client().Post("/api/token", Bearer(SignIn()), "", "application/json");
    EXPECT_TRUE(r && r->status == 200);
    return Parse(r).value("access_token", "");
  }

  std::unique_ptr<EmulatorServer> server_;
  std::unique_ptr<httplib::Client> client_;
};

}  // namespace skrib::emulator::testing
