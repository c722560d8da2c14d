// Everything the emulator knows, behind one lock: documents, devices and
// their tokens, Google access tokens, linked pairs, status reports, the
// call log and pending faults. With a state file, every change is written
// through atomically.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "emulator/doc_model.h"
#include "emulator/ids.h"
#include "emulator/style_json.h"

namespace skrib::emulator {

struct Settings {
  Modes modes;
  int64_t token_lifetime = 3600;  // seconds, the expires_in of POST /api/token
  int64_t write_quota = 60;       // per minute, 0 for none
  int64_t read_quota = 300;       // per minute, 0 for none
  bool connected = true;          // a Google account is connected on the dashboard
  bool auto_approve = false;      // sign-in and picker pages redirect at once
  std::string pick_doc;           // the Doc the picker takes on auto-approve; "" for the newest
  // The Drive scope of access tokens vended from now on, as the backend
  // asked for it at sign-in: "drive" (every file the user can open),
  // "drive.file" (only files this app created or the user picked for it)
  // or "none".
  std::string drive_scope = "drive.file";
  int64_t drive_quota = 12000;  // Drive queries per minute per user, 0 for none
};

struct Device {
  std::string id, label;
  bool online = false;
  bool revoked = false;
  std::string signed_in_at, last_seen;
};

// Tokens are kept only as SHA-256 digests: the state file holds no secret.
struct DeviceToken {
  std::string digest;
  std::string device_id;
  bool revoked = false;
};

struct AccessToken {
  std::string digest;
  int64_t expires_unix = 0;
  std::string drive_scope;  // Settings::drive_scope when it was vended
};

// One entry of the Drive changes feed: the latest change of a file. Its ID
// is the page token that lists from it.
struct ChangeRecord {
  int64_t id = 0;
  std::string file_id, time;
  bool removed = false;     // gone from the user's Drive
  bool app_opened = false;  // the file was one drive.file shows
};

struct SyncRecord {
  std::string id, device_id, local_path, google_doc_id, doc_url, status, status_detail, last_synced_at,
      updated_at;
};

// One PATCH of a pair's status, or one offline report.
struct Report {
  int64_t seq = 0;
  std::string at, device_id, kind;  // kind: "status" or "offline"
  std::string sync_id, status, detail, last_synced_at;
};

struct CallRecord {
  int64_t seq = 0;
  std::string method, path, route;
  int status = 0;  // 0 for a dropped connection
  std::string fields;  // the partial response asked for, if any
};

// A fault armed for the next `remaining` calls of a route.
struct Fault {
  std::string route;  // a route name, or "*" for every logged route
  int64_t remaining = 1;
  int status = 0;     // 0: no status of its own, the call proceeds after the delay
  int64_t delay_ms = 0;
  bool drop = false;  // close the connection without an answer
  std::string body;   // overrides the route's usual error body
  int64_t retry_after = -1;  // Retry-After seconds; -1: 1 for 429 and 503, none otherwise
  std::string location;  // a redirect there (302 unless `status` is another 3xx)
};

// RFC 3339 UTC with whole seconds.
std::string NowRfc3339();
int64_t NowUnix();
// Lower-case hex SHA-256.
std::string Sha256Hex(std::string_view data);

class Store {
 public:
  Store(Settings settings, std::unique_ptr<IdSource> ids, std::string state_path);

  // Reads the state file when there is one; a missing file is an empty state.
  Result<void> Load();

  // Everything below takes the lock itself, except what runs inside With().
  template <class F>
  auto With(F&& f) {
    std::lock_guard lock(mu_);
    return f(*this);
  }

  // Writes the state file (callers hold the lock through With).
  void Persist();

  Settings settings;
  std::map<std::string, Document> docs;
  std::vector<Device> devices;
  std::vector<DeviceToken> device_tokens;
  std::vector<AccessToken> access_tokens;
  std::vector<SyncRecord> syncs;
  std::vector<Report> reports;
  std::vector<CallRecord> calls;
  std::vector<Fault> faults;
  std::deque<std::chrono::steady_clock::time_point> recent_reads, recent_writes, recent_drive;
  // The changes feed, each file once at its latest change, oldest first;
  // page tokens below first_token are rejected (the log before it is gone).
  std::vector<ChangeRecord> changes;
  int64_t change_seq = 0;
  int64_t first_token = 1;
  IdSource& ids() { return *ids_; }

  // Helpers for callers holding the lock.
  Document* FindDoc(const std::string& id);
  Device* FindDevice(const std::string& id);
  // The device behind a bearer device token, or nothing when the token is
  // unknown or revoked.
  Device* DeviceForToken(const std::string& token);
  // A new token for the device (created or signed in again), in the clear
  // for the one redirect that hands it over.
  std::string SignIn(const std::string& device_id, const std::string& label);
  std::string VendAccessToken();
  bool AccessTokenValid(const std::string& token);
  // The valid access token behind a bearer token, or nullptr.
  const AccessToken* FindAccessToken(const std::string& token);
  // Records a change of the Doc (or its removal) in the changes feed.
  void RecordChange(const std::string& file_id, bool removed = false);
  Modes ModesFor(const Document& doc) const;
  Document& CreateDoc(Document doc);
  int64_t NextSeq() { return ++seq_; }

  std::string StateJson() const;

 private:
  Result<void> LoadJson(const Json& j);

  std::mutex mu_;
  std::unique_ptr<IdSource> ids_;
  std::string state_path_;
  int64_t seq_ = 0;
  int64_t doc_seq_ = 0;
};

}  // namespace skrib::emulator
