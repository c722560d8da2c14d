// What the engine knows of the texts before the current base: a Doc write
// that may have landed unrecorded, and the local texts its own writes into
// the file replaced. Both choose the text a reconcile compares against.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "google/document.h"
#include "state/state.h"

namespace skrib::syncengine {

// True when the Doc text `docMD` holds the write of `written` that was
// computed on the Doc text `over`: it is that text, or every block the write
// brought in is in it and every block the write removed is not. Should the
// write not have landed, a Doc that passes already holds all of it, so
// nothing the write carried can be taken for a deletion in the Doc.
bool holdsWrite(std::string_view over, std::string_view written, std::string_view docMD);

// The text both sides last agreed on. That is the snapshot's base, unless a
// pending Doc write (recorded before it was sent, never confirmed) is found
// in the Doc: then the local text that write carried, or the written text
// itself when the file holds it too. Whether the write landed is told by the
// Doc's text, never by its revision ID alone. `local` is the file's
// canonical text. The
// text is one of the snapshot's own, not a copy.
const std::string& agreedBase(const state::Snapshot& snapshot, const google::Document& doc, std::string_view docMD,
                       std::string_view local);

// The older text a save was edited from, when the save shows nothing of what
// the engine wrote into the file since: of the recent bases (newest first),
// the first one R such that the texts written since R changed something,
// `local` holds none of the blocks they brought in and every block they
// removed. A save that is exactly one of the recent bases is taken as meant:
// none. None also when no recent base qualifies. The base found is one of
// `recent`, not a copy; none is null.
const std::string* staleBase(std::string_view base, std::string_view local,
                                     const std::vector<std::string>& recent);

// `recent` with `replaced` (a local text a write of Doc content replaces)
// put first; empty texts are not kept, and the list is cut to
// state::kMaxRecentBases.
std::vector<std::string> remember(std::vector<std::string> recent, const std::string& replaced);

}  // namespace skrib::syncengine
