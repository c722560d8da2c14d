// The program's one door to the Google Docs API: read a document, create
// one, and apply block-level edits as one batch update, each call carrying
// an access token from the backend-vended TokenSource.
//
// Messages never hold the access token; they hold the URL, and with it the
// document ID.
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "google/document.h"
#include "google/request.h"
#include "google/token_source.h"
#include "platform/http.h"
#include "platform/http_retry.h"

namespace skrib::google {

// BatchUpdate was refused because the Doc changed after the copy its
// requests were computed on (the service's answer to a stale required
// revision). Recognised by identity; nothing was applied.
extern const Error ErrDocChanged;

// BatchUpdate was refused because the signed-in user may only view or
// comment on the Doc (the service's 403 PERMISSION_DENIED). Recognised by
// identity; nothing was applied.
extern const Error ErrReadOnly;

// The Drive changes feed was refused for want of a Drive scope in the access
// token (or with the Drive API off for the project): not a reason to slow
// down, but to watch the Docs one by one. Recognised by identity.
extern const Error ErrNoDriveAccess;

// Drive rejected the page token the feed was asked from: start again from a
// new one, and check every Doc, since what changed after the old one is
// unknown. Recognised by identity.
extern const Error ErrPageTokenRejected;

// One entry of the Drive changes feed.
struct DriveChange {
  std::string FileID;
  bool Removed = false;  // gone from the user's view: deleted, or access lost
  std::string Time;      // RFC 3339
  bool operator==(const DriveChange&) const = default;
};

// One page of the feed: a NextPageToken when more pages follow, else the
// NewStartPageToken that lists what changes from now on.
struct ChangePage {
  std::vector<DriveChange> Changes;
  std::string NextPageToken, NewStartPageToken;
};

// Bytes of a failed reply that go into the error message.
inline constexpr size_t kErrorBodyLimit = 4096;

// The address that reads a Doc for syncing: every tab's content, and
// pending suggestions shown inline. The view is named, not left to the
// service's default, which depends on the reader's access: edits are placed
// by the positions of the inline view, so the Doc must be read in it.
std::string DocumentReadURL(std::string_view docsBase, std::string_view docID);

// NewClient's limits: a connection within 10 s, a whole reply within 30 s,
// and at most 256 MiB of it (a larger Doc is an error, not an exhausted
// memory).
inline constexpr platform::HttpLimits kDocsLimits{
    .connect_timeout = std::chrono::seconds(10),
    .timeout = std::chrono::seconds(30),
    .max_reply_bytes = size_t{256} << 20,
};

// How calls meet a busy service (429, 5xx, a broken connection): reads are
// sent again at once within this policy, a write pinned to a revision only
// after a read shows the Doc still at it, any other write only after a 429.
// A 429 given up on fails with "Google is rate-limiting this account; will
// retry at HH:MM", carrying that time (platform::RetryAt).
inline constexpr platform::RetryPolicy kDocsRetry{
    .attempts = 4,
    .base = std::chrono::seconds(1),
    .cap = std::chrono::seconds(8),
    .budget = std::chrono::seconds(20),
};

// Shared by every engine and thread; it has no changing state of its own.
struct Client {
  std::shared_ptr<TokenSource> Tokens;
  // Used for every call; null means the default client, which has no
  // overall time-out.
  std::shared_ptr<platform::HttpClient> HTTP;
  std::string DocsBase;   // the Docs API root, without a trailing "/"
  std::string DriveBase;  // the Drive API root, for DocModifiedTime

  // POST /v1/documents {"title": title}; the new document's ID.
  Result<std::string> CreateDoc(const Context& ctx, std::string_view title) const;

  // GET DocumentReadURL: every tab is listed, so a Doc of several tabs is
  // known as one.
  Result<Document> GetDocument(const Context& ctx, std::string_view docID) const;

  // The read of GetDocument, each successful reply handed to `read` as it
  // arrives. The service refuses the inline view of suggestions to whoever
  // may only view the Doc (403): such a user's Doc is read again as the
  // service shows it to them, without suggestions, which is all the file
  // can be given, as nothing is ever written to that Doc.
  Result<void> ReadDocument(const Context& ctx, std::string_view docID,
                            const std::function<Result<void>(std::istream&)>& read) const;

