// The systemd realisation: a user unit in the user's systemd folder, driven
// with `systemctl --user`. It stands in for the launchd agent where there is
// no launchd: enabled for default.target to start at login, Restart=always to
// stay alive, output appended to the same two log files in the home folder.
#include "platform/service_systemd.h"

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/text.h"
#include "platform/service_control.h"

namespace skrib::platform {

namespace detail {

std::string SystemdSpecifierEscape(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

std::string SystemdExecWord(std::string_view word) {
  // A lone ";" would separate two commands.
  if (word == ";") return "\\;";
  std::string out;
  bool quote = word.empty();
  for (char c : word) {
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '%': out += "%%"; break;
      case '$': out += "$$"; break;
      case '\\': out += "\\\\"; quote = true; break;
      case '"': out += "\\\""; quote = true; break;
      case '\n': out += "\\n"; quote = true; break;
      case '\t': out += "\\t"; quote = true; break;
      case ' ':
      case '\'': out += c; quote = true; break;
      default:
        if (u < 0x20 || u == 0x7f) {
          out += fmt::format("\\x{:02x}", u);
          quote = true;
        } else {
          out += c;
        }
    }
  }
  return quote ? "\"" + out + "\"" : out;
}

std::string SystemdEnvironment(std::string_view name, std::string_view value) {
  // Environment= takes one quoted "NAME=value" with C escapes and expands
  // specifiers, but no variables: "$" stays as it is.
  std::string assignment = std::string(name) + "=" + std::string(value);
  std::string out = "Environment=\"";
  for (char c : assignment) {
    auto u = static_cast<unsigned char>(c);
    if (c == '%') {
      out += "%%";
    } else if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7f) {
      out += fmt::format("\\x{:02x}", u);
    } else {
      out += c;
    }
  }
  return out + "\"\n";
}

Result<std::string> SystemdExecStart(const std::string& executable, const std::vector<std::string>& arguments) {
  bool plain = true;
  for (char c : executable) {
    auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\'' || c == '\\' || u < 0x20 || u == 0x7f) plain = false;
  }
  std::string line;
  if (plain) {
    line = SystemdSpecifierEscape(executable);
    if (executable.find(' ') != std::string::npos) line = "\"" + line + "\"";
  } else {
    if (executable.find('=') != std::string::npos) {
      return Fail("cannot start " + Quote(executable) +
                  " from a systemd unit: its path holds a quote or a backslash, and \"=\"");
    }
    line = "/usr/bin/env ";
    line += SystemdExecWord(executable);
  }
  // Appended piece by piece: g++ 12 at -O2 misreads `"…" + <temporary>` as an
  // overlapping copy (-Wrestrict).
  for (const std::string& a : arguments) {
    line += ' ';
    line += SystemdExecWord(a);
  }
  return line;
}

}  // namespace detail

