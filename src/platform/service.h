// The background service: the per-user agent that runs `skrib run` at login
// and keeps it alive. One interface, two realisations: a launchd agent (macOS)
// and a systemd user unit (Linux, where there is no launchd). Both drive their
// service system through a CommandRunner and take the home folder and the
// program's path from a ServiceHost, so tests run them anywhere with fakes.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "platform/runner.h"

namespace skrib::platform {

// What to run and how.
struct ServiceConfig {
  std::string name;          // label, and stem of the service and log file names
  std::string display_name;  // used in messages; the name when empty
  std::string description;
  std::vector<std::string> arguments;  // after the executable
  std::string executable;              // empty: the running program
  bool user_service = false;           // only per-user services are supported
  bool run_at_load = false;            // start at login (and when installed)
  bool keep_alive = false;             // start again whenever it exits
  // Set for the program, in this order (the service system starts it with
  // an environment of its own, not the shell's).
  std::vector<std::pair<std::string, std::string>> environment;
};

enum class ServiceStatus { kUnknown, kRunning, kStopped };

// "the service is not installed"
extern const Error ErrNotInstalled;

// The program side of the run operation.
class ServiceAdapter {
 public:
  virtual ~ServiceAdapter() = default;
  // Starts the work in the background and returns at once.
  virtual Result<void> Start() = 0;
  // Ends the work; returns when it has ended (or has been given up on).
  virtual Result<void> Stop() = 0;
};

class ServiceManager {
 public:
  virtual ~ServiceManager() = default;

  // Each control operation fails with "Failed to <action> <display name>: "
  // and the cause.
  virtual Result<void> Install() = 0;    // writes the service file; fails if it exists
  virtual Result<void> Uninstall() = 0;  // stops (errors ignored), removes the file
  virtual Result<void> Start() = 0;
  virtual Result<void> Stop() = 0;
  virtual Result<void> Restart() = 0;  // stop, a short pause, start
  // Running or stopped; ErrNotInstalled when there is no service file.
  virtual Result<ServiceStatus> Status() = 0;

  // The run operation: calls adapter.Start (its error is returned at once),
  // waits for SIGINT or SIGTERM, calls adapter.Stop and returns its result.
  // The two signals are blocked from the start: call this on the main thread
  // before any other thread is started, so that threads started by Start
  // inherit the block. They stay blocked after a signal has been taken, so a
  // second one during the shutdown has no effect, up to the process's exit.
  virtual Result<void> Run(ServiceAdapter& adapter);
};

// What a realisation needs from the machine; tests fill it with fakes.
struct ServiceHost {
  std::shared_ptr<CommandRunner> runner;
  std::function<Result<std::string>()> home;        // the user's home folder
  std::function<Result<std::string>()> executable;  // absolute path of the running program
  std::function<std::string(const std::string&)> getenv;  // "" when unset
  std::chrono::milliseconds restart_pause{50};
};

// The host of this process: real commands, UserHome, the running program.
ServiceHost RealServiceHost();

// The platform's service manager with the real host: launchd on macOS,
// systemd on Linux. Fails when the configuration has no name.
Result<std::unique_ptr<ServiceManager>> NewServiceManager(const ServiceConfig& config);

// ~/Library/LaunchAgents/<name>.plist, driven by launchctl.
Result<std::unique_ptr<ServiceManager>> NewLaunchdService(const ServiceConfig& config, ServiceHost host);
// $XDG_CONFIG_HOME/systemd/user/<name>.service (else ~/.config/...), driven
// by systemctl --user.
Result<std::unique_ptr<ServiceManager>> NewSystemdService(const ServiceConfig& config, ServiceHost host);

// The absolute path of the running program.
Result<std::string> ExecutablePath();

}  // namespace skrib::platform
