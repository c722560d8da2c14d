#include "skrib/link_checks.h"

#include <iterator>

#include "api/backend_call.h"
#include "base/text.h"
#include "mdconv/mdconv.h"
#include "platform/http.h"
#include "skrib/plain_errors.h"

namespace skrib::cli {

Result<readDoc> readDocForLink(const Context& ctx, const google::Client& client, const std::string& docID) {
  readDoc out;
  auto done = client.ReadDocument(ctx, docID, [&out](std::istream& in) -> Result<void> {
    const std::string reply(std::istreambuf_iterator<char>(in), {});
    auto parsed = google::ParseDocument(reply);
    if (!parsed) return Fail(parsed.error());
    out.doc = std::move(*parsed);
    auto object = api::DecodeObject(reply);
    if (!object) return Fail(object.error());
    return api::ReadString(*object, "title", out.title);
  });
  if (!done) return Fail(done.error());
  return out;
}

existingLinks findExisting(const std::vector<state::Link>& links, const std::string& path, const std::string& docID) {
  existingLinks found;
  for (const state::Link& link : links) {
    if (link.LocalPath == path) {
      found.sameFile = link;
    } else if (!docID.empty() && link.DocID == docID && !found.sameDoc) {
      found.sameDoc = link;
    }
  }
  return found;
}

std::optional<state::Link> linkOfSameFile(const std::vector<state::Link>& links, const std::string& path,
                                          const std::string& realFile) {
  for (const state::Link& link : links) {
    if (link.LocalPath != path && state::BoundFile(link) == realFile) return link;
  }
  return std::nullopt;
}

std::string docLabel(const std::string& title, const std::string& docID) {
  return "📄 " + Quote(title.empty() ? docID : title);
}

firstSyncNotes noteFirstSync(const std::string& fileArg, const std::string& fileText, const google::Document* doc) {
  firstSyncNotes out;
  auto local = mdconv::Canonicalize(fileText);
  if (!local) out.warnings.push_back("⚠ " + fileArg + " cannot sync yet: " + explainUnsupported(mdconv::QuotePlace(local.error(), fileText)).text());
  if (!doc) return out;
  auto remote = mdconv::DocToMarkdown(*doc);
  if (!remote) out.warnings.push_back("⚠ the Doc cannot sync yet: " + explainUnsupported(mdconv::QuotePlace(remote.error(), *doc)).text());
  if (!out.warnings.empty()) {
    out.warnings.push_back("  until then the pair shows as unsupported and neither side is changed");
    return out;
  }
  // Without an earlier agreed text there is nothing to merge against: the
  // Doc's text wins whole, and the file's is kept in the backup.
  if (!IsBlank(*local) && !IsBlank(*remote) && *local != *remote) {
    out.notes.push_back("both sides hold text: the first sync keeps the Doc's and replaces " + fileArg +
                        " with it, saving " + fileArg + " to " + fileArg + ".bak first; see the difference with: "
                        "skrib diff " + fileArg);
  }
  return out;
}

}  // namespace skrib::cli
