#include "auth/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "platform/http.h"

namespace skrib::auth::detail {
namespace {

// Any local program can open connections to the port and leave them idle;
// the browser's callback is served at once all the same. With a handful of
// workers each held by an idle connection for its time-out, 200 of them
// held the callback back for about 25 seconds.
TEST(LoopbackServerTest, IdleConnectionsDoNotHoldTheCallbackBack) {
  auto route = SecretRoute("cb");
  ASSERT_TRUE(route.has_value());
  auto server = LoopbackServer::Start(*route, [](std::string_view) { return Reply{200, "text/plain", "ok"}; });
  ASSERT_TRUE(server.has_value()) << server.error().message();

  std::vector<int> idle;
  for (int i = 0; i < 200; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>((*server)->port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
    idle.push_back(fd);
  }
  // Generous for a loaded machine, and well below what the idle
  // connections cost before.
  platform::HttpClient client(std::chrono::seconds(12));
  platform::HttpRequest req;
  req.url = "http://127.0.0.1:" + std::to_string((*server)->port()) + *route;
  auto res = client.Do(Context::Background(), req);
  for (int fd : idle) close(fd);
  ASSERT_TRUE(res.has_value()) << res.error().message();
  EXPECT_EQ(200, res->status);
  EXPECT_EQ("ok", res->body);
}

}  // namespace
}  // namespace skrib::auth::detail
