#include "skrib/device_label.h"

namespace skrib::cli {

// Linux has no `scutil`; the host name is the computer's name.
std::string deviceLabel() { return detail::deviceLabelFrom({.runTool = nullptr, .hostName = detail::systemHostName}); }

}  // namespace skrib::cli
