/*
 * Carries out what the launchd and systemd services share. Each public operation runs the
 * realisation's raw hook and passes the result to Control, which adds the action and the service's
 * name to a failure and lets success through. The free functions check the configuration and
 * create, probe and remove the service file; they return bare causes, since the wording is added
 * once, by Control.
 */
#include "platform/service_control.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "base/atomic_file.h"

namespace skrib::platform::detail {

Result<void> ControlledService::Install() { return Control("install", DoInstall()); }
Result<void> ControlledService::Uninstall() { return Control("uninstall", DoUninstall()); }
Result<void> ControlledService::Start() { return Control("start", DoStart()); }
Result<void> ControlledService::Stop() { return Control("stop", DoStop()); }

Result<void> ControlledService::Restart() {
  // Calls the raw hooks, not Stop and Start, so that a failure is worded once, as a restart. A
  // failed stop ends it here, with nothing started.
  auto stopped = DoStop();
  if (!stopped) return Control("restart", stopped);
  std::this_thread::sleep_for(host_.restart_pause);
  return Control("restart", DoStart());
}

Result<void> ControlledService::Control(std::string_view action, Result<void> result) const {
  if (result) return result;
  const std::string& shown = config_.display_name.empty() ? config_.name : config_.display_name;
  return FailWrap("Failed to " + std::string(action) + " " + shown + ": %w", result.error());
}

Result<ProcessOutput> ControlledService::RunCommand(const std::vector<std::string>& argv) const {
  return host_.runner->Run(argv);
}

Result<std::string> ControlledService::Executable() const {
  if (!config_.executable.empty()) return config_.executable;
  return host_.executable();
}

Result<std::string> ControlledService::Home() const { return host_.home(); }

Result<void> CheckServiceConfig(const ServiceConfig& config) {
  if (config.name.empty()) return Fail("Config.Name field is required.");
  if (!config.user_service) return Fail("only per-user services are supported");
  return Ok();
}

// Takes the path as a Result so that callers can hand over a failed lookup, whose error is passed
// on.
Result<ServiceStatus> StoppedOrNotInstalled(const Result<std::string>& service_file) {
  if (!service_file) return Fail(service_file.error());
  if (PathExists(*service_file)) return ServiceStatus::kStopped;
  return Fail(ErrNotInstalled);
}

bool PathExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

Result<void> CreateServiceFile(const std::string& path, std::string_view content) {
  const Error exists("Init already exists: " + path);
  if (PathExists(path)) return Fail(exists);
  // O_EXCL: whatever appears at the path between the look and the create
  // (a link to elsewhere included) is never written through.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    // Something took the path after the check above, so the error is the same as there.
    if (errno == EEXIST) return Fail(exists);
    return Fail(ErrnoError("open", path, errno));
  }
  while (!content.empty()) {
    ssize_t n = write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Error e = ErrnoError("write", path, errno);
      close(fd);
      unlink(path.c_str());
      return Fail(e);
    }
    // A short write is legal: after 100 of 300 bytes the loop goes on with the remaining 200.
    content.remove_prefix(static_cast<size_t>(n));
  }
  // Some write errors surface only at close, so a failure here removes the file too.
  if (close(fd) != 0) {
    Error e = ErrnoError("close", path, errno);
    unlink(path.c_str());
    return Fail(e);
  }
  return Ok();
}

Result<void> RemoveFile(const std::string& path) {
  if (unlink(path.c_str()) != 0) return Fail(ErrnoError("remove", path, errno));
  return Ok();
}

}  // namespace skrib::platform::detail
