// Pieces shared by the launchd and systemd realisations (package-private).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/service.h"

namespace skrib::platform::detail {

// Words every control error as "Failed to <action> <display name>: <cause>"
// and makes restart out of stop and start, so realisations supply only the
// raw operations.
class ControlledService : public ServiceManager {
 public:
  Result<void> Install() final;
  Result<void> Uninstall() final;
  Result<void> Start() final;
  Result<void> Stop() final;
  Result<void> Restart() final;

 protected:
  ControlledService(ServiceConfig config, ServiceHost host) : config_(std::move(config)), host_(std::move(host)) {}

  virtual Result<void> DoInstall() = 0;
  virtual Result<void> DoUninstall() = 0;
  virtual Result<void> DoStart() = 0;
  virtual Result<void> DoStop() = 0;

  // Runs argv through the host's runner; a program that cannot be run fails.
  Result<ProcessOutput> RunCommand(const std::vector<std::string>& argv) const;
  // The configured executable, else the running program.
  Result<std::string> Executable() const;
  Result<std::string> Home() const;

  const ServiceConfig config_;
  const ServiceHost host_;

 private:
  Result<void> Control(std::string_view action, Result<void> result) const;
};

// Fails when the configuration cannot make a service.
Result<void> CheckServiceConfig(const ServiceConfig& config);

// A realisation T for a checked configuration.
template <class T>
Result<std::unique_ptr<ServiceManager>> MakeService(const ServiceConfig& config, ServiceHost host) {
  auto ok = CheckServiceConfig(config);
  if (!ok) return Fail(ok.error());
  return std::unique_ptr<ServiceManager>(new T(config, std::move(host)));
}

// Creates `path` with `content` and mode 0666 before the umask; fails with
// "Init already exists: <path>" when anything is there, a dangling link
// included. A file that could not be written whole is removed again.
Result<void> CreateServiceFile(const std::string& path, std::string_view content);

// The status of a service that is not running: stopped when its file
// exists, else ErrNotInstalled.
Result<ServiceStatus> StoppedOrNotInstalled(const Result<std::string>& service_file);

// True when anything exists at `path` (a link is not followed).
bool PathExists(const std::string& path);

// Deletes `path`: "remove <path>: <reason>" when it cannot.
Result<void> RemoveFile(const std::string& path);

}  // namespace skrib::platform::detail
