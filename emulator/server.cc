#include "emulator/server.h"

#include <httplib.h>
#include <signal.h>

#include <chrono>

#include "emulator/service.h"

namespace skrib::emulator {

Result<std::unique_ptr<EmulatorServer>> EmulatorServer::Start(ServerOptions options) {
  // A client that hangs up must not take the process down with it.
  signal(SIGPIPE, SIG_IGN);
  std::unique_ptr<EmulatorServer> s(new EmulatorServer());
  std::unique_ptr<IdSource> ids = options.ids ? std::move(options.ids) : std::make_unique<RandomIds>();
  s->store_ = std::make_unique<Store>(options.settings, std::move(ids), options.state_path);
  if (auto ok = s->store_->Load(); !ok) return Fail(ok.error());
  s->server_ = std::make_unique<httplib::Server>();
  // Clients keep connections alive between calls; enough workers that a
  // few idle ones cannot starve a browser or a test.
  s->server_->new_task_queue = [] { return new httplib::ThreadPool(32); };
  // A reply goes out as its headers and then its body; with Nagle's
  // algorithm the body waits for the client's delayed acknowledgement of
  // the headers, some 40 ms on every call of a kept-alive connection.
  s->server_->set_tcp_nodelay(true);
  s->service_ = std::make_unique<Service>(*s->store_, s->stopping_, options.log_requests);
  RegisterDocsRoutes(*s->server_, *s->service_);
  RegisterBackendRoutes(*s->server_, *s->service_);
  RegisterPages(*s->server_, *s->service_);
  RegisterControlRoutes(*s->server_, *s->service_);
  RegisterAccessRoutes(*s->server_, *s->service_);
  RegisterDriveRoutes(*s->server_, *s->service_);

  if (options.port == 0) {
    s->port_ = s->server_->bind_to_any_port("127.0.0.1");
  } else if (s->server_->bind_to_port("127.0.0.1", options.port)) {
    s->port_ = options.port;
  } else {
    s->port_ = -1;
  }
  if (s->port_ <= 0) return Fail("listen on 127.0.0.1:" + std::to_string(options.port) + ": cannot bind");
  httplib::Server* server = s->server_.get();
  s->thread_ = std::thread([server] { server->listen_after_bind(); });
  // stop() is a no-op until the accept loop runs; a caller that stops right
  // after starting must not leave that loop waiting for ever.
  while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return s;
}

EmulatorServer::~EmulatorServer() { Stop(); }

std::string EmulatorServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

void EmulatorServer::Stop() {
  stopping_ = true;
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace skrib::emulator
