// Block-level edits of a Doc: replace, insert or delete whole blocks. The
// Markdown writer (mdconv) produces them; lower() turns them into Docs
// batch-update requests. They are built in memory and never written as JSON.
//
// Block indexes name blocks of Document::Blocks() of the document as read,
// before any request of the list applies, and the ranges of one list never
// overlap. [StartBlock, EndBlock) is half-open; At runs from 0 to the number
// of blocks, the number of blocks meaning after the last block. New holds
// the structural elements that take the place of the range, or that go before
// block At; only elements with a paragraph produce text.
#pragma once

#include <optional>
#include <vector>

#include "google/document.h"

namespace skrib::google {

// The list markers that the Markdown writer puts in Bullet::ListID in place
// of a real list: lower() turns each run of them into a numbered or bulleted
// list, and the reader recognises both.
inline constexpr std::string_view kOrderedListMarker = "__skrib_ordered__";
inline constexpr std::string_view kBulletListMarker = "__skrib_bullet__";

struct ReplaceBlocksRequest {
  int StartBlock = 0;
  int EndBlock = 0;  // exclusive
  std::vector<StructuralElement> New;
  bool operator==(const ReplaceBlocksRequest&) const = default;
};

struct InsertBlocksRequest {
  int At = 0;
  std::vector<StructuralElement> New;
  bool operator==(const InsertBlocksRequest&) const = default;
};

struct DeleteBlocksRequest {
  int StartBlock = 0;
  int EndBlock = 0;  // exclusive
  bool operator==(const DeleteBlocksRequest&) const = default;
};

// Exactly one of the three is set. Should more be, lower() takes
// DeleteBlocks, else ReplaceBlocks, else InsertBlocks; none set is skipped.
struct Request {
  std::optional<ReplaceBlocksRequest> ReplaceBlocks;
  std::optional<InsertBlocksRequest> InsertBlocks;
  std::optional<DeleteBlocksRequest> DeleteBlocks;
  bool operator==(const Request&) const = default;
};

}  // namespace skrib::google
