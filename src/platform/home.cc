#include "platform/home.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace skrib::platform {

const Error ErrNoUserHome("User home directory not found.");

Result<std::string> UserHome() {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 16384);
  passwd entry;
  passwd* found = nullptr;
  while (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) == ERANGE && buf.size() < (1u << 20)) {
    buf.resize(buf.size() * 2);
  }
  if (found && found->pw_dir && *found->pw_dir) return std::string(found->pw_dir);
  const char* env = getenv("HOME");
  if (env && *env) return std::string(env);
  return Fail(ErrNoUserHome);
}

}  // namespace skrib::platform
