// The Drive API v3 changes feed: changes.getStartPageToken and changes.list,
// behind the access tokens the backend vends, as the token's Drive scope
// lets the user's files show, and under a per-minute quota of one user.
#include <chrono>
#include <charconv>

#include "emulator/fields.h"
#include "emulator/service.h"
#include "emulator/web.h"

namespace skrib::emulator {
namespace {

constexpr int64_t kDefaultPageSize = 100, kMaxPageSize = 1000;

// Drive's error shape: the status, a message, and the reasons of the
// older "errors" list that clients still tell quota errors by.
void SendDriveError(httplib::Response& res, int status, const std::string& message, const std::string& domain,
                    const std::string& reason, const std::string& location = "") {
  Json error = {{"domain", domain}, {"reason", reason}, {"message", message}};
  if (!location.empty()) error.update({{"locationType", "parameter"}, {"location", location}});
  Json body = {{"error", {{"code", status}, {"message", message}, {"errors", Json::array({error})}}}};
  if (status == 403 && reason == "insufficientPermissions") body["error"]["status"] = "PERMISSION_DENIED";
  SendJson(res, status, body);
}

// The caller's Drive scope when the token is valid, it carries one and the
// quota has room; std::nullopt when the reply has been written.
std::optional<std::string> Admit(Store& s, const httplib::Request& req, httplib::Response& res) {
  const AccessToken* token = s.FindAccessToken(BearerToken(req));
  if (!token) {
    SendDocsError(res, 401);
    return std::nullopt;
  }
  std::string scope = token->drive_scope.empty() ? s.settings.drive_scope : token->drive_scope;
  if (scope != "drive" && scope != "drive.file") {
    SendDriveError(res, 403, "Request had insufficient authentication scopes.", "global", "insufficientPermissions");
    return std::nullopt;
  }
  auto now = std::chrono::steady_clock::now();
  auto& window = s.recent_drive;
  while (!window.empty() && now - window.front() >= std::chrono::minutes(1)) window.pop_front();
  if (s.settings.drive_quota > 0 && static_cast<int64_t>(window.size()) >= s.settings.drive_quota) {
    SendDriveError(res, 403, "User rate limit exceeded.", "usageLimits", "userRateLimitExceeded");
    return std::nullopt;
  }
  window.push_back(now);
  return scope;
}

// Sends `reply` cut to the request's `fields`.
void SendFields(const httplib::Request& req, httplib::Response& res, Json reply) {
  if (!KeepFields(reply, req.get_param_value("fields"))) {
    return SendDriveError(res, 400, "Invalid field selection " + req.get_param_value("fields"), "global",
                          "invalidParameter", "fields");
  }
  SendJson(res, 200, reply);
}

void StartPageToken(Store& s, const httplib::Request& req, httplib::Response& res) {
  if (!Admit(s, req, res)) return;
  SendFields(req, res, {{"kind", "drive#startPageToken"}, {"startPageToken", std::to_string(s.change_seq + 1)}});
}

std::optional<int64_t> Number(const std::string& text) {
  int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

void ListChanges(Store& s, const httplib::Request& req, httplib::Response& res) {
  auto scope = Admit(s, req, res);
  if (!scope) return;
  // A token the feed never gave, or one older than the log it keeps.
  auto from = Number(req.get_param_value("pageToken"));
  if (!from || *from < s.first_token || *from > s.change_seq + 1) {
    return SendDriveError(res, 400, "Invalid Value", "global", "invalid", "pageToken");
  }
  int64_t size = kDefaultPageSize;
  if (req.has_param("pageSize")) {
    auto asked = Number(req.get_param_value("pageSize"));
    if (!asked || *asked < 1 || *asked > kMaxPageSize) {
      return SendDriveError(res, 400, "Invalid Value", "global", "invalid", "pageSize");
    }
    size = *asked;
  }
  Json changes = Json::array();
  std::optional<int64_t> next;
  for (const ChangeRecord& c : s.changes) {
    if (c.id < *from) continue;
    if (*scope == "drive.file" && !c.app_opened) continue;
    if (static_cast<int64_t>(changes.size()) == size) {
      next = c.id;
      break;
    }
    changes.push_back({{"kind", "drive#change"},
                       {"changeType", "file"},
                       {"fileId", c.file_id},
                       {"removed", c.removed},
                       {"time", c.time}});
  }
  Json reply = {{"kind", "drive#changeList"}, {"changes", changes}};
  if (next) {
    reply["nextPageToken"] = std::to_string(*next);
  } else {
    reply["newStartPageToken"] = std::to_string(s.change_seq + 1);
  }
  SendFields(req, res, std::move(reply));
}

}  // namespace

void RegisterDriveRoutes(httplib::Server& server, Service& service) {
  server.Get("/drive/v3/changes/startPageToken",
             service.Logged("drive.getStartPageToken", ErrorStyle::kDocs, service.Locked(StartPageToken)));
  server.Get("/drive/v3/changes", service.Logged("drive.changes", ErrorStyle::kDocs, service.Locked(ListChanges)));
}

}  // namespace skrib::emulator
