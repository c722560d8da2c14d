#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/process.h"

namespace skrib::cli {

// A non-empty display name for this computer, sent at sign-in: the
// ComputerName that `scutil` reports on macOS, else the host name, else
// "device".
std::string deviceLabel();

namespace detail {

// Where deviceLabel looks, so tests can stand in for the system.
struct LabelSources {
  // Runs a system tool and captures its output; empty where the platform has
  // no `scutil`.
  std::function<Result<platform::ProcessOutput>(const std::vector<std::string>&)> runTool;
  // The operating system's host name, if it has one.
  std::function<std::optional<std::string>()> hostName;
};

std::string deviceLabelFrom(const LabelSources& sources);

std::optional<std::string> systemHostName();

}  // namespace detail
}  // namespace skrib::cli
