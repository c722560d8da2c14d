// The sync registry calls. Each tests the status its table row names:
// 401 means a revoked device on the three registry calls, any other
// unexpected status is reported with the status text and the reply body.
#include <nlohmann/json.hpp>

#include "api/api.h"
#include "api/backend_call.h"
#include "base/text.h"

namespace skrib::api {

const Error ErrDeviceRevoked("unauthorized: device removed or logged out \u2014 run `skrib login`");

namespace {

// The reply body is trimmed so that a final newline does not end up in the error message.
std::string StatusAndBody(const platform::HttpResponse& res) {
  return res.StatusText() + ": " + std::string(TrimSpace(res.body));
}

// Fills a Sync from a table that pairs each JSON key with a member. Keys the object lacks leave
// their member empty, and RealPath is not in the table, so it is always empty here.
Result<Sync> DecodeSync(const nlohmann::json& object) {
  Sync s;
  struct Field {
    const char* key;
    std::string Sync::*member;
  };
  static constexpr Field kFields[] = {
      {"id", &Sync::ID},
      {"local_path", &Sync::LocalPath},
      {"google_doc_id", &Sync::GoogleDocID},
      {"doc_url", &Sync::DocURL},
      {"status", &Sync::Status},
      {"status_detail", &Sync::StatusDetail},
  };
  // The readers treat a non-object as having no fields, so without this check an entry such as 5
  // would pass as an empty pair. Null is let through and does give an empty Sync.
  if (!object.is_null() && !object.is_object()) {
    return Fail(std::string("json: cannot unmarshal ") + object.type_name() + " into a sync");
  }
  for (const auto& f : kFields) {
    if (auto r = ReadString(object, f.key, s.*f.member); !r) return Fail(r.error());
  }
  return s;
}

}  // namespace

Result<Sync> CreateSync(const Context& ctx, std::string_view baseURL, std::string_view deviceToken,
                        std::string_view localPath, std::string_view googleDocID, std::string_view docURL) {
  // ordered_json writes the keys in the order they are added here.
  nlohmann::ordered_json body = {{"local_path", localPath}, {"google_doc_id", googleDocID}};
  if (!docURL.empty()) body["doc_url"] = docURL;
  auto res = CallBackend(ctx, baseURL, deviceToken, "POST", "/api/syncs", EncodeJSON(body));
  if (!res) return Fail(res.error());
  // Tested before the general status check, which would otherwise turn a revoked device into an
  // ordinary "create sync failed" message.
  if (res->status == 401) return Fail(ErrDeviceRevoked);
  if (res->status != 201) return Fail("create sync failed: " + StatusAndBody(*res));
  auto reply = DecodeObject(res->body);
  if (!reply) return Fail(reply.error());
  auto sync = ReadObject(*reply, "sync");
  if (!sync) return Fail(sync.error());
  // A 201 reply without "sync" still counts as success, so the caller can receive a Sync whose ID
  // is empty.
  if (!*sync) return Sync{};
  return DecodeSync(**sync);
}

Result<SyncList> ListSyncs(const Context& ctx, std::string_view baseURL, std::string_view deviceToken) {
  auto res = CallBackend(ctx, baseURL, deviceToken, "GET", "/api/syncs");
  if (!res) return Fail(res.error());
  if (res->status == 401) return Fail(ErrDeviceRevoked);
  if (res->status != 200) return Fail("list syncs failed: " + StatusAndBody(*res));
  auto reply = DecodeObject(res->body);
  if (!reply) return Fail(reply.error());
  SyncList list;
  auto syncs = ReadArray(*reply, "syncs");
  if (!syncs) return Fail(syncs.error());
  // An absent or null "syncs" gives an empty list, not an error.
  if (*syncs) {
    for (const auto& item : **syncs) {
      auto sync = DecodeSync(item);
      // One malformed entry fails the whole call, so a caller never takes a partial list for the
      // full one.
      if (!sync) return Fail(sync.error());
      list.Syncs.push_back(std::move(*sync));
    }
  }
  // `Connected` keeps its default of false when the reply does not say.
  if (auto r = ReadBool(*reply, "connected", list.Connected); !r) return Fail(r.error());
  return list;
}

Result<void> UpdateSyncStatus(const Context& ctx, std::string_view baseURL, std::string_view deviceToken,
                              std::string_view syncID, std::string_view status, std::string_view detail,
                              std::string_view lastSyncedAt) {
  // `detail` is sent even when it is empty, unlike `last_synced_at` below.
  nlohmann::ordered_json body = {{"status", status}, {"detail", detail}};
  if (!lastSyncedAt.empty()) body["last_synced_at"] = lastSyncedAt;
  // The ID is escaped because it becomes part of the URL path, where reserved characters would
  // change which resource is addressed.
  auto res = CallBackend(ctx, baseURL, deviceToken, "PATCH", "/api/syncs/" + platform::PathEscape(syncID),
                         EncodeJSON(body));
  if (!res) return Fail(res.error());
  if (res->status == 401) return Fail(ErrDeviceRevoked);
  if (!res->Success()) return Fail("update sync status failed: " + StatusAndBody(*res));
  return Ok();
}

Result<void> ReportOffline(const Context& ctx, std::string_view baseURL, std::string_view deviceToken) {
  auto res = CallBackend(ctx, baseURL, deviceToken, "POST", "/api/device/offline");
  if (!res) return Fail(res.error());
  // A 401 gets no special treatment here: it is reported like other failures, by status text alone
  // and without the reply body.
  if (!res->Success()) return Fail("report offline failed: " + res->StatusText());
  return Ok();
}

}  // namespace skrib::api
