// Partial responses: the `fields` parameter of Google's APIs, which names
// the keys a reply keeps ("revisionId", "nextPageToken,changes(fileId,time)").
#pragma once

#include <string_view>

#include "emulator/style_json.h"

namespace skrib::emulator {

// `reply` with only the keys `fields` names; a key followed by a
// parenthesised list keeps only those keys inside it (in each element of an
// array). An empty `fields`, or "*", keeps everything. False when `fields`
// does not parse.
bool KeepFields(Json& reply, std::string_view fields);

}  // namespace skrib::emulator
