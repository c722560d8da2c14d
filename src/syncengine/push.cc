#include "mdconv/mdconv.h"
#include "state/state.h"
#include "syncengine/local_files.h"
#include "syncengine/syncengine.h"

namespace skrib::syncengine {

namespace {
constexpr std::string_view kDocChangedDetail =
    "the Doc changed while syncing; nothing was written, the next sync will merge it";
}  // namespace

// The requests' block indexes are computed on `doc`, the copy read at the
// start of the reconcile, and the Docs client applies them to that revision
// only.
Result<std::string> Engine::pushToDoc(const Context& ctx, mdconv::DocReading& read, const std::string& md,
                                      const std::string& localMD, state::SnapshotView writeAhead) const {
  const google::Document& doc = *read.Doc;
  auto requests = mdconv::MarkdownToRequests(md, read);
  if (!requests) {
    const mdconv::Unsupported refusal = mdconv::QuotePlace(mdconv::QuotePlace(requests.error(), md), doc);
    return Fail("unsupported while pushing: " + refusal.Error());
  }
  if (requests->empty()) return doc.RevisionID;
  if (Rehearse) {
    Rehearse->doc.emplace(read.Markdown, md);
    Rehearse->docRequests = requests->size();
    return doc.RevisionID;
  }
  // The Doc's blocks as read hold its text once more; on a large Doc the
  // save below is the reconcile's peak.
  read.Nodes.reset();
  const std::string mdHash = hash(md);
  writeAhead.PendingMD = md;
  writeAhead.PendingDocMD = read.Markdown;
  writeAhead.PendingLocalMD = localMD;
  writeAhead.PendingRevisionID = doc.RevisionID;
  writeAhead.PendingHash = mdHash;
  if (auto saved = state::SaveView(writeAhead); !saved) return Fail("state save: " + saved.error().message());
  auto r = Docs->BatchUpdate(ctx, std::string(writeAhead.DocID), doc, *requests);
  if (!r && r.error().Is(ErrDocChanged)) return Fail(std::string(kDocChangedDetail));
  return r;
}

}  // namespace skrib::syncengine
