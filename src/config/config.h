// This computer's sign-in record (the credentials file) and its device
// identity, and the base folder under which the program keeps all its state.
//
// The file is `skrib/credentials.json` in the base folder: one JSON object
// with the keys api_base, device_token and device_id in that order (device_id
// left out when empty), two-space indentation, no newline after the closing
// brace, "<", ">", "&", U+2028 and U+2029 written as \u escapes. It is written
// with mode 0600 in a folder created with mode 0700, and replaced atomically,
// so a Save that does not complete leaves the previous file whole.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"

namespace skrib::config {

struct Credentials {
  std::string APIBase{};      // the backend that issued the token (HTTPS origin, maybe with a path)
  std::string DeviceToken{};  // a secret: stored only in the file, never printed; empty: not logged in
  std::string DeviceID{};     // this installation's identity, a version-4 UUID

  bool operator==(const Credentials&) const = default;
};

// The base folder of all state: $SKRIB_CONFIG_HOME when set and not empty,
// otherwise the user's configuration folder ("$HOME/Library/Application
// Support" on macOS; $XDG_CONFIG_HOME when absolute, else "$HOME/.config", on
// Linux). Fails with "$HOME is not defined" when HOME is needed and empty.
// Not cleaned; callers clean what they join onto it.
Result<std::string> baseDir();

// The credentials file's path, cleaned. Fails only when baseDir does.
Result<std::string> Path();

// The stored credentials; std::nullopt when there is no file (not logged
// in). Read and parse errors are returned as they are. Keys other than the
// three are ignored and missing keys read as empty.
Result<std::optional<Credentials>> Load();

// Writes the credentials file, creating its folder (mode 0700) as needed.
Result<void> Save(const Credentials& credentials);

// Deletes the credentials file: this computer is then signed out. False
// when there was no file.
Result<bool> Remove();

// A random version-4 UUID in lowercase 8-4-4-4-12 form, from the system's
// cryptographically secure random source. Fails only when that source does.
Result<std::string> GenerateDeviceID();

}  // namespace skrib::config
