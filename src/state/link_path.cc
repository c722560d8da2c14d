#include <stdlib.h>

#include <memory>
#include <optional>
#include <vector>

#include "base/atomic_file.h"
#include "base/text.h"
#include "config/clean_path.h"
#include "config/config.h"
#include "config/user_config_dir.h"
#include "state/state.h"

namespace skrib::state {

namespace {

// The folders where skrib keeps its credentials, snapshots and links: the
// one in use, and the user's default one when SKRIB_CONFIG_HOME points
// elsewhere. A folder that cannot be determined holds nothing to protect.
std::vector<std::string> skribFolders() {
  std::vector<std::string> folders;
  for (auto base : {config::baseDir(), config::detail::userConfigDir()}) {
    if (base) folders.push_back(config::CleanPath(*base + "/skrib"));
  }
  return folders;
}

// The path with every symbolic link resolved; for a file not made yet, its
// folder's. std::nullopt when neither exists.
std::optional<std::string> resolved(const std::string& path) {
  if (auto real = RealFile(path)) return real;
  auto folder = RealFile(DirOf(path));
  if (!folder) return std::nullopt;
  return (*folder == "/" ? "" : *folder) + "/" + BaseOf(path);
}

bool isWithin(std::string_view path, std::string_view folder) {
  return path == folder || (path.starts_with(folder) && path[folder.size()] == '/');
}

}  // namespace

std::optional<std::string> RealFile(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

std::string BoundFile(const Link& link) {
  if (!link.RealPath.empty()) return link.RealPath;
  return RealFile(link.LocalPath).value_or("");
}

Result<void> CheckLinkPath(std::string_view path) {
  if (!path.starts_with("/") || config::CleanPath(path) != path) {
    return Fail(Quote(path) + " is not an absolute, clean path");
  }
  const std::string p(path);
  const std::optional<std::string> real = resolved(p);
  for (const std::string& folder : skribFolders()) {
    const std::optional<std::string> realFolder = resolved(folder);
    if (isWithin(p, folder) || (real && realFolder && isWithin(*real, *realFolder))) {
      return Fail(Quote(p) + " is inside skrib's own folder " + folder);
    }
  }
  return Ok();
}

}  // namespace skrib::state
