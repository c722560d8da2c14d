// Build-time settings: the version and the public roots of the services the
// program talks to.
#pragma once

#include <string_view>

#ifndef SKRIB_VERSION
#define SKRIB_VERSION "0.1.0"
#endif

namespace skrib::settings {

inline constexpr std::string_view kVersion = SKRIB_VERSION;
// The backend's public HTTPS origin, the default of `login --api`.
inline constexpr std::string_view kDefaultAPIBase = "https://skrib.app";
// Google Docs API service root.
inline constexpr std::string_view kDocsBase = "https://docs.googleapis.com";
// Google Drive API service root (held by the Docs client, used by nothing).
inline constexpr std::string_view kDriveBase = "https://www.googleapis.com/drive/v3";
// The Docs web editor's origin, for Doc URLs.
inline constexpr std::string_view kDocsEditor = "https://docs.google.com";

}  // namespace skrib::settings
