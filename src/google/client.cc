#include "google/client.h"

#include <cctype>
#include <cstdlib>
#include <iterator>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "api/backend_call.h"
#include "base/settings.h"
#include "google/doc_size.h"
#include "google/lower.h"
#include "platform/http_retry.h"

namespace skrib::google {

const Error ErrDocChanged("the Doc changed since it was read");
const Error ErrReadOnly("this Doc is read-only for you; ask for edit access");

namespace {

std::string EnvOr(const char* name, std::string_view fallback) {
  const char* value = std::getenv(name);
  std::string_view chosen = value && *value ? std::string_view(value) : fallback;
  return std::string(platform::TrimTrailingSlashes(chosen));
}

std::string DocumentURL(std::string_view docsBase, std::string_view docID) {
  return std::string(platform::TrimTrailingSlashes(docsBase)) + "/v1/documents/" + platform::PathEscape(docID);
}

// The service's error status word ("FAILED_PRECONDITION") when the reply
// has the given HTTP status.
bool HasErrorStatus(const platform::HttpResponse& res, int code, std::string_view word) {
  if (res.status != code) return false;
  auto body = nlohmann::json::parse(res.body, nullptr, false);
  if (!body.is_object()) return false;
  auto error = body.find("error");
  if (error == body.end() || !error->is_object()) return false;
  auto status = error->find("status");
  return status != error->end() && status->is_string() && *status == word;
}

// The refusal of a write whose required revision is not the Doc's latest.
bool IsStaleRevision(const platform::HttpResponse& res) { return HasErrorStatus(res, 400, "FAILED_PRECONDITION"); }

// A 400 whose message is about the required revision: the service no longer
// knows it (IDs are valid for about a day) or takes it for another.
bool RefusesRevision(const platform::HttpResponse& res) {
  if (res.status != 400) return false;
  auto body = nlohmann::json::parse(res.body, nullptr, false);
  if (!body.is_object() || !body.contains("error") || !body["error"].is_object()) return false;
  auto message = body["error"].find("message");
  if (message == body["error"].end() || !message->is_string()) return false;
  std::string text = message->get<std::string>();
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.find("revision") != std::string::npos;
}

// The refusal of a write by a user who may not edit the Doc.
bool IsReadOnly(const platform::HttpResponse& res) { return HasErrorStatus(res, 403, "PERMISSION_DENIED"); }

}  // namespace

std::string DocumentReadURL(std::string_view docsBase, std::string_view docID) {
  return DocumentURL(docsBase, docID) + "?includeTabsContent=true&suggestionsViewMode=SUGGESTIONS_INLINE";
}

Error StatusError(std::string_view method, const std::string& url, const platform::HttpResponse& res) {
  if (res.status == 429) {
    // The quota is the account's, per minute: without a word from the
    // service, a minute is when it may have room again.
    auto at = platform::RetryTime(res, std::chrono::seconds(60));
    return platform::RetryLater("Google is rate-limiting this account; will retry at " + platform::ClockText(at),
                                at);
  }
  std::string_view kept(res.body);
  kept = kept.substr(0, kErrorBodyLimit);
  return Error(fmt::format("{} {}: {}: {}", method, url, res.StatusText(), kept));
}

namespace {

// One exchange with a token. A 401 means the service no longer takes the
// cached token (revoked, or expired early): it is dropped and the request
// sent once more with a freshly vended one.
Result<platform::HttpResponse> Send(const Client& c, platform::HttpClient& http, const Context& ctx,
                                    std::string_view method, const std::string& url,
                                    const std::optional<std::string>& body,
                                    const std::function<Result<void>(std::istream&)>& read = {}) {
  for (bool refreshed = false;; refreshed = true) {
    auto token = c.Tokens->Token(ctx);
    if (!token) return Fail(token.error());
    platform::HttpRequest req;
    req.method = std::string(method);
    req.url = url;
    req.headers.emplace_back("Authorization", "Bearer " + *token);
    if (body) req.headers.emplace_back("Content-Type", "application/json");
    req.body = body;
    req.error_body_limit = kErrorBodyLimit;
    req.read_body = read;
    auto res = http.Do(ctx, req);
    if (refreshed || !res || res->status != 401) return res;
    c.Tokens->Invalidate(*token);
  }
}

// The revision a successful batchUpdate left the Doc at. The write is done
// whatever the reply holds, so a reply that does not name it gives no
// revision rather than an error: the caller records none, as for a Doc read
// without one.
std::string RevisionAfter(const platform::HttpResponse& res) {
  auto body = nlohmann::json::parse(res.body, nullptr, false);
  if (!body.is_object()) return "";
  auto control = body.find("writeControl");
  if (control == body.end() || !control->is_object()) return "";
  auto revision = control->find("requiredRevisionId");
  return revision != control->end() && revision->is_string() ? revision->get<std::string>() : "";
}

// Only a refusal is sure to have changed nothing; a write that failed any
// other way may have been applied, and sending it again would apply it twice.
bool RefusedUnapplied(const Result<platform::HttpResponse>& answer) { return answer && answer->status == 429; }

}  // namespace

platform::HttpClient& Client::httpClient() const { return HTTP ? *HTTP : platform::DefaultHttpClient(); }

Result<platform::HttpResponse> Client::exchange(const Context& ctx, std::string_view method, const std::string& url,
                                                const std::optional<std::string>& body, bool repeatable,
                                                const BodyReader& read) const {
  platform::RetryPredicate retryable;
  if (!repeatable) retryable = RefusedUnapplied;
  return platform::SendWithRetry(
      ctx, kDocsRetry, [&](int) { return Send(*this, httpClient(), ctx, method, url, body, read); }, retryable);
}

Result<std::string> Client::currentRevision(const Context& ctx, std::string_view docID) const {
  std::string revision;
  auto done = do_(ctx, "GET", DocumentURL(DocsBase, docID) + "?fields=revisionId", std::nullopt,
                  [&revision](std::string_view reply) -> Result<void> {
                    auto object = api::DecodeObject(reply);
                    if (!object) return Fail(object.error());
                    return api::ReadString(*object, "revisionId", revision);
                  });
  if (!done) return Fail(done.error());
  return revision;
}

Result<std::string> Client::DocRevision(const Context& ctx, std::string_view docID) const {
  return currentRevision(ctx, docID);
}

Result<void> Client::do_(const Context& ctx, std::string_view method, const std::string& url,
                         const std::optional<std::string>& body, const Decoder& decode) const {
  // The replies decoded whole are small: held while decoded, as before.
  BodyReader read;
  if (decode) {
    read = [&decode](std::istream& in) -> Result<void> {
      std::string reply(std::istreambuf_iterator<char>(in), {});
      return decode(reply);
    };
  }
  return stream(ctx, method, url, body, read);
}

Result<void> Client::stream(const Context& ctx, std::string_view method, const std::string& url,
                            const std::optional<std::string>& body, const BodyReader& read) const {
  // Every call through here is a read, except the create, which must not
  // make two Docs.
  auto res = exchange(ctx, method, url, body, method == "GET", read);
  if (!res) return Fail(res.error());
  if (!res->Success()) return Fail(StatusError(method, url, *res));
  return Ok();
}

Result<std::string> Client::CreateDoc(const Context& ctx, std::string_view title) const {
  nlohmann::ordered_json body = {{"title", title}};
  std::string id;
  auto done = do_(ctx, "POST", std::string(platform::TrimTrailingSlashes(DocsBase)) + "/v1/documents",
                  api::EncodeJSON(body), [&id](std::string_view reply) -> Result<void> {
                    auto object = api::DecodeObject(reply);
                    if (!object) return Fail(object.error());
                    return api::ReadString(*object, "documentId", id);
                  });
  if (!done) return Fail(done.error());
  if (id.empty()) return Fail("create doc: empty documentId in response");
  return id;
}

Result<void> Client::ReadDocument(const Context& ctx, std::string_view docID, const BodyReader& read) const {
  const std::string url = DocumentReadURL(DocsBase, docID);
  auto res = exchange(ctx, "GET", url, std::nullopt, true, read);
  if (!res) return Fail(res.error());
  if (res->Success()) return Ok();
  if (!IsReadOnly(*res)) return Fail(StatusError("GET", url, *res));
  return stream(ctx, "GET", DocumentURL(DocsBase, docID) + "?includeTabsContent=true", std::nullopt, read);
}

Result<Document> Client::GetDocument(const Context& ctx, std::string_view docID) const {
  Document doc;
  // Decoded while it arrives: the reply of a large Doc is many times the
  // size of the records it makes. Each try decodes afresh, and only a whole
  // reply fills `doc`.
  auto done = ReadDocument(ctx, docID, [&doc](std::istream& reply) -> Result<void> {
    auto parsed = ParseDocument(reply);
    if (!parsed) return Fail(parsed.error());
    doc = std::move(*parsed);
    return Ok();
  });
  if (!done) return Fail(done.error());
  return doc;
}

Result<std::string> Client::BatchUpdate(const Context& ctx, std::string_view docID, const Document& computedOn,
                                        const std::vector<Request>& requests) const {
  if (requests.empty()) return computedOn.RevisionID;
  if (computedOn.RevisionID.empty()) return BatchUpdate(ctx, docID, requests);
  return sendBatch(ctx, docID, computedOn, requests, true);
}

Result<std::string> Client::BatchUpdate(const Context& ctx, std::string_view docID,
                                        const std::vector<Request>& requests) const {
  if (requests.empty()) return std::string();
  auto doc = GetDocument(ctx, docID);
  if (!doc) return Fail(doc.error());
  return sendBatch(ctx, docID, *doc, requests, false);
}

Result<std::string> Client::sendBatch(const Context& ctx, std::string_view docID, const Document& doc,
                                      const std::vector<Request>& requests, bool requireRevision) const {
  auto lowered = lower(doc, requests);
  if (!lowered) return Fail(lowered.error());
  if (lowered->empty()) return doc.RevisionID;
  if (auto fits = CheckDocSize(doc, *lowered); !fits) return Fail(fits.error());
  nlohmann::json body = {{"requests", std::move(*lowered)}};
  if (requireRevision) body["writeControl"] = {{"requiredRevisionId", doc.RevisionID}};
  std::string url = DocumentURL(DocsBase, docID) + ":batchUpdate";
  std::string payload = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (!requireRevision) {
    auto res = exchange(ctx, "POST", url, payload, false);
    if (!res) return Fail(res.error());
    if (res->Success()) return RevisionAfter(*res);
    Error failure = StatusError("POST", url, *res);
    if (IsReadOnly(*res)) return FailWrap(failure.message(), ErrReadOnly);
    return Fail(failure);
  }
  // A write pinned to a revision can be sent again as long as the Doc is
  // still at that revision: had the last try been applied, the revision
  // would have moved on.
  std::optional<Error> moved;
  auto res = platform::SendWithRetry(ctx, kDocsRetry, [&](int sent) -> Result<platform::HttpResponse> {
    if (sent > 0) {
      auto revision = currentRevision(ctx, docID);
      if (!revision) return Fail(revision.error());
      if (*revision != doc.RevisionID) {
        moved = Error::Wrap("the Doc moved on to another revision while the write was retried", ErrDocChanged);
        return Fail(*moved);
      }
    }
    return Send(*this, httpClient(), ctx, "POST", url, payload);
  });
  if (moved) return Fail(*moved);
  if (res && res->Success()) return RevisionAfter(*res);
  Error failure = res ? StatusError("POST", url, *res) : res.error();
  if (res && IsReadOnly(*res)) return FailWrap(failure.message(), ErrReadOnly);
  if (ctx.Done()) return Fail(failure);
  // Whatever the refusal's wording, the Doc's revision tells whether it
  // changed under the write; the message stays the service's answer, the
  // identity tells the caller to read again and merge.
  // The service saying the revision is not its latest, or not one it knows
  // (an ID expires), is believed even when a read still names that
  // revision: reads may come from a copy that lags.
  if (res && (IsStaleRevision(*res) || RefusesRevision(*res))) return FailWrap(failure.message(), ErrDocChanged);
  auto revision = currentRevision(ctx, docID);
  if (revision && *revision != doc.RevisionID) return FailWrap(failure.message(), ErrDocChanged);
  return Fail(failure);
}

Result<std::string> Client::DocModifiedTime(const Context& ctx, std::string_view docID) const {
  std::string modified;
  std::string url = std::string(platform::TrimTrailingSlashes(DriveBase)) + "/files/" + platform::PathEscape(docID) +
                    "?fields=modifiedTime";
  auto done = do_(ctx, "GET", url, std::nullopt, [&modified](std::string_view reply) -> Result<void> {
    auto object = api::DecodeObject(reply);
    if (!object) return Fail(object.error());
    return api::ReadString(*object, "modifiedTime", modified);
  });
  if (!done) return Fail(done.error());
  return modified;
}

Client NewClient(std::string_view apiBase, std::string_view deviceToken) {
  Client c;
  c.Tokens = std::make_shared<TokenSource>(std::string(apiBase), std::string(deviceToken));
  c.HTTP = std::make_shared<platform::HttpClient>(kDocsLimits);
  c.DocsBase = DocsBaseRoot();
  c.DriveBase = DriveBaseRoot();
  return c;
}

std::string DocsBaseRoot() { return EnvOr("SKRIB_DOCS_BASE", settings::kDocsBase); }

std::string DriveBaseRoot() {
  const char* docs = std::getenv("SKRIB_DOCS_BASE");
  std::string fallback = docs && *docs ? std::string(platform::TrimTrailingSlashes(docs)) + "/drive/v3"
                                       : std::string(settings::kDriveBase);
  return EnvOr("SKRIB_DRIVE_BASE", fallback);
}

std::string DocEditURL(std::string_view docID) {
  return EnvOr("SKRIB_DOCS_EDITOR", settings::kDocsEditor) + "/document/d/" + platform::PathEscape(docID) + "/edit";
}

}  // namespace skrib::google
