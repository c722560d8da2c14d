// The backend's sync registry: linked pairs with their status, and the
// device's offline report. Stateless calls; each takes the caller's context,
// the backend base URL and the device token, and keeps nothing between calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace skrib::api {

// A linked pair as the backend lists it.
struct Sync {
  std::string ID;            // "id"
  std::string LocalPath;     // "local_path"
  std::string GoogleDocID;   // "google_doc_id"
  std::string DocURL;        // "doc_url"
  std::string Status;        // "status"
  std::string StatusDetail;  // "status_detail"
  // Not the backend's: set on this computer from the pair's link, the file
  // the pair was bound to when linked, every symbolic link resolved. Empty
  // when not known; then the pair is not held to one file.
  std::string RealPath;

  bool operator==(const Sync&) const = default;
};

// The body that creates a pair; an empty DocURL is left out of the JSON.
struct SyncInput {
  std::string LocalPath;
  std::string GoogleDocID;
  std::string DocURL;
};

struct SyncList {
  std::vector<Sync> Syncs;
  bool Connected = false;  // a Google account is connected to the dashboard
};

// Status 401 from CreateSync, ListSyncs or UpdateSyncStatus: the device was
// removed or logged out. Callers recognise it by identity (Is), also when
// wrapped.
extern const Error ErrDeviceRevoked;

// POST /api/syncs; exactly 201 is success.
Result<Sync> CreateSync(const Context& ctx, std::string_view baseURL, std::string_view deviceToken,
                        std::string_view localPath, std::string_view googleDocID, std::string_view docURL);

// GET /api/syncs; exactly 200 is success.
Result<SyncList> ListSyncs(const Context& ctx, std::string_view baseURL, std::string_view deviceToken);

// PATCH /api/syncs/<id>; any 2xx is success. An empty lastSyncedAt is left
// out of the request.
Result<void> UpdateSyncStatus(const Context& ctx, std::string_view baseURL, std::string_view deviceToken,
                              std::string_view syncID, std::string_view status, std::string_view detail,
                              std::string_view lastSyncedAt);

// POST /api/device/offline; any 2xx is success.
Result<void> ReportOffline(const Context& ctx, std::string_view baseURL, std::string_view deviceToken);

// The Doc ID inside a Docs URL ("/document/d/<id>"), else the text with
// white space trimmed from both ends. Never fails.
std::string ParseDocID(std::string_view text);

}  // namespace skrib::api
