// Edits as a person makes them in the Docs editor, for tests that need a
// Doc changed behind the program's back: typing and deleting, styling,
// lists, and inserting what the program cannot sync (tables, images,
// rules, page breaks). They follow the document's modes like the API does.
#pragma once

#include "base/error.h"
#include "emulator/doc_model.h"
#include "emulator/ids.h"
#include "emulator/style_json.h"

namespace skrib::emulator {

// Applies `edits` (one edit object or an array of them) in order, all or
// nothing. Errors name the edit: "edits[1] (insertTable): ...".
Result<void> ApplyEdits(Document& doc, const Json& edits, Modes modes, IdSource& ids);

}  // namespace skrib::emulator
