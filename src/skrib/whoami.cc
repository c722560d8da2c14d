#include "skrib/whoami.h"

#include <sys/stat.h>
#include <time.h>

#include "base/text.h"
#include "config/config.h"
#include "skrib/device_label.h"
#include "skrib/must_creds.h"

namespace skrib::cli {

std::string whoamiLine() {
  auto creds = signedInCreds();
  if (!creds) return "not signed in — run: skrib login";
  std::string line = "signed in to " + creds->APIBase + " as " + Quote(deviceLabel());
  // The file is written at sign-in and emptied of its token at sign-out, so
  // while it holds a token its time is the sign-in's.
  auto path = config::Path();
  struct stat st;
  if (path && ::stat(path->c_str(), &st) == 0) {
    tm local{};
    localtime_r(&st.st_mtime, &local);
    char buf[32];
    strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &local);
    line += std::string(" since ") + buf;
  }
  return line;
}

}  // namespace skrib::cli
