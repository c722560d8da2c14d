// macOS: the service is a launchd agent.
#include <mach-o/dyld.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/service.h"

namespace skrib::platform {

Result<std::unique_ptr<ServiceManager>> NewServiceManager(const ServiceConfig& config) {
  return NewLaunchdService(config, RealServiceHost());
}

Result<std::string> ExecutablePath() {
  uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::string path(size, '\0');
  if (_NSGetExecutablePath(path.data(), &size) != 0) return Fail("executable path: too long");
  path.resize(strnlen(path.c_str(), path.size()));
  if (!path.empty() && path[0] == '/') return path;
  // The path the program was started by, relative to the working folder.
  std::string cwd(4096, '\0');
  if (!getcwd(cwd.data(), cwd.size())) return Fail(std::string("getcwd: ") + std::strerror(errno));
  cwd.resize(strnlen(cwd.c_str(), cwd.size()));
  if (path.starts_with("./")) path.erase(0, 2);
  return cwd + "/" + path;
}

}  // namespace skrib::platform
