// Markdown texts cut into blocks: a run of consecutive non-blank lines, or a
// whole fenced code block, each named by a hash of its exact text. The merge
// and the Doc edits compare texts block by block through these names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace skrib::blocks {

struct Block {
  std::string ID;    // first 12 hex digits of the SHA-256 of Text
  std::string Text;  // the block's lines joined by "\n", no final line feed

  bool operator==(const Block&) const = default;
};

// Cuts a text into blocks in order. Never fails; a block is never blank.
std::vector<Block> Split(std::string_view text);

// Where a block's text stands in the text it was cut from.
struct Place {
  size_t Offset = 0;
  size_t Size = 0;

  bool operator==(const Place&) const = default;
};

// Split's blocks named only, their Text left empty, with where each stands
// in `text` in `places`: a large text compared block by block by name need
// not be held twice.
std::vector<Block> SplitNames(std::string_view text, std::vector<Place>& places);

// The texts `places` name in `text`, as views into it.
std::vector<std::string_view> PlacedTexts(std::string_view text, const std::vector<Place>& places);

// The 12-character identifier of a block text.
std::string hashID(std::string_view text);

}  // namespace skrib::blocks
