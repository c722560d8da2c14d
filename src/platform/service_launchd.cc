// The launchd realisation: an agent file in ~/Library/LaunchAgents, loaded
// and unloaded with launchctl.
#include <fmt/format.h>

#include <string_view>

#include "base/atomic_file.h"
#include "base/text.h"
#include "platform/service_control.h"

namespace skrib::platform {

namespace {

// The escapes of an HTML text template: launchd reads the file as XML, and
// these five keep any path intact in it.
std::string EscapeXml(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // One pass over the input, so the ampersands it adds are not escaped again: a&b<c becomes
  // a&amp;b&lt;c.
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      default: out += c;
    }
  }
  return out;
}

const char* PlistBool(bool b) { return b ? "<true/>" : "<false/>"; }

// Home /Users/me, name skrib and stream err give /Users/me/skrib.err.log. The path is returned
// raw; RenderPlist escapes it.
std::string LogPath(const std::string& home, const std::string& name, std::string_view stream) {
  return fmt::format("{}/{}.{}.log", home, name, stream);
}

std::string RenderPlist(const ServiceConfig& config, const std::string& home, const std::string& executable) {
  // args and environment are built as finished markup, each value escaped on the way in, so the
  // format call below inserts both as they are; escaping them there would turn their tags into
  // text. The executable comes first, then the arguments in their order.
  std::string args = fmt::format("\t\t<string>{}</string>\n", EscapeXml(executable));
  for (const std::string& a : config.arguments) args += fmt::format("\t\t<string>{}</string>\n", EscapeXml(a));
  std::string environment;
  if (!config.environment.empty()) {
    environment = "\t<key>EnvironmentVariables</key>\n\t<dict>\n";
    for (const auto& [name, value] : config.environment) {
      environment += fmt::format("\t\t<key>{}</key>\n\t\t<string>{}</string>\n", EscapeXml(name), EscapeXml(value));
    }
    environment += "\t</dict>\n";
  }
  // The placeholders are filled by position: environment, keep alive, label, arguments, run at
  // load, error log, output log. Moving a key in the template means moving its value in the
  // argument list too. Inserted values are not scanned for braces, so a path holding {} stays
  // intact.
  return fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n"
      "<dict>\n"
      "\t<key>Disabled</key>\n"
      "\t<false/>\n"
      "{}"
      "\t<key>KeepAlive</key>\n"
      "\t{}\n"
      "\t<key>Label</key>\n"
      "\t<string>{}</string>\n"
      "\t<key>ProgramArguments</key>\n"
      "\t<array>\n"
      "{}"
      "\t</array>\n"
      "\t<key>RunAtLoad</key>\n"
      "\t{}\n"
      "\t<key>SessionCreate</key>\n"
      "\t<false/>\n"
      "\t<key>StandardErrorPath</key>\n"
      "\t<string>{}</string>\n"
      "\t<key>StandardOutPath</key>\n"
      "\t<string>{}</string>\n"
      "</dict>\n"
      "</plist>\n",
      environment, PlistBool(config.keep_alive), EscapeXml(config.name), args, PlistBool(config.run_at_load),
      EscapeXml(LogPath(home, config.name, "err")), EscapeXml(LogPath(home, config.name, "out")));
}

// launchctl reports some failures only on its error stream, with exit status
// 0; "Operation now in progress" there is not a failure.
Result<void> CheckLaunchctl(const std::vector<std::string>& argv, const Result<ProcessOutput>& out) {
  if (!out) return Fail(out.error());
  // The match is on the end of the text, line break included, so other messages before that last
  // line pass too. A nonzero exit status fails whatever the stream says.
  bool stderr_fails = !out->err.empty() && !EndsWith(out->err, "Operation now in progress\n");
  if (out->exit_status != 0 || stderr_fails) return Fail(CommandFailure(argv, *out));
  return Ok();
}

// True when `launchctl list <label>` output holds `"PID" = <digits>;`.
bool HasPid(std::string_view listing) {
  constexpr std::string_view kKey = "\"PID\" = ";
  for (size_t at = listing.find(kKey); at != std::string_view::npos; at = listing.find(kKey, at + 1)) {
    // For "PID" = 412; the key is 8 characters long, i stops on the semicolon after 3 digits and
    // the answer is true. Without digits, or with another character after them, the search goes on
    // to the next occurrence.
    size_t i = at + kKey.size();
    size_t digits = 0;
    while (i < listing.size() && listing[i] >= '0' && listing[i] <= '9') ++i, ++digits;
    if (digits > 0 && i < listing.size() && listing[i] == ';') return true;
  }
  return false;
}

class LaunchdService : public detail::ControlledService {
 public:
  LaunchdService(ServiceConfig config, ServiceHost host) : ControlledService(std::move(config), std::move(host)) {}

  Result<ServiceStatus> Status() override {
    // list is given the label, where load and unload are given the agent file's path.
    std::vector<std::string> argv = {"launchctl", "list", config_.name};
    auto out = RunCommand(argv);
    if (!out) return Fail(out.error());
    // A label launchd does not know fails the listing; that is "not running".
    if (HasPid(out->out)) return ServiceStatus::kRunning;
    return detail::StoppedOrNotInstalled(AgentPath());
  }

 protected:
  Result<void> DoInstall() override {
    auto home = Home();
    if (!home) return Fail(home.error());
    const std::string path = AgentPathIn(*home);
    // Looked at before anything is made, so a repeated install does not even touch the folder.
    // CreateServiceFile checks again at the moment of creation.
    if (detail::PathExists(path)) return Fail("Init already exists: " + path);
    auto made = MakeDirs(*home + "/Library/LaunchAgents", 0700);
    if (!made) return made;
    auto exe = Executable();
    if (!exe) return Fail(exe.error());
    // Only the file is written here; launchd is not told of it until Start loads it.
    return detail::CreateServiceFile(path, RenderPlist(config_, *home, *exe));
  }

  Result<void> DoUninstall() override {
    auto path = AgentPath();
    if (!path) return Fail(path.error());
    (void)DoStop();  // not loaded is fine: the file goes either way
    // Removed after the stop, because unload is given this path. A file that is already gone makes
    // the uninstall fail.
    return detail::RemoveFile(*path);
  }

  Result<void> DoStart() override { return Launchctl("load"); }
  // unload takes the job out of launchd, so KeepAlive does not bring the program back after a
  // stop.
  Result<void> DoStop() override { return Launchctl("unload"); }

 private:
  std::string AgentPathIn(const std::string& home) const {
    return home + "/Library/LaunchAgents/" + config_.name + ".plist";
  }
  Result<std::string> AgentPath() const {
    auto home = Home();
    if (!home) return Fail(home.error());
    return AgentPathIn(*home);
  }

  Result<void> Launchctl(const std::string& verb) {
    auto path = AgentPath();
    if (!path) return Fail(path.error());
    std::vector<std::string> argv = {"launchctl", verb, *path};
    return CheckLaunchctl(argv, RunCommand(argv));
  }
};

}  // namespace

Result<std::unique_ptr<ServiceManager>> NewLaunchdService(const ServiceConfig& config, ServiceHost host) {
  return detail::MakeService<LaunchdService>(config, std::move(host));
}

}  // namespace skrib::platform
