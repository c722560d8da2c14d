#include "skrib/cmd_service.h"

#include <chrono>
#include <iostream>

#include "base/flags.h"
#include "config/config.h"
#include "skrib/command_flags.h"
#include "skrib/commands.h"
#include "skrib/output.h"
#include "skrib/service_config.h"
#include "skrib/stop_run.h"
#include "skrib/whoami.h"
#include "skrib/usage.h"

namespace skrib::cli {

std::string statusString(platform::ServiceStatus status) {
  switch (status) {
    case platform::ServiceStatus::kRunning: return "running";
    case platform::ServiceStatus::kStopped: return "stopped";
    case platform::ServiceStatus::kUnknown: break;
  }
  return "not installed";
}

namespace detail {

namespace {

int failed(std::ostream& err, std::string_view prefix, const Error& error) {
  err << prefix << ": " << error.message() << std::endl;
  return kExitFailure;
}

bool signedIn() {
  auto stored = config::Load();
  return stored && stored->has_value() && !(*stored)->DeviceToken.empty();
}

// The commands that only perform their action and report it.
struct action {
  std::string_view word;
  Result<void> (platform::ServiceManager::*perform)();
};

constexpr action kActions[] = {
    {"uninstall", &platform::ServiceManager::Uninstall},
    {"start", &platform::ServiceManager::Start},
    {"stop", &platform::ServiceManager::Stop},
    {"restart", &platform::ServiceManager::Restart},
};

// `stop` with no service running: the run in a terminal, if one holds the
// run lock, is stopped instead.
int stopRun(std::ostream& out, std::ostream& err) {
  auto stopped = stopLockHolder();
  if (!stopped) return failed(err, "stop", stopped.error());
  if (!*stopped) {
    out << kNothingRunning << std::endl;
    return kExitOK;
  }
  out << "✓ stopped skrib run (process " << **stopped << ")" << std::endl;
  return kExitOK;
}

}  // namespace

int serviceControl(platform::ServiceManager& manager, std::string_view word, std::ostream& out,
                   std::ostream& err) {
  auto status = manager.Status();
  const bool installed = status || !status.error().Is(platform::ErrNotInstalled);
  if (word == "install") {
    // Only a service known to be there is refused here; should the state
    // be unknown, installing says what is wrong.
    if (status) {
      err << "install: " << kAlreadyInstalled << std::endl;
      return kExitFailure;
    }
    // The agent starts all the same and fails at its start until the user
    // signs in; the service system keeps restarting it.
    if (!signedIn()) err << "note: not logged in yet — run `skrib login` so the service can sync." << std::endl;
    auto installed = manager.Install();
    if (!installed) return failed(err, "install", installed.error());
    // A failed start shows only in `status`.
    (void)manager.Start();
    out << "✓ skrib service installed and started — it now auto-starts on login." << std::endl;
    return kExitOK;
  }
  if (word == "stop" && !(status && *status == platform::ServiceStatus::kRunning)) return stopRun(out, err);
  if (!installed) {
    err << word << ": " << kNotInstalled << std::endl;
    return kExitFailure;
  }
  if (word == "status") {
    if (!status) return failed(err, "status", status.error());
    out << "skrib service: " << statusString(*status) << "\n" << whoamiLine() << std::endl;
    return kExitOK;
  }
  for (const action& a : kActions) {
    if (word != a.word) continue;
    auto result = (manager.*a.perform)();
    if (!result) return failed(err, word, result.error());
    out << "✓ skrib service: " << word << std::endl;
    return kExitOK;
  }
  usage();
  return kExitUsage;
}

}  // namespace detail

int cmdServiceControl(const Args& args) {
  const std::string word = args.empty() ? "" : args.front();
  FlagSet flags(word);
  if (auto exit = parseFlags(flags, args.empty() ? args : Args(args.begin() + 1, args.end()))) return *exit;
  // This process never runs the loop, so the interval has no effect.
  auto service = newService("", std::chrono::hours(1));
  if (!service) return fail("service init", service.error());
  return detail::serviceControl(*service->manager, word, std::cout, std::cerr);
}

}  // namespace skrib::cli
