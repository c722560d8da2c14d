// A temporary home folder and a fake runner for the service realisations.
#pragma once

#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>

#include "platform/fake_runner.h"
#include "platform/service.h"
#include "testutil/temp_dir.h"

namespace skrib::platform::testing {

// The daemon's service definition.
inline ServiceConfig SkribConfig() {
  ServiceConfig c;
  c.name = "skrib";
  c.display_name = "skrib sync";
  c.description = "Keeps local Markdown files two-way synced with Google Docs.";
  c.arguments = {"run"};
  c.user_service = c.run_at_load = c.keep_alive = true;
  return c;
}

class ServiceFixture {
 public:
  // `home_name` is created inside a temporary folder and is the home folder.
  explicit ServiceFixture(const std::string& home_name) : home(tmp.path() + "/" + home_name) {
    mkdir(home.c_str(), 0700);
    runner = std::make_shared<FakeRunner>();
  }

  ServiceHost Host() {
    ServiceHost h;
    h.runner = runner;
    h.home = [this]() -> Result<std::string> { return home; };
    h.executable = [this]() -> Result<std::string> { return home + "/bin/skrib"; };
    h.getenv = [this](const std::string& name) {
      auto it = env.find(name);
      return it == env.end() ? std::string() : it->second;
    };
    h.restart_pause = std::chrono::milliseconds(1);
    return h;
  }

  testutil::TempDir tmp;
  const std::string home;
  std::shared_ptr<FakeRunner> runner;
  std::map<std::string, std::string> env;
};

using Argvs = std::vector<std::vector<std::string>>;

// "running", "stopped", or the error's text.
inline std::string StatusText(const Result<ServiceStatus>& status) {
  if (!status) return status.error().message();
  switch (*status) {
    case ServiceStatus::kRunning: return "running";
    case ServiceStatus::kStopped: return "stopped";
    case ServiceStatus::kUnknown: break;
  }
  return "unknown";
}

}  // namespace skrib::platform::testing
