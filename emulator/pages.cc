// The backend's browser pages: the sign-in page with its Approve button,
// the Doc picker, and the dashboard. Every value is HTML-escaped.
#include <algorithm>

#include "emulator/doc_json.h"
#include "emulator/service.h"
#include "emulator/web.h"

namespace skrib::emulator {
namespace {

std::string Page(const std::string& title, const std::string& body, bool refresh = false) {
  std::string head = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + HtmlEscape(title) + "</title>";
  if (refresh) head += "<meta http-equiv=\"refresh\" content=\"5\">";
  head +=
      "<style>body{font-family:sans-serif;margin:2em;max-width:60em}table{border-collapse:collapse}"
      "td,th{border:1px solid #ccc;padding:.3em .6em;text-align:left;vertical-align:top}"
      "pre{background:#f6f6f6;padding:.5em;white-space:pre-wrap}.online{color:#080}.offline{color:#888}.last-error{color:#b00}"
      "button{font-size:1.1em;padding:.4em 1.2em}</style></head><body>";
  return head + body + "</body></html>";
}

void SendPage(httplib::Response& res, int status, const std::string& html) {
  res.status = status;
  res.set_content(html, "text/html; charset=utf-8");
}

void BadCallback(httplib::Response& res) {
  SendPage(res, 400,
           Page("Invalid callback", "<h2>Invalid callback URL</h2><p>The callback must be "
                                    "http://127.0.0.1:&lt;port&gt;/&hellip; or http://localhost:&lt;port&gt;/&hellip;</p>"));
}

std::string Hidden(const std::string& name, const std::string& value) {
  return "<input type=\"hidden\" name=\"" + HtmlEscape(name) + "\" value=\"" + HtmlEscape(value) + "\">";
}

// Signs the device in and sends the browser to the callback with the token.
void Approve(Store& s, httplib::Response& res, const std::string& cb, std::string did, std::string label, int code) {
  if (did.empty()) did = RandomHex(16);
  if (label.empty()) label = "unnamed device";
  std::string token = s.SignIn(did, label);
  res.set_redirect(WithQuery(cb, {{"token", token}}), code);
}

void CliStart(Store& s, const httplib::Request& req, httplib::Response& res) {
  std::string cb = req.get_param_value("cb"), did = req.get_param_value("did"), label = req.get_param_value("label");
  if (!IsLoopbackCallback(cb)) return BadCallback(res);
  if (s.settings.auto_approve) return Approve(s, res, cb, did, label, 302);
  std::string body =
      "<h2>Sign in to skrib</h2><p>A computer asks to sync your Markdown files with your Google Docs.</p>"
      "<table><tr><th>Device</th><td id=\"label\">" +
      HtmlEscape(label.empty() ? "unnamed device" : label) + "</td></tr><tr><th>Device ID</th><td id=\"did\">" +
      HtmlEscape(did.empty() ? "(new)" : did) +
      "</td></tr></table><form method=\"post\" action=\"/cli/approve\">" + Hidden("cb", cb) + Hidden("did", did) +
      Hidden("label", label) + "<p><button id=\"approve\" type=\"submit\">Approve</button> <a id=\"cancel\" href=\"" +
      HtmlEscape(WithQuery(cb, {{"error", "access_denied"}})) + "\">Cancel</a></p></form>";
  SendPage(res, 200, Page("Sign in to skrib", body));
}

void CliApprove(Store& s, const httplib::Request& req, httplib::Response& res) {
  std::string cb = req.get_param_value("cb");
  if (!IsLoopbackCallback(cb)) return BadCallback(res);
  Approve(s, res, cb, req.get_param_value("did"), req.get_param_value("label"), 303);
}

std::vector<const Document*> NewestFirst(const Store& s) {
  std::vector<const Document*> docs;
  for (const auto& [id, doc] : s.docs) docs.push_back(&doc);
  std::sort(docs.begin(), docs.end(),
            [](const Document* a, const Document* b) { return a->created_seq > b->created_seq; });
  return docs;
}

// A Doc the user picks for the app is one the drive.file scope shows it.
void Picked(httplib::Response& res, const std::string& cb, Document& doc, int code) {
  doc.app_opened = true;
  res.set_redirect(WithQuery(cb, {{"docId", doc.id}, {"name", doc.title}}), code);
}

void Pick(Store& s, const httplib::Request& req, httplib::Response& res) {
  std::string cb = req.get_param_value("cb");
  if (!IsLoopbackCallback(cb)) return BadCallback(res);
  std::vector<const Document*> docs = NewestFirst(s);
  if (s.settings.auto_approve) {
    if (!s.settings.pick_doc.empty()) {
      Document* doc = s.FindDoc(s.settings.pick_doc);
      if (doc) return Picked(res, cb, *doc, 302);
      return res.set_redirect(WithQuery(cb, {{"error", "document " + s.settings.pick_doc + " not found"}}), 302);
    }
    if (docs.empty()) return res.set_redirect(WithQuery(cb, {{"error", "no documents to pick"}}), 302);
    return Picked(res, cb, *s.FindDoc(docs.front()->id), 302);
  }
  std::string body = "<h2>Choose a Google Doc</h2>";
  if (docs.empty()) body += "<p id=\"empty\">You have no Docs yet.</p>";
  body += "<ul id=\"docs\">";
  for (const Document* d : docs) {
    body += "<li><form method=\"post\" action=\"/pick/choose\">" + Hidden("cb", cb) + Hidden("doc", d->id) +
            "<button type=\"submit\">" + HtmlEscape(d->title) + "</button> <small>" + HtmlEscape(d->id) +
            "</small></form></li>";
  }
  body += "</ul><p><a id=\"cancel\" href=\"" + HtmlEscape(WithQuery(cb, {{"error", "picker cancelled"}})) +
          "\">Cancel</a></p>";
  SendPage(res, 200, Page("Choose a Google Doc", body));
}

void PickChoose(Store& s, const httplib::Request& req, httplib::Response& res) {
  std::string cb = req.get_param_value("cb");
  if (!IsLoopbackCallback(cb)) return BadCallback(res);
  Document* doc = s.FindDoc(req.get_param_value("doc"));
  if (!doc) return res.set_redirect(WithQuery(cb, {{"error", "document not found"}}), 303);
  Picked(res, cb, *doc, 303);
}

// A time the backend keeps in UTC, shown in the reader's own zone by the
// page's script; without scripts, the UTC text stays.
std::string LocalTime(const std::string& utc) {
  if (utc.empty()) return "";
  return "<time datetime=\"" + HtmlEscape(utc) + "\">" + HtmlEscape(utc) + "</time>";
}

constexpr char kLocalTimes[] =
    "<script>for(const t of document.querySelectorAll('time')){const d=new Date(t.dateTime);"
    "if(!isNaN(d))t.textContent=d.toLocaleString();}</script>";

// The problem a pair was left with when it was paused: a stopped daemon
// reports "paused", which must not hide why the pair was not in step.
std::string ProblemBeforePause(const Store& s, const SyncRecord& r) {
  if (r.status != "paused") return "";
  std::string last;
  for (const Report& rep : s.reports) {
    if (rep.kind != "status" || rep.sync_id != r.id || rep.status == "paused") continue;
    last = rep.status == "error" || rep.status == "unsupported" ? rep.status + ": " + rep.detail : "";
  }
  return last;
}

void Dashboard(Store& s, const httplib::Request&, httplib::Response& res) {
  std::string body = "<h1>skrib dashboard</h1><p>Google account: <span id=\"connected\">" +
                     std::string(s.settings.connected ? "connected" : "not connected") + "</span></p>";
  body += "<h2>Devices</h2><table id=\"devices\"><tr><th>Device</th><th>ID</th><th>State</th><th>Last seen</th></tr>";
  for (const Device& d : s.devices) {
    std::string state = d.revoked ? "revoked" : d.online ? "online" : "offline";
    body += "<tr><td>" + HtmlEscape(d.label) + "</td><td>" + HtmlEscape(d.id) + "</td><td class=\"" + state + "\">" +
            state + "</td><td>" + LocalTime(d.last_seen) + "</td></tr>";
  }
  body += "</table><h2>Linked files</h2><table id=\"syncs\"><tr><th>Device</th><th>File</th><th>Doc</th>"
          "<th>Status</th><th>Detail</th><th>Last sync</th></tr>";
  for (const SyncRecord& r : s.syncs) {
    const Device* d = s.FindDevice(r.device_id);
    const Document* doc = s.FindDoc(r.google_doc_id);
    std::string docCell = doc ? "<a href=\"#doc-" + HtmlEscape(doc->id) + "\">" + HtmlEscape(doc->title) + "</a>"
                              : HtmlEscape(r.google_doc_id);
    std::string detail = HtmlEscape(r.status_detail);
    if (std::string before = ProblemBeforePause(s, r); !before.empty()) {
      detail += "<br><span class=\"last-error\">last error: " + HtmlEscape(before) + "</span>";
    }
    body += "<tr><td>" + HtmlEscape(d ? d->label : r.device_id) + "</td><td>" + HtmlEscape(r.local_path) +
            "</td><td>" + docCell + "</td><td class=\"status\">" + HtmlEscape(r.status) + "</td><td>" + detail +
            "</td><td>" + LocalTime(r.last_synced_at) + "</td></tr>";
  }
  body += "</table><h2>Docs</h2>";
  for (const Document* d : NewestFirst(s)) {
    body += "<h3 id=\"doc-" + HtmlEscape(d->id) + "\">" + HtmlEscape(d->title) + " <small>" + HtmlEscape(d->id) +
            "</small></h3><pre class=\"doc\">" + HtmlEscape(PlainText(d->body)) + "</pre>";
  }
  body += kLocalTimes;
  SendPage(res, 200, Page("skrib dashboard", body, true));
}

}  // namespace

void RegisterPages(httplib::Server& server, Service& service) {
  server.Get("/", service.Logged("page.dashboard", ErrorStyle::kPage, service.Locked(Dashboard)));
  server.Get("/cli/start", service.Logged("page.signIn", ErrorStyle::kPage, service.Locked(CliStart)));
  server.Post("/cli/approve", service.Logged("page.approve", ErrorStyle::kPage, service.Locked(CliApprove)));
  server.Get("/pick", service.Logged("page.pick", ErrorStyle::kPage, service.Locked(Pick)));
  server.Post("/pick/choose", service.Logged("page.choose", ErrorStyle::kPage, service.Locked(PickChoose)));
}

}  // namespace skrib::emulator
