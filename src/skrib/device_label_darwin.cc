#include "skrib/device_label.h"

namespace skrib::cli {

std::string deviceLabel() {
  return detail::deviceLabelFrom({.runTool = platform::RunProcess, .hostName = detail::systemHostName});
}

}  // namespace skrib::cli
