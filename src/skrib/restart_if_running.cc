#include "skrib/restart_if_running.h"

#include <chrono>
#include <iostream>

#include "skrib/service_config.h"

namespace skrib::cli {

namespace detail {

bool restartIfRunning(platform::ServiceManager& manager, std::ostream& out) {
  auto status = manager.Status();
  if (!status || *status != platform::ServiceStatus::kRunning) return false;
  if (!manager.Restart()) return false;
  out << "  ↻ restarted the sync service to pick up the new linkage." << std::endl;
  return true;
}

}  // namespace detail

bool restartIfRunning() {
  // Only queried and controlled here, so the interval has no effect.
  auto service = newService("", std::chrono::hours(1));
  if (!service) return false;
  return detail::restartIfRunning(*service->manager, std::cout);
}

}  // namespace skrib::cli
