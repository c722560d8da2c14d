#include "skrib/restart_if_running.h"

#include <chrono>
#include <iostream>

#include "skrib/service_config.h"

namespace skrib::cli {

namespace detail {

bool restartIfRunning(platform::ServiceManager& manager, std::ostream& out, std::string_view why) {
  auto status = manager.Status();
  if (!status || *status != platform::ServiceStatus::kRunning) return false;
  if (!manager.Restart()) return false;
  out << "  ↻ restarted the sync service " << why << std::endl;
  return true;
}

}  // namespace detail

bool restartIfRunning(std::string_view why) {
  // Only queried and controlled here, so the interval has no effect.
  auto service = newService("", std::chrono::hours(1));
  if (!service) return false;
  return detail::restartIfRunning(*service->manager, std::cout, why);
}

Result<bool> stopIfRunning() {
  auto service = newService("", std::chrono::hours(1));
  if (!service) return false;
  auto status = service->manager->Status();
  if (!status || *status != platform::ServiceStatus::kRunning) return false;
  if (auto stopped = service->manager->Stop(); !stopped) return Fail(stopped.error());
  return true;
}

}  // namespace skrib::cli