  // Applies `requests`, whose block indexes were computed on `computedOn`,
  // to that revision only: the requests are lowered on `computedOn` and sent
  // with writeControl.requiredRevisionId set to its revision, so a Doc that
  // changed since is refused (ErrDocChanged, nothing applied). A document
  // without a revision ID falls back to the re-read form below. An empty
  // request list, or one that lowers to nothing, makes no write.
  //
  // Gives the Doc's revision right after the write, as the reply's
  // writeControl.requiredRevisionId names it (empty when the reply names
  // none); with no write made, computedOn's revision.
  Result<std::string> BatchUpdate(const Context& ctx, std::string_view docID, const Document& computedOn,
                                  const std::vector<Request>& requests) const;

  // The re-read form: reads the Doc afresh and lowers the requests on that
  // copy, with no check that it is the copy they were computed on. Only for
  // a Doc that comes without a revision ID. Gives the revision as above.
  Result<std::string> BatchUpdate(const Context& ctx, std::string_view docID,
                                  const std::vector<Request>& requests) const;

  // The Doc's revision ID alone (documents.get asking only for it): a read
  // of a few bytes, counted like any other. Empty when the user may not
  // edit the Doc, for the service then names none.
  Result<std::string> DocRevision(const Context& ctx, std::string_view docID) const;

  // The Drive changes feed (drive_client.cc), over the Docs in the user's
  // Drive and in shared drives. A 429, or Drive's 403 "User rate limit
  // exceeded", fails as platform::RetryLater with the time to come back; a
  // 403 for want of a scope fails with ErrNoDriveAccess; a rejected page
  // token with ErrPageTokenRejected.
  Result<std::string> StartPageToken(const Context& ctx) const;
  // One page of changes from `pageToken`, each with only the fields used.
  Result<ChangePage> ListChanges(const Context& ctx, std::string_view pageToken) const;

  // The Drive file's "modifiedTime" (RFC 3339), from
  // DriveBase + "/files/<id>?fields=modifiedTime".
  Result<std::string> DocModifiedTime(const Context& ctx, std::string_view docID) const;

  // The one routine every call goes through: a token from Tokens, the
  // bearer header, the JSON body if any, and the status check. On a status
  // from 200 to 299 the reply goes to `decode` (when given); on any other,
  // the error is "<method> <url>: <status text>: <up to 4096 bytes of the
  // reply>". A token or transport error comes back unchanged. A 401 drops
  // the cached access token and tries once more with a fresh one.
  using Decoder = std::function<Result<void>(std::string_view body)>;
  Result<void> do_(const Context& ctx, std::string_view method, const std::string& url,
                   const std::optional<std::string>& body, const Decoder& decode = {}) const;

 private:
  // do_ for a reply read as it arrives (platform::HttpRequest::read_body):
  // `read` is called afresh for each send that gets a successful reply.
  using BodyReader = std::function<Result<void>(std::istream& body)>;
  Result<void> stream(const Context& ctx, std::string_view method, const std::string& url,
                      const std::optional<std::string>& body, const BodyReader& read) const;
  Result<std::string> sendBatch(const Context& ctx, std::string_view docID, const Document& doc,
                                const std::vector<Request>& requests, bool requireRevision) const;
  platform::HttpClient& httpClient() const;
  Result<platform::HttpResponse> exchange(const Context& ctx, std::string_view method, const std::string& url,
                                          const std::optional<std::string>& body, bool repeatable,
                                          const BodyReader& read = {}) const;
  // The Doc's revision now, read with as little as the service allows.
  Result<std::string> currentRevision(const Context& ctx, std::string_view docID) const;
};

// A client for the signed-in device: a fresh TokenSource for the backend,
// an HTTP client with a 30-second overall time-out, and the service roots
// (DocsBase from SKRIB_DOCS_BASE when that is set and not empty).
Client NewClient(std::string_view apiBase, std::string_view deviceToken);

// The Docs API root: SKRIB_DOCS_BASE when set and not empty, else the
// built-in root; trailing "/" removed.
std::string DocsBaseRoot();

// The Drive API root: SKRIB_DRIVE_BASE when set and not empty; else, when
// SKRIB_DOCS_BASE points elsewhere, that origin's "/drive/v3" (the local
// emulator serves both), so tokens meant for it never go to Google; else the
// built-in root. Trailing "/" removed.
std::string DriveBaseRoot();

// Error text for a reply outside 200 to 299: a 429 as platform::RetryLater
// ("Google is rate-limiting this account; will retry at HH:MM"), any other
// as "<method> <url>: <status text>: <up to 4096 bytes of the reply>".
Error StatusError(std::string_view method, const std::string& url, const platform::HttpResponse& res);

// The Docs web editor's address of a Doc: origin + "/document/d/" + ID +
// "/edit", the origin being SKRIB_DOCS_EDITOR when set and not empty.
std::string DocEditURL(std::string_view docID);

}  // namespace skrib::google
