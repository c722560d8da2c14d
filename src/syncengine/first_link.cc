#include "base/atomic_file.h"
#include "base/text.h"
#include "syncengine/linked_file.h"
#include "syncengine/local_files.h"
#include "syncengine/preserve_form.h"
#include "syncengine/syncengine.h"

namespace skrib::syncengine {

// Without a base there is nothing to merge against, so a disagreement goes
// to the Doc, and the local text is kept in the backup.
Outcome Engine::firstLink(const Context& ctx, mdconv::DocReading& read, const std::string& original,
                          const std::string& local, const api::Sync& sync) const {
  const google::Document& doc = *read.Doc;
  const std::string& docMD = read.Markdown;
  const bool docBlank = IsBlank(docMD);
  const bool localBlank = IsBlank(local);

  if (docBlank && !localBlank) {
    // Should this write be cut short, the next reconcile finds a blank Doc
    // as the base and pushes again, or finds the write in the Doc.
    const std::string docHash = hash(docMD);
    const std::string syncedAt = syncedNow();
    auto revision = pushToDoc(ctx, read, local, local, snapshotOf(sync, docMD, docHash, doc.RevisionID, syncedAt));
    if (!revision) return {std::string(kStatusError), revision.error().message()};
    return adopt(std::move(*revision), local, kStatusSynced, "", sync).Wrote(true, false);
  }

  if (localBlank && !docBlank) {
    auto note = writeLocal(sync, original, docMD);
    if (!note) return {std::string(kStatusError), note.error().message()};
    return adopt(doc.RevisionID, docMD, kStatusSynced, std::move(*note), sync).Wrote(false, true);
  }

  if (local == docMD) return adopt(doc.RevisionID, docMD, kStatusSynced, "", sync);

  // The file as it is now goes to the backup: a save made since the start of
  // this reconcile is kept too. Should the file have become unreadable, the
  // bytes read at the start are kept rather than an empty backup replacing
  // an earlier one.
  auto current = readLinked(sync);
  const std::string& saved = current ? *current : original;
  if (auto r = saveBackup(sync.LocalPath, saved); !r) return {std::string(kStatusError), "backup: " + r.error().message()};
  // The whole file is in the backup already: titles included.
  if (auto r = writeLocal(sync, saved, docMD); !r) {
    return {std::string(kStatusError), r.error().message()};
  }
  return adopt(doc.RevisionID, docMD, kStatusClashResolved,
               "Doc won on first link; local file backed up to " + BaseOf(backupPath(sync.LocalPath)), sync)
      .Wrote(false, true);
}

}  // namespace skrib::syncengine
