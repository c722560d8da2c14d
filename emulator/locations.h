// Where a request points: the segment it names and the index of its
// location or endOfSegmentLocation, read as the service reads them.
#pragma once

#include <cstdint>

#include "base/error.h"
#include "emulator/batch_update.h"
#include "emulator/doc_model.h"

namespace skrib::emulator {

// The body is the only segment the emulator has: any other segment ID names
// a header, footer or footnote that does not exist.
Result<void> CheckSegment(const Json& obj);

// The index of `req`'s "location", or the body's last position for its
// "endOfSegmentLocation"; exactly one of them must be given.
Result<int64_t> InsertionIndex(Document& doc, const Json& req);

}  // namespace skrib::emulator
