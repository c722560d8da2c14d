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

std::vector<Block> Split(std::string_view text) {
  std::vector<Block> out;
  // The current block is the byte range [start, end) of `text`: its lines are
  // consecutive, so joining them with "\n" is the slice itself.
  size_t start = std::string_view::npos;
  size_t end = 0;
  bool in_fence = false;
  auto flush = [&] {
    if (start != std::string_view::npos) {
      std::string_view joined = text.substr(start, end - start);
      if (!IsBlank(joined)) out.push_back(Block{hashID(joined), std::string(joined)});
    }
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
    } else if (in_fence || !t.empty()) {
      add(pos, line_end);
    } else {
      flush();
    }
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  flush();
  return out;
}

}  // namespace skrib::blocks
