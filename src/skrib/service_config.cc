#include "skrib/service_config.h"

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

Result<Service> newService(std::string apiOverride, Duration interval) {
  auto manager = platform::NewServiceManager(serviceConfig());
  if (!manager) return Fail(manager.error());
  return Service{std::move(*manager), std::make_unique<program>(std::move(apiOverride), interval)};
}

}  // namespace skrib::cli
