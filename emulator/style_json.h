// Text and paragraph styles in Docs JSON: rendering with zero values left
// out, parsing with validation, and the field masks of the update requests.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "emulator/doc_model.h"

namespace skrib::emulator {

using Json = nlohmann::json;

// A number as Docs writes it: integral values without a fraction.
Json Number(double v);
// {"magnitude": v, "unit": "PT"}, the magnitude left out when 0.
Json Dimension(double v);

Json RenderTextStyle(const TextStyle& s);
Json RenderParagraphStyle(const ParagraphStyle& s);

// Parsing. With `strict`, keys the emulator does not know are refused (as
// in request bodies); without it they are ignored (documents handed to the
// test-control API may carry keys of the real service that the emulator
// does not model).
Result<TextStyle> ParseTextStyle(const Json& j, bool strict);
Result<ParagraphStyle> ParseParagraphStyle(const Json& j, bool strict);
Result<double> ParseDimension(const Json& j);

// The names in a "fields" mask; "*" expands to every field of the kind.
// Fails on an empty mask or an unknown name.
Result<std::vector<std::string>> ParseTextFields(const Json& fields);
Result<std::vector<std::string>> ParseParagraphFields(const Json& fields);

// Copies the named fields from `from` to `to`; a field that `from` does not
// set carries its default, which is how a named but absent field resets.
void ApplyTextFields(TextStyle& to, const TextStyle& from, const std::vector<std::string>& fields);
void ApplyParagraphFields(ParagraphStyle& to, const ParagraphStyle& from, const std::vector<std::string>& fields);

// Reads an integer index field; absent means 0, as in the API's protos.
Result<int64_t> IndexField(const Json& obj, const char* key);

}  // namespace skrib::emulator
