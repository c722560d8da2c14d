// The test-control API under /emulator/: tests create, read and edit Docs
// directly, set modes and settings, revoke devices, read what the program
// reported, arm faults and read the call log. None of it is logged as an
// API call, so call counts stay those of the program.
#include "emulator/appliers.h"
#include "emulator/doc_json.h"
#include "emulator/editor.h"
#include "emulator/named_ranges.h"
#include "emulator/service.h"
#include "emulator/web.h"

namespace skrib::emulator {
namespace {

void Error(httplib::Response& res, int status, const std::string& message) {
  SendJson(res, status, {{"error", message}});
}

bool Body(const httplib::Request& req, httplib::Response& res, Json& out) {
  if (ParseJsonBody(req, out) && out.is_object()) return true;
  Error(res, 400, "the body must be a JSON object");
  return false;
}

Json SettingsJson(const Settings& s) {
  return {{"insertStyle", ModeName(s.modes.insert_style)}, {"mergeStyle", ModeName(s.modes.merge_style)},
          {"tokenLifetime", s.token_lifetime},             {"writeQuota", s.write_quota},
          {"readQuota", s.read_quota},                     {"connected", s.connected},
          {"autoApprove", s.auto_approve},                 {"pickDoc", s.pick_doc},
          {"driveScope", s.drive_scope},                   {"driveQuota", s.drive_quota}};
}

// Applies the keys present in `j`; all or nothing.
Result<void> UpdateSettings(Settings& settings, const Json& j) {
  Settings s = settings;
  try {
    for (auto& [k, v] : j.items()) {
      if (k == "insertStyle") {
        auto m = ParseInsertStyleMode(v.get<std::string>());
        if (!m) return Fail("insertStyle must be \"before\" or \"after\"");
        s.modes.insert_style = *m;
      } else if (k == "mergeStyle") {
        auto m = ParseMergeStyleMode(v.get<std::string>());
        if (!m) return Fail("mergeStyle must be \"first\" or \"second\"");
        s.modes.merge_style = *m;
      } else if (k == "tokenLifetime") {
        s.token_lifetime = v.get<int64_t>();
      } else if (k == "writeQuota" || k == "readQuota") {
        (k == "writeQuota" ? s.write_quota : s.read_quota) = v.get<int64_t>();
      } else if (k == "connected" || k == "autoApprove") {
        (k == "connected" ? s.connected : s.auto_approve) = v.get<bool>();
      } else if (k == "pickDoc") {
        s.pick_doc = v.get<std::string>();
      } else if (k == "driveScope") {
        s.drive_scope = v.get<std::string>();
        if (s.drive_scope != "drive" && s.drive_scope != "drive.file" && s.drive_scope != "none") {
          return Fail("driveScope must be \"drive\", \"drive.file\" or \"none\"");
        }
      } else if (k == "driveQuota") {
        s.drive_quota = v.get<int64_t>();
      } else {
        return Fail("unknown setting " + k);
      }
    }
  } catch (const Json::exception&) {
    return Fail("a setting has the wrong type");
  }
  settings = s;
  return Ok();
}

Json DocSummary(const Document& d) {
  return {{"documentId", d.id}, {"title", d.title}, {"revisionId", d.revision}, {"text", PlainText(d.body)}};
}

Json ModesJson(const Store& s, const Document& d) {
  Modes m = s.ModesFor(d);
  return {{"insertStyle", ModeName(m.insert_style)}, {"mergeStyle", ModeName(m.merge_style)}};
}

Result<void> SetDocModes(Document& d, const Json& j) {
  for (auto& [k, v] : j.items()) {
    if (k == "insertStyle") {
      if (v.is_null()) {
        d.insert_style.reset();
        continue;
      }
      auto m = v.is_string() ? ParseInsertStyleMode(v.get<std::string>()) : std::nullopt;
      if (!m) return Fail("insertStyle must be \"before\", \"after\" or null");
      d.insert_style = m;
    } else if (k == "mergeStyle") {
      if (v.is_null()) {
        d.merge_style.reset();
        continue;
      }
      auto m = v.is_string() ? ParseMergeStyleMode(v.get<std::string>()) : std::nullopt;
      if (!m) return Fail("mergeStyle must be \"first\", \"second\" or null");
      d.merge_style = m;
    } else {
      return Fail("unknown mode " + k);
    }
  }
  return Ok();
}

void GetSettings(Store& s, const httplib::Request&, httplib::Response& res) {
  SendJson(res, 200, SettingsJson(s.settings));
}

void PostSettings(Store& s, const httplib::Request& req, httplib::Response& res) {
  Json j;
  if (!Body(req, res, j)) return;
  if (auto ok = UpdateSettings(s.settings, j); !ok) return Error(res, 400, ok.error().message());
  SendJson(res, 200, SettingsJson(s.settings));
}

// Body: Docs JSON ("body", "lists", "inlineObjects", or "tabs"), or
// "text" for plain paragraphs; optional "title", "documentId", "modes" and
// "access".
void CreateDocument(Store& s, const httplib::Request& req, httplib::Response& res) {
  Json j;
  if (!Body(req, res, j)) return;
  Result<Document> doc = Fail("");
  if (j.contains("text")) {
    if (!j["text"].is_string()) return Error(res, 400, "text must be a string");
    Document d = NewDocument("", "", "");
    d.body.pop_back();
    std::string text = j["text"].get<std::string>();
    if (text.empty() || text.back() != '\n') text += '\n';
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
      d.body.push_back(Element{MakeParagraph(StripInsertedText(std::string_view(text).substr(start, nl - start)))});
    }
    doc = std::move(d);
  } else {
    doc = ParseDocument(j);
  }
  if (!doc) return Error(res, 400, doc.error().message());
  doc->id = j.contains("documentId") && j["documentId"].is_string() ? j["documentId"].get<std::string>()
                                                                    : s.ids().NewDocumentId();
  if (doc->id.empty() || doc->id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-") !=
                             std::string::npos) {
    return Error(res, 400, "documentId must be letters, digits, \"_\" and \"-\"");
  }
  if (s.FindDoc(doc->id)) return Error(res, 409, "document " + doc->id + " exists");
  doc->title = j.contains("title") && j["title"].is_string() ? j["title"].get<std::string>() : "Untitled document";
  doc->revision = s.ids().NewRevisionId();
  AssignHeadingIds(*doc, s.ids());
  if (j.contains("access")) {
    auto access = j["access"].is_string() ? ParseAccess(j["access"].get<std::string>()) : std::nullopt;
    if (!access) return Error(res, 400, "access must be writer, commenter or reader");
    doc->access = *access;
  }
  if (j.contains("modes")) {
    if (!j["modes"].is_object()) return Error(res, 400, "modes must be an object");
    if (auto ok = SetDocModes(*doc, j["modes"]); !ok) return Error(res, 400, ok.error().message());
  }
  if (j.contains("appOpened")) {
    if (!j["appOpened"].is_boolean()) return Error(res, 400, "appOpened must be true or false");
    doc->app_opened = j["appOpened"].get<bool>();
  }
  Document& stored = s.CreateDoc(std::move(*doc));
  s.RecordChange(stored.id);
  SendJson(res, 201, RenderDocument(stored));
}

void ListDocuments(Store& s, const httplib::Request&, httplib::Response& res) {
  Json list = Json::array();
  for (const auto& [id, d] : s.docs) list.push_back(DocSummary(d));
  SendJson(res, 200, {{"documents", list}});
}

Document* DocOr404(Store& s, const httplib::Request& req, httplib::Response& res) {
  Document* d = s.FindDoc(req.matches[1]);
  if (!d) Error(res, 404, "document not found");
  return d;
}

void GetDocument(Store& s, const httplib::Request& req, httplib::Response& res) {
  RenderOptions options;
  options.tabs = req.get_param_value("includeTabsContent") == "true";
  if (Document* d = DocOr404(s, req, res)) SendJson(res, 200, RenderDocument(*d, options));
}

void GetDocumentText(Store& s, const httplib::Request& req, httplib::Response& res) {
  if (Document* d = DocOr404(s, req, res)) res.set_content(PlainText(d->body), "text/plain; charset=utf-8");
}

void DeleteDocument(Store& s, const httplib::Request& req, httplib::Response& res) {
  if (!DocOr404(s, req, res)) return;
  s.docs.erase(req.matches[1]);
  s.RecordChange(req.matches[1], true);
  s.Persist();
  res.status = 204;
}

void PutModes(Store& s, const httplib::Request& req, httplib::Response& res) {
  Document* d = DocOr404(s, req, res);
  Json j;
  if (!d || !Body(req, res, j)) return;
  Document changed = *d;
  if (auto ok = SetDocModes(changed, j); !ok) return Error(res, 400, ok.error().message());
  d->insert_style = changed.insert_style;
  d->merge_style = changed.merge_style;
  s.Persist();
  SendJson(res, 200, ModesJson(s, *d));
}

void GetModes(Store& s, const httplib::Request& req, httplib::Response& res) {
  if (Document* d = DocOr404(s, req, res)) SendJson(res, 200, ModesJson(s, *d));
}

// Body: {"edits": [...]} or one edit object; with "revision", only while the
// Doc is still at that revision: an edit placed by index from an earlier read
// would otherwise land inside whatever a write in between put there.
void EditDocument(Store& s, const httplib::Request& req, httplib::Response& res) {
  Document* d = DocOr404(s, req, res);
  Json j;
  if (!d || !Body(req, res, j)) return;
  if (j.contains("revision") && j["revision"] != d->revision) {
    return Error(res, 409, "the document is no longer at revision " + j["revision"].dump());
  }
  if (auto ok = ApplyEdits(*d, j.contains("edits") ? j["edits"] : j, s.ModesFor(*d), s.ids()); !ok) {
    return Error(res, 400, ok.error().message());
  }
  d->revision = s.ids().NewRevisionId();
  s.RecordChange(d->id);
  s.Persist();
  SendJson(res, 200, RenderDocument(*d));
}

// Body: {"revisionId": ID, "count": N (1)}: the next N reads of the
// document report that revision, with the current content.
void StaleReads(Store& s, const httplib::Request& req, httplib::Response& res) {
  Document* d = DocOr404(s, req, res);
  Json j;
  if (!d || !Body(req, res, j)) return;
  if (!j.contains("revisionId") || !j["revisionId"].is_string() || !j.value("count", Json(1)).is_number_integer()) {
    return Error(res, 400, "stale reads need a revisionId and a count");
  }
  d->stale_revision = j["revisionId"].get<std::string>();
  d->stale_reads = j.value("count", int64_t{1});
  SendJson(res, 200, {{"revisionId", d->stale_revision}, {"count", d->stale_reads}});
}

void ListDevices(Store& s, const httplib::Request&, httplib::Response& res) {
  Json list = Json::array();
  for (const Device& d : s.devices) {
    list.push_back({{"id", d.id}, {"label", d.label}, {"online", d.online}, {"revoked", d.revoked},
                    {"signed_in_at", d.signed_in_at}, {"last_seen", d.last_seen}});
  }
  SendJson(res, 200, {{"devices", list}});
}

void RevokeDevice(Store& s, const httplib::Request& req, httplib::Response& res) {
  Device* d = s.FindDevice(req.matches[1]);
  if (!d) return Error(res, 404, "device not found");
  d->revoked = true;
  d->online = false;
  for (DeviceToken& t : s.device_tokens) {
    if (t.device_id == d->id) t.revoked = true;
  }
  s.Persist();
  SendJson(res, 200, {{"id", d->id}, {"revoked", true}});
}

void ListSyncs(Store& s, const httplib::Request&, httplib::Response& res) {
  Json list = Json::array();
  for (const SyncRecord& r : s.syncs) {
    list.push_back({{"id", r.id}, {"device_id", r.device_id}, {"local_path", r.local_path},
                    {"google_doc_id", r.google_doc_id}, {"doc_url", r.doc_url}, {"status", r.status},
                    {"status_detail", r.status_detail}, {"last_synced_at", r.last_synced_at},
                    {"updated_at", r.updated_at}});
  }
  SendJson(res, 200, {{"syncs", list}});
}

void ListReports(Store& s, const httplib::Request&, httplib::Response& res) {
  Json list = Json::array();
  for (const Report& r : s.reports) {
    Json j = {{"seq", r.seq}, {"at", r.at}, {"device_id", r.device_id}, {"kind", r.kind}};
    if (r.kind == "status") {
      j.update({{"sync_id", r.sync_id}, {"status", r.status}, {"detail", r.detail}, {"last_synced_at", r.last_synced_at}});
    }
    list.push_back(std::move(j));
  }
  SendJson(res, 200, {{"reports", list}});
}

Json FaultJson(const Fault& f) {
  return {{"route", f.route}, {"count", f.remaining}, {"status", f.status},
          {"delay_ms", f.delay_ms}, {"drop", f.drop}, {"body", f.body}, {"retry_after", f.retry_after},
          {"location", f.location}};
}

// Body: {"route": name or "*", "count": N (1), "status": code, "delay_ms":
// ms, "drop": bool, "body": text, "retry_after": seconds, "location": URL}.
void AddFault(Store& s, const httplib::Request& req, httplib::Response& res) {
  Json j;
  if (!Body(req, res, j)) return;
  Fault f;
  try {
    f.route = j.at("route").get<std::string>();
    f.remaining = j.value("count", int64_t{1});
    f.status = j.value("status", 0);
    f.delay_ms = j.value("delay_ms", int64_t{0});
    f.drop = j.value("drop", false);
    f.body = j.value("body", std::string());
    f.retry_after = j.value("retry_after", int64_t{-1});
    f.location = j.value("location", std::string());
  } catch (const Json::exception&) {
    return Error(res, 400, "a fault needs a route and fields of the right types");
  }
  if (f.remaining < 1) return Error(res, 400, "count must be at least 1");
  if (!f.location.empty()) {
    if (f.status != 0 && (f.status < 300 || f.status > 399)) return Error(res, 400, "a redirect's status is 300 to 399");
  } else if (f.status != 0 && (f.status < 400 || f.status > 599)) {
    return Error(res, 400, "status must be 400 to 599");
  }
  if (f.status == 0 && !f.drop && f.delay_ms <= 0 && f.location.empty()) {
    return Error(res, 400, "a fault needs a status, a delay, drop or a location");
  }
  s.faults.push_back(f);
  SendJson(res, 201, FaultJson(f));
}

void ListFaults(Store& s, const httplib::Request&, httplib::Response& res) {
  Json list = Json::array();
  for (const Fault& f : s.faults) list.push_back(FaultJson(f));
  SendJson(res, 200, {{"faults", list}});
}

void ClearFaults(Store& s, const httplib::Request&, httplib::Response& res) {
  s.faults.clear();
  res.status = 204;
}

// Query: route=<name> to filter.
void ListCalls(Store& s, const httplib::Request& req, httplib::Response& res) {
  std::string route = req.get_param_value("route");
  Json list = Json::array();
  for (const CallRecord& c : s.calls) {
    if (!route.empty() && c.route != route) continue;
    Json call = {{"seq", c.seq}, {"method", c.method}, {"path", c.path}, {"route", c.route}, {"status", c.status}};
    if (!c.fields.empty()) call["fields"] = c.fields;
    list.push_back(std::move(call));
  }
  SendJson(res, 200, {{"calls", list}});
}

void ClearCalls(Store& s, const httplib::Request&, httplib::Response& res) {
  s.calls.clear();
  res.status = 204;
}

// Drive forgets its change log: every page token given so far is rejected,
// the latest start token too (hence the gap).
void ForgetChanges(Store& s, const httplib::Request&, httplib::Response& res) {
  s.changes.clear();
  s.change_seq += 1;
  s.first_token = s.change_seq + 1;
  res.status = 204;
}

void ExpireTokens(Store& s, const httplib::Request&, httplib::Response& res) {
  for (AccessToken& t : s.access_tokens) t.expires_unix = 0;
  s.Persist();
  res.status = 204;
}

}  // namespace

