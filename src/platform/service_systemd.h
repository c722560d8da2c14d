// Escaping for systemd unit files (package-private, exposed for tests).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace skrib::platform::detail {

// One argument of an ExecStart= line that reaches the program as `word`:
// "%" doubled (specifiers), "$" doubled (variable expansion), backslash,
// double quotes and control characters escaped C-style, the whole in double
// quotes when it holds a space, a quote, a backslash or a control character,
// and a lone ";" (a command separator) as "\;".
std::string SystemdExecWord(std::string_view word);

// The ExecStart= value that runs `executable` (an absolute path) with
// `arguments`. systemd refuses an executable path that holds a quote, a
// backslash or a control character, and expands no variables in it; such a
// program is started through env(1), which takes its path as an ordinary
// argument. Fails for such a path that also holds "=", which env would take
// for a variable.
Result<std::string> SystemdExecStart(const std::string& executable, const std::vector<std::string>& arguments);

// The line "Environment=..." that sets `name` to `value` exactly, ending in
// a line break: quoted, "%", backslash and quotes escaped, control
// characters as \xNN.
std::string SystemdEnvironment(std::string_view name, std::string_view value);

// A value in which systemd expands only specifiers (Description=, the path of
// StandardOutput=append:): "%" doubled.
std::string SystemdSpecifierEscape(std::string_view value);

}  // namespace skrib::platform::detail
