#include <unistd.h>

#include <cerrno>

#include "base/atomic_file.h"
#include "base/json_out.h"
#include "config/clean_path.h"
#include "config/config.h"
#include "config/json_fields.h"

namespace skrib::config {

namespace {

constexpr std::string_view kKeys[] = {"api_base", "device_token", "device_id"};

Result<std::string> credentialsDir() {
  auto base = baseDir();
  if (!base) return Fail(base.error());
  return CleanPath(*base + "/skrib");
}

}  // namespace

Result<std::string> Path() {
  auto dir = credentialsDir();
  if (!dir) return Fail(dir.error());
  return *dir + "/credentials.json";
}

Result<std::optional<Credentials>> Load() {
  auto path = Path();
  if (!path) return Fail(path.error());
  auto data = ReadFile(*path);
  if (!data) {
    if (IsNotExist(data.error())) return std::nullopt;
    return Fail(data.error());
  }
  auto values = ReadStringFields(*data, kKeys, *path);
  if (!values) return Fail(values.error());
  return Credentials{
      .APIBase = std::move((*values)[0]),
      .DeviceToken = std::move((*values)[1]),
      .DeviceID = std::move((*values)[2]),
  };
}

Result<bool> Remove() {
  auto path = Path();
  if (!path) return Fail(path.error());
  if (unlink(path->c_str()) == 0) return true;
  if (errno == ENOENT) return false;
  return Fail(ErrnoError("remove", *path, errno));
}

Result<void> Save(const Credentials& credentials) {
  auto dir = credentialsDir();
  if (!dir) return Fail(dir.error());
  if (auto made = MakeDirs(*dir, 0700); !made) return made;
  std::vector<JsonField> fields = {
      {kKeys[0], credentials.APIBase},
      {kKeys[1], credentials.DeviceToken},
  };
  if (!credentials.DeviceID.empty()) fields.emplace_back(kKeys[2], credentials.DeviceID);
  return WriteFileAtomic(*dir + "/credentials.json", JsonIndentedObject(fields), {.mode = 0600});
}

}  // namespace skrib::config