void RegisterControlRoutes(httplib::Server& server, Service& service) {
  auto L = [&service](Service::StoreHandler f) { return service.Locked(f); };
  server.Get("/emulator/settings", L(GetSettings));
  server.Post("/emulator/settings", L(PostSettings));
  server.Post("/emulator/documents", L(CreateDocument));
  server.Get("/emulator/documents", L(ListDocuments));
  server.Get(R"(/emulator/documents/([^/]+))", L(GetDocument));
  server.Delete(R"(/emulator/documents/([^/]+))", L(DeleteDocument));
  server.Get(R"(/emulator/documents/([^/]+)/text)", L(GetDocumentText));
  server.Get(R"(/emulator/documents/([^/]+)/modes)", L(GetModes));
  server.Put(R"(/emulator/documents/([^/]+)/modes)", L(PutModes));
  server.Post(R"(/emulator/documents/([^/]+)/edit)", L(EditDocument));
  server.Post(R"(/emulator/documents/([^/]+)/stale-reads)", L(StaleReads));
  server.Get("/emulator/devices", L(ListDevices));
  server.Post(R"(/emulator/devices/([^/]+)/revoke)", L(RevokeDevice));
  server.Get("/emulator/syncs", L(ListSyncs));
  server.Get("/emulator/reports", L(ListReports));
  server.Post("/emulator/faults", L(AddFault));
  server.Get("/emulator/faults", L(ListFaults));
  server.Delete("/emulator/faults", L(ClearFaults));
  server.Get("/emulator/calls", L(ListCalls));
  server.Delete("/emulator/calls", L(ClearCalls));
  server.Post("/emulator/tokens/expire", L(ExpireTokens));
  server.Post("/emulator/changes/forget", L(ForgetChanges));
}

}  // namespace skrib::emulator
