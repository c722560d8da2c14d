// The Docs API v1 subset: documents.create, documents.get and
// documents.batchUpdate, each behind an access token vended by the backend
// and under the per-minute quotas of one user.
#include <chrono>

#include "emulator/batch_update.h"
#include "emulator/doc_json.h"
#include "emulator/fields.h"
#include "emulator/gzip_reply.h"
#include "emulator/service.h"
#include "emulator/web.h"

namespace skrib::emulator {
namespace {

enum class QuotaKind { kRead, kWrite };

// Checks the caller's access token and quota; false when the reply has
// already been written. Holds the store's lock (called inside With).
bool Admit(Store& s, const httplib::Request& req, httplib::Response& res, QuotaKind kind) {
  if (!s.AccessTokenValid(BearerToken(req))) {
    SendDocsError(res, 401);
    return false;
  }
  auto& window = kind == QuotaKind::kRead ? s.recent_reads : s.recent_writes;
  int64_t limit = kind == QuotaKind::kRead ? s.settings.read_quota : s.settings.write_quota;
  auto now = std::chrono::steady_clock::now();
  while (!window.empty() && now - window.front() >= std::chrono::minutes(1)) window.pop_front();
  if (limit > 0 && static_cast<int64_t>(window.size()) >= limit) {
    std::string metric = kind == QuotaKind::kRead ? "Read requests" : "Write requests";
    SendDocsError(res, 429,
                  "Quota exceeded for quota metric '" + metric + "' and limit '" + metric +
                      " per minute per user' of service 'docs.googleapis.com'.");
    res.set_header("Retry-After", "60");
    return false;
  }
  window.push_back(now);
  return true;
}

void Create(Store& s, const httplib::Request& req, httplib::Response& res) {
  if (!Admit(s, req, res, QuotaKind::kWrite)) return;
  Json body;
  if (!ParseJsonBody(req, body) || !body.is_object()) {
    SendDocsError(res, 400, "Invalid JSON payload received.");
    return;
  }
  // Everything but the title is ignored, as the real service does.
  std::string title = body.contains("title") && body["title"].is_string() ? body["title"].get<std::string>() : "";
  if (title.empty()) title = "Untitled document";
  Document fresh = NewDocument(s.ids().NewDocumentId(), title, s.ids().NewRevisionId());
  fresh.app_opened = true;
  Document& doc = s.CreateDoc(std::move(fresh));
  s.RecordChange(doc.id);
  SendApiJsonText(req, res, 200, RenderDocument(doc).dump());
}

void Get(Store& s, const httplib::Request& req, httplib::Response& res) {
  if (!Admit(s, req, res, QuotaKind::kRead)) return;
  Document* doc = s.FindDoc(req.matches[1]);
  if (!doc) {
    SendDocsError(res, 404);
    return;
  }
  // Suggestions are shown inline, the view of those who may edit or
  // comment; the previews, with every suggestion accepted or rejected, are
  // not modelled and are refused rather than shown inline under their name.
  // Whoever may only view is refused the inline view, as the API refuses it.
  const std::string view = req.get_param_value("suggestionsViewMode");
  if (view == "SUGGESTIONS_INLINE" && doc->access == Access::kReader) return SendDocsError(res, 403);
  if (view == "PREVIEW_SUGGESTIONS_ACCEPTED" || view == "PREVIEW_WITHOUT_SUGGESTIONS") {
    return SendDocsError(res, 400, "The emulator shows suggestions inline only, not " + view);
  }
  if (!view.empty() && view != "SUGGESTIONS_INLINE" && view != "DEFAULT_FOR_CURRENT_ACCESS") {
    return SendDocsError(res, 400,
                         "Invalid value at 'suggestions_view_mode' "
                         "(type.googleapis.com/google.apps.docs.v1.SuggestionsViewMode), \"" +
                             view + "\"");
  }
  RenderOptions options;
  options.tabs = req.get_param_value("includeTabsContent") == "true";
  options.revision = doc->access == Access::kWriter;
  if (doc->stale_reads > 0) {
    --doc->stale_reads;
    options.reported_revision = doc->stale_revision;
  }
  std::string fields = req.get_param_value("fields");
  if (fields.empty()) return SendApiJsonText(req, res, 200, RenderDocumentText(*doc, options));
  // A partial response ("fields=revisionId") still counts as a read.
  Json reply = RenderDocument(*doc, options);
  if (!KeepFields(reply, fields)) return SendDocsError(res, 400, "Invalid field selection " + fields);
  SendApiJsonText(req, res, 200, reply.dump());
}

void BatchUpdate(Store& s, const httplib::Request& req, httplib::Response& res) {
  if (!Admit(s, req, res, QuotaKind::kWrite)) return;
  Json body;
  if (!ParseJsonBody(req, body)) {
    SendDocsError(res, 400, "Invalid JSON payload received.");
    return;
  }
  Document* doc = s.FindDoc(req.matches[1]);
  if (!doc) {
    SendDocsError(res, 404);
    return;
  }
  if (doc->access != Access::kWriter) {
    SendDocsError(res, 403);
    return;
  }
  auto replies = ApplyBatchUpdate(*doc, body, s.ModesFor(*doc), s.ids());
  if (!replies) {
    SendJson(res, replies.error().code, replies.error().Body());
    return;
  }
  doc->revision = s.ids().NewRevisionId();
  s.RecordChange(doc->id);
  s.Persist();
  const Json reply = {{"documentId", doc->id},
                      {"replies", *replies},
                      {"writeControl", {{"requiredRevisionId", doc->revision}}}};
  SendApiJsonText(req, res, 200, reply.dump());
}

}  // namespace

void RegisterDocsRoutes(httplib::Server& server, Service& service) {
  server.Post("/v1/documents", service.Logged("docs.create", ErrorStyle::kDocs, service.Locked(Create)));
  server.Post(R"(/v1/documents/([^/:]+):batchUpdate)",
              service.Logged("docs.batchUpdate", ErrorStyle::kDocs, service.Locked(BatchUpdate)));
  server.Get(R"(/v1/documents/([^/:]+))", service.Logged("docs.get", ErrorStyle::kDocs, service.Locked(Get)));
}

}  // namespace skrib::emulator
