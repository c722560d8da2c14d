// Linux: the service is a systemd user unit.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/service.h"

namespace skrib::platform {

Result<std::unique_ptr<ServiceManager>> NewServiceManager(const ServiceConfig& config) {
  return NewSystemdService(config, RealServiceHost());
}

Result<std::string> ExecutablePath() {
  std::string buf(4096, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return Fail(std::string("readlink /proc/self/exe: ") + std::strerror(errno));
    // readlink cuts a long path short without an error and adds no terminator, so a completely
    // filled buffer may hold a cut path: 4096 of 4096 bytes leads to another try with 8192.
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

}  // namespace skrib::platform