namespace {

std::string LogPath(const std::string& home, const std::string& name, std::string_view stream) {
  return fmt::format("{}/{}.{}.log", home, name, stream);
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\n\r") != std::string_view::npos; }

Result<std::string> RenderUnit(const ServiceConfig& config, const std::string& home, const std::string& executable) {
  // A line break would end the setting and start another: refuse rather than
  // write a unit that does something else.
  for (const std::string* s : {&home, &executable, &config.description, &config.display_name}) {
    if (HasLineBreak(*s)) return Fail("cannot write a unit for " + Quote(*s) + ": it holds a line break");
  }
  auto exec = detail::SystemdExecStart(executable, config.arguments);
  if (!exec) return Fail(exec.error());
  const std::string& description = config.description.empty() ? config.display_name : config.description;
  std::string unit = fmt::format(
      "[Unit]\n"
      "Description={}\n"
      "\n"
      "[Service]\n"
      "ExecStart={}\n",
      detail::SystemdSpecifierEscape(description), *exec);
  for (const auto& [name, value] : config.environment) unit += detail::SystemdEnvironment(name, value);
  if (config.keep_alive) {
    // launchd waits 10 s between restarts; without a pause, a program that
    // fails at start (not signed in yet) would hit systemd's start limit in
    // a second and be given up on.
    unit += "Restart=always\nRestartSec=10\n";
  }
  unit += fmt::format(
      "StandardOutput=append:{}\n"
      "StandardError=append:{}\n"
      "\n"
      "[Install]\n"
      "WantedBy=default.target\n",
      detail::SystemdSpecifierEscape(LogPath(home, config.name, "out")),
      detail::SystemdSpecifierEscape(LogPath(home, config.name, "err")));
  return unit;
}

class SystemdService : public detail::ControlledService {
 public:
  SystemdService(ServiceConfig config, ServiceHost host) : ControlledService(std::move(config), std::move(host)) {}

  Result<ServiceStatus> Status() override {
    auto out = RunCommand(SystemctlArgv({"show", UnitName(), "--property=ActiveState,MainPID"}));
    if (!out) return Fail(out.error());
    if (out->exit_status == 0 && IsRunning(out->out)) return ServiceStatus::kRunning;
    return detail::StoppedOrNotInstalled(UnitPath());
  }

 protected:
  Result<void> DoInstall() override {
    auto path = UnitPath();
    if (!path) return Fail(path.error());
    if (detail::PathExists(*path)) return Fail("Init already exists: " + *path);
    auto home = Home();
    if (!home) return Fail(home.error());
    auto exe = Executable();
    if (!exe) return Fail(exe.error());
    auto unit = RenderUnit(config_, *home, *exe);
    if (!unit) return Fail(unit.error());
    auto made = MakeDirs(path->substr(0, path->rfind('/')), 0700);
    if (!made) return made;
    auto created = detail::CreateServiceFile(*path, *unit);
    if (!created) return created;
    auto reloaded = RunSystemctl({"daemon-reload"});
    if (!reloaded) return reloaded;
    if (!config_.run_at_load) return Ok();
    return RunSystemctl({"enable", UnitName()});
  }

  Result<void> DoUninstall() override {
    auto path = UnitPath();
    if (!path) return Fail(path.error());
    (void)DoStop();  // not running is fine: the unit goes either way
    if (detail::PathExists(*path)) {
      auto disabled = RunSystemctl({"disable", UnitName()});
      if (!disabled) return disabled;
    }
    auto removed = detail::RemoveFile(*path);
    if (!removed) return removed;
    return RunSystemctl({"daemon-reload"});
  }

  Result<void> DoStart() override { return RunSystemctl({"start", UnitName()}); }
  Result<void> DoStop() override { return RunSystemctl({"stop", UnitName()}); }

 private:
  std::string UnitName() const { return config_.name + ".service"; }

  Result<std::string> UnitPath() const {
    // XDG_CONFIG_HOME counts only when absolute, as the XDG rules say.
    std::string base = host_.getenv("XDG_CONFIG_HOME");
    if (base.empty() || base[0] != '/') {
      auto home = Home();
      if (!home) return Fail(home.error());
      base = *home + "/.config";
    }
    return base + "/systemd/user/" + UnitName();
  }

  static std::vector<std::string> SystemctlArgv(std::vector<std::string> args) {
    args.insert(args.begin(), {"systemctl", "--user"});
    return args;
  }

  // systemctl writes progress to its error stream on success ("Created
  // symlink ..."), so only the exit status tells a failure.
  Result<void> RunSystemctl(std::vector<std::string> args) const {
    auto argv = SystemctlArgv(std::move(args));
    auto out = RunCommand(argv);
    if (!out) return Fail(out.error());
    if (out->exit_status != 0) return Fail(CommandFailure(argv, *out));
    return Ok();
  }

  // `show` prints one "Key=value" line per property, in its own order.
  static bool IsRunning(std::string_view show) {
    bool active = false, has_pid = false;
    for (std::string_view line : SplitLines(show)) {
      if (line == "ActiveState=active") active = true;
      if (StartsWith(line, "MainPID=")) {
        std::string_view pid = line.substr(8);
        has_pid = !pid.empty() && pid != "0" && pid.find_first_not_of("0123456789") == std::string_view::npos;
      }
    }
    return active && has_pid;
  }
};

}  // namespace

Result<std::unique_ptr<ServiceManager>> NewSystemdService(const ServiceConfig& config, ServiceHost host) {
  return detail::MakeService<SystemdService>(config, std::move(host));
}

}  // namespace skrib::platform
