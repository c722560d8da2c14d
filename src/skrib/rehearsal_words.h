// What `skrib sync --dry-run` says a pass would do to a pair, from the
// engine's rehearsal: which side it would write, how many blocks, which
// backup it would make.
#pragma once

#include <string>

#include "syncengine/syncengine.h"

namespace skrib::cli {

// "would push to the Doc (2 blocks new or changed)", "would pull …", "would
// merge …; the Doc wins 1 conflicting block; notes.md would first be backed
// up to notes.md.bak", or "in sync; nothing to do".
std::string rehearsalText(const syncengine::Rehearsal& r);

}  // namespace skrib::cli
