#include "skrib/service_config.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace skrib::cli {

platform::ServiceConfig serviceConfig() {
  // The service syncs the pairs of the configuration and the backend that
  // the shell installing it uses. Only where to look goes in; no secret
  // does (the token stays in the credentials file).
  std::vector<std::pair<std::string, std::string>> environment;
  for (const char* name : {"SKRIB_CONFIG_HOME", "SKRIB_API_BASE"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') environment.emplace_back(name, value);
  }
  return {
      .name = "skrib",
      .display_name = "skrib sync",
      .description = "Keeps local Markdown files two-way synced with Google Docs.",
      .arguments = {"run"},
      .executable = "",
      .user_service = true,
      .run_at_load = true,
      .keep_alive = true,
      .environment = std::move(environment),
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
