#include "skrib/service_config.h"

#include <signal.h>
#include <unistd.h>

namespace skrib::cli {

platform::ServiceConfig serviceConfig() {
  return {
      .name = "skrib",
      .display_name = "skrib sync",
      .description = "Keeps local Markdown files two-way synced with Google Docs.",
      .arguments = {"run"},
      .executable = "",
      .user_service = true,
      .run_at_load = true,
      .keep_alive = true,
  };
}

Result<Service> newService(std::string apiOverride, Duration interval, program::Loop loop) {
  auto manager = platform::NewServiceManager(serviceConfig());
  if (!manager) return Fail(manager.error());
  // A loop that ends by itself (a revoked device, a watcher gone) ends the
  // process the way a stop does: through the signal the run operation waits
  // for, which every thread keeps blocked, so only that wait takes it.
  auto raiseStop = [] { ::kill(::getpid(), SIGTERM); };
  return Service{std::move(*manager),
                 std::make_unique<program>(std::move(apiOverride), interval, std::move(loop), std::chrono::seconds(12),
                                           raiseStop)};
}

}  // namespace skrib::cli
