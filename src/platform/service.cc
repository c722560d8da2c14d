#include "platform/service.h"

#include <stdlib.h>

#include "platform/home.h"
#include "platform/signals.h"

namespace skrib::platform {

const Error ErrNotInstalled("the service is not installed");

Result<void> ServiceManager::Run(ServiceAdapter& adapter) {
  // Blocked before Start, so that the threads Start creates inherit the block
  // and the signals can only be taken here.
  TerminationSignals signals;
  auto started = adapter.Start();
  if (!started) return started;
  signals.Wait();
  return adapter.Stop();
}

ServiceHost RealServiceHost() {
  ServiceHost host;
  host.runner = std::make_shared<ProcessRunner>();
  host.home = UserHome;
  host.executable = ExecutablePath;
  host.getenv = [](const std::string& name) {
    const char* v = ::getenv(name.c_str());
    return std::string(v ? v : "");
  };
  return host;
}

}  // namespace skrib::platform
