#include "skrib/stop_run.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "config/config.h"
#include "skrib/run_lock.h"

namespace skrib::cli {

namespace {

std::optional<std::string> lockFolder() {
  auto base = config::baseDir();
  if (!base) return std::nullopt;
  return *base + "/skrib";
}

}  // namespace

bool runIsActive() {
  auto folder = lockFolder();
  return folder && runLock::Holder(*folder).has_value();
}

Result<std::optional<long>> stopLockHolder(std::chrono::milliseconds wait) {
  auto folder = lockFolder();
  if (!folder) return std::optional<long>();
  std::optional<long> holder = runLock::Holder(*folder);
  if (!holder) return std::optional<long>();
  // Only a process that holds the lock now is signalled, never one named by
  // a stale file; and never this one or a process group.
  if (*holder <= 1 || *holder == static_cast<long>(::getpid())) {
    return Fail("a skrib run holds the lock, but its process ID cannot be read; stop it with Ctrl-C in its terminal");
  }
  if (::kill(static_cast<pid_t>(*holder), SIGTERM) != 0) {
    return Fail("could not stop skrib run (process " + std::to_string(*holder) + "): " + std::strerror(errno));
  }
  // It tells the dashboard before it lets go of the lock, which takes up
  // to ten seconds when the backend is slow.
  auto deadline = std::chrono::steady_clock::now() + wait;
  while (runLock::Holder(*folder)) {
    if (std::chrono::steady_clock::now() > deadline) {
      return Fail("skrib run (process " + std::to_string(*holder) + ") did not stop within " +
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) + "s");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return holder;
}

}  // namespace skrib::cli
