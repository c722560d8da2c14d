// A computer for the command tests: a configuration folder, a home folder
// and an XDG configuration folder of its own, and a folder of stand-in
// programs put first on PATH. The stand-ins record their arguments, one per
// line and a "--" line after each call. Every computer has a stand-in
// `systemctl` (so no test reaches the real user service manager) and, once
// asked for one, an `xdg-open` that plays the user's browser.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testutil/run_process.h"
#include "testutil/temp_dir.h"

namespace skrib::e2e {

class Computer {
 public:
  Computer() {
    for (const std::string& dir : {config(), home(), xdg(), bin(), files()}) mkdir(dir.c_str(), 0700);
    AddTool("systemctl", kSystemctl);
  }

  std::string config() const { return root_.path() + "/config"; }
  std::string home() const { return root_.path() + "/home"; }
  std::string xdg() const { return root_.path() + "/xdg"; }
  std::string bin() const { return root_.path() + "/bin"; }
  // A folder for the user's Markdown files.
  std::string files() const { return root_.path() + "/notes"; }
  std::string path(const std::string& name) const { return files() + "/" + name; }
  std::string credentials() const { return config() + "/skrib/credentials.json"; }
  std::string unit() const { return xdg() + "/systemd/user/skrib.service"; }

  // A stand-in program: `script` runs after the arguments are recorded.
  void AddTool(const std::string& name, const std::string& script) {
    const std::string path = bin() + "/" + name;
    std::ofstream(path, std::ios::trunc) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '"
                                         << calls() << "'\necho -- >> '" << calls() << "'\n"
                                         << script;
    chmod(path.c_str(), 0755);
  }

  // The browser: `xdg-open` fetches the page it is given and follows its
  // redirects, as the emulator's auto-approving pages send it on to the
  // loopback callback. In the background, as a real opener returns at once.
  void FollowingBrowser() { AddTool("xdg-open", "curl -sL -o /dev/null \"$1\" </dev/null >/dev/null 2>&1 &\n"); }
  // The browser whose user presses Cancel on the page.
  void CancellingBrowser() {
    AddTool("xdg-open",
            "href=$(curl -s \"$1\" | sed -n 's/.*id=\"cancel\" href=\"\\([^\"]*\\)\".*/\\1/p' | sed 's/&amp;/\\&/g')\n"
            "curl -s -o /dev/null \"$href\" </dev/null >/dev/null 2>&1 &\n");
  }
  // Makes `systemctl` answer that the service is running (or not).
  void ServiceRunning(bool running) {
    if (running) {
      std::ofstream(state()) << "active\n";
    } else {
      std::remove(state().c_str());
    }
  }
  // Makes `systemctl start` fail.
  void StartFails() { std::ofstream(root_.path() + "/start-fails"); }

  // The arguments the stand-ins were called with, one a line, "--" after
  // each call.
  std::string ToolCalls() const {
    std::ifstream in(calls());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void ClearToolCalls() const { std::remove(calls().c_str()); }

  // Runs `skrib` as this computer's user; `env` adds to or overrides the
  // computer's variables, std::nullopt removes one.
  testutil::RunResult Skrib(std::vector<std::string> args,
                            std::map<std::string, std::optional<std::string>> env = {},
                            const std::string& cwd = "") const {
    std::map<std::string, std::optional<std::string>> all = {
        {"SKRIB_CONFIG_HOME", config()},
        {"HOME", home()},
        {"XDG_CONFIG_HOME", xdg()},
        {"PATH", bin() + ":" + SystemPath()},
        {"SKRIB_API_BASE", std::nullopt},
        {"SKRIB_DOCS_BASE", std::nullopt},
        {"SKRIB_DOCS_EDITOR", std::nullopt},
    };
    for (auto& [name, value] : env) all[name] = value;
    return testutil::RunBinary(SKRIB_BIN, {.args = std::move(args),
                                           .env = std::move(all),
                                           .cwd = cwd,
                                           .time_limit = std::chrono::seconds(60)});
  }

  static std::string SystemPath() {
    const char* path = std::getenv("PATH");
    return path && *path ? path : "/usr/bin:/bin";
  }

 private:
  // First, as the script below is made from its path.
  testutil::TempDir root_;

  std::string calls() const { return root_.path() + "/calls.log"; }
  std::string state() const { return root_.path() + "/running"; }

  // Acts as `systemctl --user` does for one unit: "show" answers from the
  // state file that start and stop keep; stopping a unit without a unit file
  // fails as systemd's does.
  const std::string kSystemctl =
      "state='" + state() + "'\n"
      "case \"$2\" in\n"
      "  start)\n"
      "    if [ -f '" + root_.path() + "/start-fails' ]; then\n"
      "      echo 'Job for skrib.service failed because the control process exited with error code.' >&2; exit 1\n"
      "    fi\n"
      "    echo active > \"$state\" ;;\n"
      "  stop)\n"
      "    if [ ! -f '" + unit() + "' ]; then\n"
      "      echo 'Failed to stop skrib.service: Unit skrib.service not loaded.' >&2; exit 5\n"
      "    fi\n"
      "    rm -f \"$state\" ;;\n"
      "  show)\n"
      "    if [ -f \"$state\" ]; then printf 'MainPID=4242\\nActiveState=active\\n'\n"
      "    else printf 'MainPID=0\\nActiveState=inactive\\n'; fi ;;\n"
      "  enable) echo \"Created symlink $HOME/.config/systemd/user/default.target.wants/skrib.service.\" >&2 ;;\n"
      "esac\n";

};

}  // namespace skrib::e2e
