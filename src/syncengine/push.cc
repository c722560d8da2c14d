#include "mdconv/mdconv.h"
#include "syncengine/syncengine.h"

namespace skrib::syncengine {

namespace {
constexpr std::string_view kDocChangedDetail =
    "the Doc changed while syncing; nothing was written, the next sync will merge it";
}  // namespace

// The requests' block indexes are computed on `doc`, the copy read at the
// start of the reconcile, and the Docs client applies them to that revision
// only.
Result<void> Engine::pushToDoc(const Context& ctx, const google::Document& doc, const std::string& md,
                               const api::Sync& sync) const {
  auto requests = mdconv::MarkdownToRequests(md, doc);
  if (!requests) return Fail("unsupported while pushing: " + requests.error().Error());
  if (requests->empty()) return Ok();
  auto r = Docs->BatchUpdate(ctx, sync.GoogleDocID, doc, *requests);
  if (!r && r.error().Is(ErrDocChanged)) return Fail(std::string(kDocChangedDetail));
  return r;
}

}  // namespace skrib::syncengine
