// The emulator's HTTP server: both services and the test-control API on
// one loopback origin.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "base/error.h"
#include "emulator/store.h"

namespace httplib {
class Server;
}

namespace skrib::emulator {

struct ServerOptions {
  int port = 0;            // 0: a free port the system picks
  std::string state_path;  // "" keeps everything in memory
  Settings settings;
  bool log_requests = false;  // one line per API call on standard error
  std::unique_ptr<IdSource> ids;  // random IDs when absent
};

class EmulatorServer {
 public:
  // Loads the state, binds 127.0.0.1 and starts serving on a thread of its own.
  static Result<std::unique_ptr<EmulatorServer>> Start(ServerOptions options);
  ~EmulatorServer();

  // "http://127.0.0.1:PORT".
  std::string BaseUrl() const;
  int port() const { return port_; }
  Store& store() { return *store_; }

  // Stops serving and waits for the server thread; safe to call twice.
  void Stop();

 private:
  EmulatorServer() = default;
  std::unique_ptr<Store> store_;
  std::unique_ptr<httplib::Server> server_;
  std::unique_ptr<class Service> service_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  int port_ = 0;
};

}  // namespace skrib::emulator
