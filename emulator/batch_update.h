// documents.batchUpdate: the request body parsed, the writeControl checked,
// every request applied in order to a copy of the document, and the copy
// kept only when all of them succeeded.
#pragma once

#include <expected>
#include <string>

#include "emulator/doc_model.h"
#include "emulator/ids.h"
#include "emulator/style_json.h"

namespace skrib::emulator {

// An error reply of the Docs API: {"error": {"code", "message", "status"}}.
struct ApiError {
  int code;
  std::string status;
  std::string message;

  Json Body() const;
};

ApiError InvalidArgument(std::string message);

// Applies the batch `body` to `doc` under `modes`. On success `doc` holds
// the result (its revision untouched: the caller issues the new one) and
// the replies (one per request) are returned; on failure `doc` is as it was.
// The most positions a document may span after a batch; a batch that
// takes it past this (and makes it longer) is refused whole. See
// ApplyBatchUpdate for how far that answer is the service's.
inline constexpr int64_t kMaxDocumentLength = 1'020'000;

std::expected<Json, ApiError> ApplyBatchUpdate(Document& doc, const Json& body, Modes modes, IdSource& ids);

}  // namespace skrib::emulator
