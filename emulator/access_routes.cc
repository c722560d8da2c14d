// The signed-in user's access to a Doc, as the Drive sharing settings would
// give it: a writer edits, a commenter or reader only reads.
#include "emulator/service.h"
#include "emulator/web.h"

namespace skrib::emulator {
namespace {

void SendError(httplib::Response& res, int status, const std::string& message) {
  SendJson(res, status, {{"error", message}});
}

void PutAccess(Store& s, const httplib::Request& req, httplib::Response& res) {
  Document* d = s.FindDoc(req.matches[1]);
  if (!d) return SendError(res, 404, "document not found");
  Json j;
  if (!ParseJsonBody(req, j) || !j.is_object()) return SendError(res, 400, "body must be a JSON object");
  std::optional<Access> access;
  if (j.contains("access") && j["access"].is_string()) access = ParseAccess(j["access"].get<std::string>());
  if (!access) return SendError(res, 400, "access must be writer, commenter or reader");
  d->access = *access;
  s.RecordChange(d->id);
  s.Persist();
  SendJson(res, 200, {{"access", AccessName(d->access)}});
}

void GetAccess(Store& s, const httplib::Request& req, httplib::Response& res) {
  Document* d = s.FindDoc(req.matches[1]);
  if (!d) return SendError(res, 404, "document not found");
  SendJson(res, 200, {{"access", AccessName(d->access)}});
}

}  // namespace

void RegisterAccessRoutes(httplib::Server& server, Service& service) {
  server.Get(R"(/emulator/documents/([^/]+)/access)", service.Locked(GetAccess));
  server.Put(R"(/emulator/documents/([^/]+)/access)", service.Locked(PutAccess));
}

}  // namespace skrib::emulator
