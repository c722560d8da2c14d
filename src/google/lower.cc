#include "google/lower.h"

#include <fmt/core.h>

#include <algorithm>

#include "google/blocks.h"
#include "google/edit_in_place.h"

namespace skrib::google {
namespace {

using nlohmann::json;

// One block edit as body positions: delete [start, delEnd), then insert.
struct Op {
  int64_t start = 0;
  int64_t delEnd = 0;
  std::span<const StructuralElement> insert;
  // The range's last element is followed by the body's end or by something
  // other than a paragraph, so its last newline must stay (see below).
  bool keepLastNewline = false;
  // An insertion after the last block.
  bool atEnd = false;
  // An insertion in front of a table that a paragraph of another block
  // stands right before: the new paragraphs follow that paragraph, at its
  // newline (start), and the edit is ordered as if it stood at the table.
  std::optional<int64_t> beforeTable;
  std::optional<TextStyle> newline;
  // The paragraph that the new ones are split from is a list item.
  bool inheritsBullet = false;
  // The requests of an edit in place, which take the place of all of the above.
  std::optional<std::vector<json>> inPlace;
};

// A plain empty paragraph: what a deletion that must keep a newline leaves
// behind, made to read as nothing at all.
const std::vector<StructuralElement>& emptyParagraph() {
  static const std::vector<StructuralElement> elements = [] {
    StructuralElement e;
    e.Paragraph.emplace();
    e.Paragraph->ParagraphStyle.emplace().NamedStyleType = "NORMAL_TEXT";
    e.Paragraph->Elements.emplace_back().TextRun.emplace().Content.push_back('\n');
    return std::vector<StructuralElement>{e};
  }();
  return elements;
}

bool hasParagraph(std::span<const StructuralElement> elements) {
  return std::any_of(elements.begin(), elements.end(),
                     [](const StructuralElement& e) { return e.Paragraph.has_value() || e.Table.has_value(); });
}

// The text style of a paragraph's newline: that of the run holding it.
std::optional<TextStyle> newlineStyle(const Paragraph& p) {
  for (auto it = p.Elements.rbegin(); it != p.Elements.rend(); ++it) {
    if (it->TextRun) return it->TextRun->TextStyle;
  }
  return std::nullopt;
}

// Whether new elements hold a piece of the Doc (anything in a line but
// text and rules): only an edit in place keeps one, as it never writes it.
bool holdsPiece(std::span<const StructuralElement> elements) {
  for (const StructuralElement& e : elements) {
    if (!e.Paragraph) continue;
    for (const ParagraphElement& el : e.Paragraph->Elements) {
      if (!el.TextRun && !el.HorizontalRule) return true;
    }
  }
  return false;
}

bool isListItem(const StructuralElement* e) { return e && e->Paragraph && e->Paragraph->Bullet; }

// The element of `doc` that starts at `pos`, or nullptr.
const StructuralElement* elementAt(const Document& doc, int64_t pos) {
  if (!doc.Body) return nullptr;
  for (const StructuralElement& e : doc.Body->Content) {
    if (e.StartIndex == pos && !e.SectionBreak) return &e;
  }
  return nullptr;
}

// The requests of an insertion after the last block. Its paragraphs follow
// the last block's last paragraph, which keeps its text and style; without
// any block they fill the body's last paragraph when that is empty, or go in
// front of it.
std::vector<json> renderAtEnd(const Document& doc, const std::vector<DocBlock>& blocks,
                              std::span<const StructuralElement> insert, bool bordered) {
  if (!blocks.empty()) {
    const StructuralElement& last = blocks.back().back();
    if (last.Paragraph) {
      return renderBlocksInsert(last.EndIndex - 1, insert, InsertMode::AfterParagraph,
                          Inherited{isListItem(&last), newlineStyle(*last.Paragraph), bordered});
    }
    return renderBlocksInsert(last.EndIndex, insert, InsertMode::BeforeParagraph,
                        Inherited{isListItem(elementAt(doc, last.EndIndex)), std::nullopt, bordered});
  }
  if (doc.Body) {
    for (auto it = doc.Body->Content.rbegin(); it != doc.Body->Content.rend(); ++it) {
      if (!it->Paragraph) continue;
      InsertMode mode = it->EndIndex - it->StartIndex == 1 ? InsertMode::OntoNewline : InsertMode::BeforeParagraph;
      return renderBlocksInsert(it->StartIndex, insert, mode, Inherited{isListItem(&*it), std::nullopt, bordered});
    }
  }
  return renderBlocksInsert(bodyEnd(doc), insert, InsertMode::BeforeParagraph, Inherited{false, std::nullopt, bordered});
}

// Places an insertion in front of the block starting with `front`. Text
// cannot go at a table's own index, so in front of a table the insertion
// takes the start of the blank paragraph there (which stays, reading as
// nothing) or follows the paragraph of the block before.
void placeBefore(const std::vector<StructuralElement>& content, const StructuralElement& front, Op& op) {
  op.start = op.delEnd = front.StartIndex;
  op.inheritsBullet = isListItem(&front);
  const size_t i = size_t(&front - content.data());
  if (!front.Table || i == 0 || !content[i - 1].Paragraph) return;
  const StructuralElement& before = content[i - 1];
  op.inheritsBullet = isListItem(&before);
  if (isBlankParagraph(*before.Paragraph)) {
    op.start = op.delEnd = before.StartIndex;
    return;
  }
  op.beforeTable = front.StartIndex;
  op.start = op.delEnd = before.EndIndex - 1;
  op.newline = newlineStyle(*before.Paragraph);
}

}  // namespace

int64_t bodyEnd(const Document& document) {
  if (!document.Body || document.Body->Content.empty()) return 1;
  return std::max<int64_t>(document.Body->Content.back().EndIndex - 1, 1);
}

PosSpan groupSpan(DocBlock block) { return {block.front().StartIndex, block.back().EndIndex}; }

std::optional<PosSpan> spanOf(const std::vector<PosSpan>& spans, int s, int e) {
  const int n = int(spans.size());
  if (s < 0 || e > n || e < s || (s == e && s >= n)) return std::nullopt;
  if (s == e) return PosSpan{spans[s].start, spans[s].start};
  return PosSpan{spans[s].start, spans[e - 1].end};
}

Result<std::vector<json>> lower(const Document& document, const std::vector<Request>& requests,
                                const LowerOptions& options) {
  const std::vector<DocBlock> blocks = document.Blocks();
  const int n = int(blocks.size());
  std::vector<PosSpan> spans;
  spans.reserve(blocks.size());
  for (DocBlock b : blocks) spans.push_back(groupSpan(b));
  const std::vector<StructuralElement>* content = document.Body ? &document.Body->Content : nullptr;
  const bool bordered = content && std::any_of(content->begin(), content->end(), [](const StructuralElement& e) {
    return e.Paragraph && hasBottomBorder(*e.Paragraph);
  });

  // Whether the element after block e-1 is a paragraph. When it is not (the
  // body ends there, or a section break or table follows), the newline
  // closing the range cannot be deleted: the service keeps the body's final
  // newline and refuses to delete the newline in front of a section break.
  auto followedByParagraph = [&](int e) {
    size_t next = size_t(&blocks[e - 1].back() - content->data()) + 1;
    return next < content->size() && (*content)[next].Paragraph.has_value();
  };

  std::vector<Op> ops;
  for (const Request& r : requests) {
    Op op;
    if (r.DeleteBlocks || r.ReplaceBlocks) {
      const bool del = r.DeleteBlocks.has_value();
      const int s = del ? r.DeleteBlocks->StartBlock : r.ReplaceBlocks->StartBlock;
      const int e = del ? r.DeleteBlocks->EndBlock : r.ReplaceBlocks->EndBlock;
      std::optional<PosSpan> span = spanOf(spans, s, e);
      if (!span) return Fail(fmt::format("{} range [{},{}) out of bounds", del ? "delete" : "replace", s, e));
      op.start = span->start;
      op.delEnd = span->end;
      if (!del) op.insert = r.ReplaceBlocks->New;
      if (!del && options.inPlace && s < e) {
        std::span<const StructuralElement> current(&blocks[s].front(), &blocks[e - 1].back() + 1);
        op.inPlace = editInPlace(document, current, op.insert);
        if (!op.inPlace && current.size() == 1 && op.insert.size() == 1) {
          op.inPlace = editTableInPlace(document, current[0], op.insert[0]);
        }
      }
      if (!op.inPlace && holdsPiece(op.insert)) {
        return Fail(fmt::format("blocks [{},{}) keep a piece of the Doc but cannot be edited in place", s, e));
      }
      op.keepLastNewline = s < e && !followedByParagraph(e);
      if (s == e) {
        placeBefore(*content, blocks[s].front(), op);
      } else if (op.keepLastNewline) {
        // The kept newline's paragraph keeps the style of the first or of
        // the last deleted paragraph, depending on the service.
        op.inheritsBullet = isListItem(&blocks[s].front()) || isListItem(&blocks[e - 1].back());
      } else {
        op.inheritsBullet = isListItem(elementAt(document, op.delEnd));
      }
    } else if (r.InsertBlocks) {
      const int at = r.InsertBlocks->At;
      if (at < 0) return Fail(fmt::format("insert position {} out of bounds", at));
      op.insert = r.InsertBlocks->New;
      if (holdsPiece(op.insert)) return Fail(fmt::format("new blocks at {} hold a piece of the Doc", at));
      if (at < n) {
        placeBefore(*content, blocks[at].front(), op);
      } else {
        op.atEnd = true;
        op.start = op.delEnd = bodyEnd(document);
      }
    } else {
      continue;
    }
    ops.push_back(op);
  }

  std::stable_sort(ops.begin(), ops.end(), [](const Op& a, const Op& b) {
    return a.beforeTable.value_or(a.start) > b.beforeTable.value_or(b.start);
  });

  std::vector<json> out;
  auto append = [&out](std::vector<json> more) {
    for (json& j : more) out.push_back(std::move(j));
  };
  for (Op& op : ops) {
    if (op.inPlace) {
      append(std::move(*op.inPlace));
      continue;
    }
    if (op.atEnd) {
      append(renderAtEnd(document, blocks, op.insert, bordered));
      continue;
    }
    if (op.beforeTable) {
      append(renderBlocksInsert(op.start, op.insert, InsertMode::AfterParagraph,
                                Inherited{op.inheritsBullet, op.newline, bordered}));
      continue;
    }
    const int64_t d = op.keepLastNewline ? op.delEnd - 1 : op.delEnd;
    if (op.start < d) out.push_back(json{{"deleteContentRange", {{"range", rng(op.start, d)}}}});
    if (op.keepLastNewline) {
      // The kept newline is left with the style and bullet of one of the
      // deleted paragraphs; it ends the last new paragraph, or, when nothing
      // new comes, becomes a plain empty paragraph.
      std::span<const StructuralElement> insert = hasParagraph(op.insert) ? op.insert : emptyParagraph();
      append(renderBlocksInsert(op.start, insert, InsertMode::OntoNewline, Inherited{op.inheritsBullet, std::nullopt, bordered}));
    } else if (!op.insert.empty()) {
      append(
          renderBlocksInsert(op.start, op.insert, InsertMode::BeforeParagraph, Inherited{op.inheritsBullet, std::nullopt, bordered}));
    }
  }
  return out;
}

}  // namespace skrib::google
