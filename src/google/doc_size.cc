#include "google/doc_size.h"

#include <fmt/format.h>


namespace skrib::google {

const Error ErrDocTooLarge("the Doc would be larger than a Google Doc can be");

namespace {

int64_t utf16Length(const std::string& text) {
  int64_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte
    n += c >= 0xF0 ? 2 : 1;            // four bytes: a surrogate pair
  }
  return n;
}

int64_t intAt(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

}  // namespace

int64_t DocLength(const Document& doc) {
  if (!doc.Body || doc.Body->Content.empty()) return 0;
  return doc.Body->Content.back().EndIndex;
}

int64_t LengthAfter(const Document& doc, const std::vector<nlohmann::json>& lowered) {
  int64_t length = DocLength(doc);
  for (const nlohmann::json& request : lowered) {
    if (auto insert = request.find("insertText"); insert != request.end()) {
      auto text = insert->find("text");
      if (text != insert->end() && text->is_string()) length += utf16Length(text->get_ref<const std::string&>());
    } else if (auto del = request.find("deleteContentRange"); del != request.end()) {
      auto range = del->find("range");
      if (range != del->end() && range->is_object()) length -= intAt(*range, "endIndex") - intAt(*range, "startIndex");
    }
  }
  return length;
}

Result<void> CheckDocSize(const Document& doc, const std::vector<nlohmann::json>& lowered) {
  const int64_t after = LengthAfter(doc, lowered);
  if (after <= kMaxDocChars || after <= DocLength(doc)) return Ok();
  return FailWrap(fmt::format("the Doc would hold {} characters, more than the {} a Google Doc can hold; nothing was "
                              "written — shorten the file",
                              after, kMaxDocChars),
                  ErrDocTooLarge);
}

}  // namespace skrib::google
