// The Drive changes feed: one question for every linked Doc at once, instead
// of one Docs read per Doc.
#include <nlohmann/json.hpp>

#include "api/backend_call.h"
#include "google/client.h"
#include "platform/http_retry.h"

namespace skrib::google {

const Error ErrNoDriveAccess("this sign-in gives no access to the Google Drive changes feed");
const Error ErrPageTokenRejected("Google Drive rejected the saved position in its changes feed");

namespace {

// Only what the daemon uses: a Doc's ID, whether it is gone, and when.
constexpr char kChangeFields[] = "nextPageToken,newStartPageToken,changes(fileId,removed,time)";

// The reasons Drive gives in its error's "errors" list.
std::vector<std::string> Reasons(const platform::HttpResponse& res, std::string* location = nullptr) {
  std::vector<std::string> reasons;
  auto body = nlohmann::json::parse(res.body, nullptr, false);
  if (!body.is_object() || !body.contains("error") || !body["error"].is_object()) return reasons;
  const auto& errors = body["error"].value("errors", nlohmann::json::array());
  if (!errors.is_array()) return reasons;
  for (const auto& e : errors) {
    if (!e.is_object()) continue;
    if (e.contains("reason") && e["reason"].is_string()) reasons.push_back(e["reason"]);
    if (location && e.contains("location") && e["location"].is_string()) *location = e["location"];
  }
  return reasons;
}

bool Has(const std::vector<std::string>& reasons, std::string_view reason) {
  return std::find(reasons.begin(), reasons.end(), reason) != reasons.end();
}

// Drive's quota answer is a 403 "User rate limit exceeded" as often as a
// 429: both mean slow down. Any other 403 means the feed is not ours to read.
Error DriveStatusError(std::string_view method, const std::string& url, const platform::HttpResponse& res) {
  Error plain = StatusError(method, url, res);
  if (res.status == 403) {
    auto reasons = Reasons(res);
    if (Has(reasons, "userRateLimitExceeded") || Has(reasons, "rateLimitExceeded")) {
      auto at = platform::RetryTime(res, std::chrono::seconds(60));
      return platform::RetryLater("Google is rate-limiting this account; will retry at " + platform::ClockText(at),
                                  at);
    }
    return Error::Wrap(plain.message(), ErrNoDriveAccess);
  }
  if (res.status == 400 || res.status == 404) {
    std::string location;
    Reasons(res, &location);
    if (location == "pageToken") return Error::Wrap(plain.message(), ErrPageTokenRejected);
  }
  return plain;
}

}  // namespace

Result<std::string> Client::StartPageToken(const Context& ctx) const {
  const std::string url = std::string(platform::TrimTrailingSlashes(DriveBase)) +
                          "/changes/startPageToken?supportsAllDrives=true&fields=startPageToken";
  auto res = exchange(ctx, "GET", url, std::nullopt, true);
  if (!res) return Fail(res.error());
  if (!res->Success()) return Fail(DriveStatusError("GET", url, *res));
  auto object = api::DecodeObject(res->body);
  if (!object) return Fail(object.error());
  std::string token;
  if (auto r = api::ReadString(*object, "startPageToken", token); !r) return Fail(r.error());
  if (token.empty()) return Fail("Google Drive gave no start page token");
  return token;
}

Result<ChangePage> Client::ListChanges(const Context& ctx, std::string_view pageToken) const {
  const std::string url = std::string(platform::TrimTrailingSlashes(DriveBase)) +
                          "/changes?pageToken=" + platform::QueryEscape(pageToken) +
                          "&pageSize=1000&includeItemsFromAllDrives=true&supportsAllDrives=true&fields=" +
                          platform::QueryEscape(kChangeFields);
  auto res = exchange(ctx, "GET", url, std::nullopt, true);
  if (!res) return Fail(res.error());
  if (!res->Success()) return Fail(DriveStatusError("GET", url, *res));
  auto object = api::DecodeObject(res->body);
  if (!object) return Fail(object.error());
  ChangePage page;
  if (auto r = api::ReadString(*object, "nextPageToken", page.NextPageToken); !r) return Fail(r.error());
  if (auto r = api::ReadString(*object, "newStartPageToken", page.NewStartPageToken); !r) return Fail(r.error());
  if (page.NextPageToken.empty() && page.NewStartPageToken.empty()) {
    return Fail("Google Drive's changes page named neither a next page nor a new start");
  }
  auto changes = api::ReadArray(*object, "changes");
  if (!changes) return Fail(changes.error());
  if (*changes) {
    for (const auto& c : **changes) {
      if (!c.is_object()) continue;
      DriveChange change;
      if (auto r = api::ReadString(c, "fileId", change.FileID); !r) return Fail(r.error());
      if (auto r = api::ReadBool(c, "removed", change.Removed); !r) return Fail(r.error());
      if (auto r = api::ReadString(c, "time", change.Time); !r) return Fail(r.error());
      // A shared drive's own change names no file.
      if (!change.FileID.empty()) page.Changes.push_back(std::move(change));
    }
  }
  return page;
}

}  // namespace skrib::google
