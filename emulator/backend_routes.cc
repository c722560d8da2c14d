// The backend's API: the registry of linked pairs, the offline report and
// Google access-token vending, each behind a bearer device token.
#include <set>

#include "emulator/service.h"
#include "emulator/web.h"

namespace skrib::emulator {
namespace {

const std::set<std::string> kStatuses = {"synced", "clash_resolved", "error", "unsupported", "paused"};

Json SyncJson(const SyncRecord& s) {
  return {{"id", s.id},         {"local_path", s.local_path}, {"google_doc_id", s.google_doc_id},
          {"doc_url", s.doc_url}, {"status", s.status},       {"status_detail", s.status_detail}};
}

// The calling device, marked online; nullptr (with 401 written) when the
// token is missing, unknown or revoked.
Device* Authenticate(Store& s, const httplib::Request& req, httplib::Response& res) {
  Device* d = s.DeviceForToken(BearerToken(req));
  if (!d) {
    SendBackendError(res, 401, "unauthorized");
    return nullptr;
  }
  d->online = true;
  d->last_seen = NowRfc3339();
  return d;
}

std::string StringField(const Json& j, const char* key) {
  return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : "";
}

void CreateSync(Store& s, const httplib::Request& req, httplib::Response& res) {
  Device* d = Authenticate(s, req, res);
  if (!d) return;
  Json body;
  if (!ParseJsonBody(req, body) || !body.is_object()) return SendBackendError(res, 400, "invalid JSON body");
  std::string path = StringField(body, "local_path"), doc_id = StringField(body, "google_doc_id");
  if (path.empty() || doc_id.empty()) return SendBackendError(res, 400, "local_path and google_doc_id are required");
  // One file links to one Doc: linking the same path again replaces the pair.
  SyncRecord* sync = nullptr;
  for (SyncRecord& r : s.syncs) {
    if (r.device_id == d->id && r.local_path == path) sync = &r;
  }
  if (!sync) {
    SyncRecord fresh;
    fresh.id = RandomHex(8);
    fresh.device_id = d->id;
    fresh.local_path = path;
    s.syncs.push_back(std::move(fresh));
    sync = &s.syncs.back();
  }
  sync->google_doc_id = doc_id;
  sync->doc_url = StringField(body, "doc_url");
  sync->status = "pending";
  sync->status_detail = "";
  sync->updated_at = NowRfc3339();
  s.Persist();
  SendJson(res, 201, {{"sync", SyncJson(*sync)}});
}

void ListSyncs(Store& s, const httplib::Request& req, httplib::Response& res) {
  Device* d = Authenticate(s, req, res);
  if (!d) return;
  Json list = Json::array();
  for (const SyncRecord& r : s.syncs) {
    if (r.device_id == d->id) list.push_back(SyncJson(r));
  }
  s.Persist();
  SendJson(res, 200, {{"syncs", list}, {"connected", s.settings.connected}});
}

void UpdateSync(Store& s, const httplib::Request& req, httplib::Response& res) {
  Device* d = Authenticate(s, req, res);
  if (!d) return;
  SyncRecord* sync = nullptr;
  for (SyncRecord& r : s.syncs) {
    if (r.id == req.matches[1] && r.device_id == d->id) sync = &r;
  }
  if (!sync) return SendBackendError(res, 404, "sync not found");
  Json body;
  if (!ParseJsonBody(req, body) || !body.is_object()) return SendBackendError(res, 400, "invalid JSON body");
  std::string status = StringField(body, "status");
  if (!kStatuses.contains(status)) return SendBackendError(res, 400, "unknown status \"" + status + "\"");
  sync->status = status;
  sync->status_detail = StringField(body, "detail");
  if (body.contains("last_synced_at")) sync->last_synced_at = StringField(body, "last_synced_at");
  sync->updated_at = NowRfc3339();
  s.reports.push_back(Report{.seq = s.NextSeq(),
                             .at = sync->updated_at,
                             .device_id = d->id,
                             .kind = "status",
                             .sync_id = sync->id,
                             .status = status,
                             .detail = sync->status_detail,
                             .last_synced_at = StringField(body, "last_synced_at")});
  s.Persist();
  SendJson(res, 200, {{"sync", SyncJson(*sync)}});
}

void ReportOffline(Store& s, const httplib::Request& req, httplib::Response& res) {
  Device* d = Authenticate(s, req, res);
  if (!d) return;
  d->online = false;
  Report report;
  report.seq = s.NextSeq();
  report.at = NowRfc3339();
  report.device_id = d->id;
  report.kind = "offline";
  s.reports.push_back(std::move(report));
  s.Persist();
  res.status = 204;
}

void VendToken(Store& s, const httplib::Request& req, httplib::Response& res) {
  if (!Authenticate(s, req, res)) return;
  std::string token = s.VendAccessToken();
  SendJson(res, 200, {{"access_token", token}, {"expires_in", s.settings.token_lifetime}});
}

}  // namespace

void RegisterBackendRoutes(httplib::Server& server, Service& service) {
  server.Post("/api/syncs", service.Logged("api.createSync", ErrorStyle::kBackend, service.Locked(CreateSync)));
  server.Get("/api/syncs", service.Logged("api.listSyncs", ErrorStyle::kBackend, service.Locked(ListSyncs)));
  server.Patch(R"(/api/syncs/([^/]+))", service.Logged("api.updateSync", ErrorStyle::kBackend, service.Locked(UpdateSync)));
  server.Post("/api/device/offline", service.Logged("api.offline", ErrorStyle::kBackend, service.Locked(ReportOffline)));
  server.Post("/api/token", service.Logged("api.token", ErrorStyle::kBackend, service.Locked(VendToken)));
}

}  // namespace skrib::emulator
