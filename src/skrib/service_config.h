// The service definition shared by `run` and the service control commands,
// and the service made from it.
#pragma once

#include <memory>
#include <string>

#include "base/duration.h"
#include "base/error.h"
#include "platform/service.h"
#include "skrib/program.h"

namespace skrib::cli {

// Name "skrib", display name "skrib sync", the single argument "run", a
// per-user agent started at login and kept alive.
platform::ServiceConfig serviceConfig();

struct Service {
  std::unique_ptr<platform::ServiceManager> manager;
  std::unique_ptr<program> adapter;
};

// A program holding the two values, and the platform's service manager for
// serviceConfig(). Fails when the platform has no service system.
// `loop` is the daemon's, runDaemon with the standard parts when empty.
Result<Service> newService(std::string apiOverride, Duration interval, program::Loop loop = nullptr);

}  // namespace skrib::cli
