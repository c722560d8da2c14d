#include "skrib/device_label.h"

#include <unistd.h>

#include "base/text.h"

namespace skrib::cli::detail {

std::string deviceLabelFrom(const LabelSources& sources) {
  if (sources.runTool) {
    auto out = sources.runTool({"scutil", "--get", "ComputerName"});
    if (out && out->exit_status == 0) {
      std::string_view name = TrimSpace(out->out);
      if (!name.empty()) return std::string(name);
    }
  }
  if (sources.hostName) {
    if (auto host = sources.hostName(); host && !host->empty()) return *host;
  }
  return "device";
}

std::optional<std::string> systemHostName() {
  // Host names are at most 255 bytes; one that fills the buffer may come
  // back without its NUL, hence the spare byte.
  char buf[257] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return std::nullopt;
  return std::string(buf);
}

}  // namespace skrib::cli::detail
