// How large a Doc the service holds, and what a batch update does to a Doc's
// size, so that a write past the limit is refused here, before anything is
// sent. The service documents the limit (about 1.02 million characters) but
// not its answer to a write that crosses it.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/error.h"
#include "google/document.h"

namespace skrib::google {

// The most characters (UTF-16 code units, the service's positions) a Doc
// holds.
inline constexpr int64_t kMaxDocChars = 1'020'000;

// The write was not sent: the Doc would hold more than kMaxDocChars.
// Recognised by identity.
extern const Error ErrDocTooLarge;

// The Doc's length in positions: the end of its body's last element.
int64_t DocLength(const Document& doc);

// The Doc's length once `lowered` (batch-update requests) is applied:
// inserted text adds its length, deleted ranges take theirs away.
int64_t LengthAfter(const Document& doc, const std::vector<nlohmann::json>& lowered);

// Fails with ErrDocTooLarge when LengthAfter passes kMaxDocChars and the
// write makes the Doc longer.
Result<void> CheckDocSize(const Document& doc, const std::vector<nlohmann::json>& lowered);

}  // namespace skrib::google
