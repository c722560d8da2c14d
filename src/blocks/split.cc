#include <openssl/sha.h>

#include "base/text.h"
#include "blocks/blocks.h"

namespace skrib::blocks {

std::string hashID(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  std::string id(12, '0');
  for (int i = 0; i < 6; ++i) {
    id[2 * i] = kHex[digest[i] >> 4];
    id[2 * i + 1] = kHex[digest[i] & 0xF];
  }
  return id;
}

namespace {

// Calls `found(start, end)` with the byte range of each block in order: its
// lines are consecutive, so joining them with "\n" is the slice itself.
template <typename Found>
void eachBlock(std::string_view text, Found found) {
  size_t start = std::string_view::npos;
  size_t end = 0;
  bool in_fence = false;
  auto flush = [&] {
    if (start != std::string_view::npos && !IsBlank(text.substr(start, end - start))) found(start, end);
    start = std::string_view::npos;
  };
  auto add = [&](size_t line_start, size_t line_end) {
    if (start == std::string_view::npos) start = line_start;
    end = line_end;
  };
  size_t pos = 0;
  for (;;) {
    size_t nl = text.find('\n', pos);
    size_t line_end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view t = TrimSpace(text.substr(pos, line_end - pos));
    if (t.size() >= 3 && t.starts_with("```")) {
      add(pos, line_end);
      if (in_fence) flush();
      in_fence = !in_fence;
    } else if (!t.empty()) {
      add(pos, line_end);
    } else if (!in_fence) {
      flush();
    }
    // A blank line in a fence joins the block with the line after it; at the
    // end of a fence that never closes it joins nothing, as it does after
    // any block.
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  flush();
}

}  // namespace

std::vector<Block> Split(std::string_view text) {
  std::vector<Block> out;
  eachBlock(text, [&](size_t start, size_t end) {
    std::string_view block = text.substr(start, end - start);
    out.push_back(Block{hashID(block), std::string(block)});
  });
  return out;
}

std::vector<std::string_view> PlacedTexts(std::string_view text, const std::vector<Place>& places) {
  std::vector<std::string_view> texts;
  texts.reserve(places.size());
  for (const Place& p : places) texts.push_back(text.substr(p.Offset, p.Size));
  return texts;
}

std::vector<Block> SplitNames(std::string_view text, std::vector<Place>& places) {
  std::vector<Block> out;
  places.clear();
  eachBlock(text, [&](size_t start, size_t end) {
    out.push_back(Block{hashID(text.substr(start, end - start)), {}});
    places.push_back(Place{start, end - start});
  });
  return out;
}

}  // namespace skrib::blocks
