#include "mdconv/doc.h"

#include "base/text.h"
#include "google/blocks.h"
#include "google/request.h"
#include "mdconv/doc_tables.h"
#include "mdconv/html_comments.h"
#include "mdconv/kept_pieces.h"
#include "mdconv/mdconv.h"
#include "mdconv/parse.h"
#include "mdconv/raw_text.h"
#include "mdconv/render.h"
#include "mdconv/spaces_outside.h"
#include "mdconv/table_align.h"

namespace skrib::mdconv {
namespace {

using google::Paragraph;
using google::StructuralElement;

std::unexpected<Unsupported> refuse(std::string reason, int group) {
  return std::unexpected(Unsupported{std::move(reason), docLoc(group)});
}

bool isMonospace(const google::TextStyle& s) {
  return s.WeightedFontFamily && s.WeightedFontFamily->FontFamily == google::kMonospaceFont;
}

// A node read from the Doc must be written as one Markdown block that reads
// back as one node. The renderer finds a layout that reads back as the node
// itself wherever one exists; where none does, the text still has to stand
// as one block. A paragraph starting with three backticks would open a fence
// that swallows everything after it, and a code line starting with them
// would end its block early: the blocks of the Markdown would no longer be
// the Doc's blocks, and a later edit would land in the wrong place.
//
// The block must also be in canonical form. Plain text such as
// "snake_case_name", "-   x" or "<https://x>" has no layout that reads back
// as itself, and its plain layout canonicalises to other content (an italic,
// a list item, a link). Pulled into the local file, that text would come
// back as the other content on the next pass and be pushed into the Doc,
// changing the Doc with no edit made by anyone.
//
// A raw block is text a colleague may have edited: it must still read as one
// raw block of exactly that text. Edited into another block, or into several,
// it would change what the file says beyond the edit, or where later edits
// land; it is refused rather than taken in.
std::optional<Unsupported> checkStandsAlone(const Node& node, int group) {
  const std::string text = renderNode(node);
  // Any other text the dialect cannot read is refused with the construct it
  // holds: it is not Markdown source but what a colleague wrote.
  const bool raw = node.kind == NodeKind::Raw;
  auto parsed =
      detail::parseMarkdownAt(text, nullptr, nullptr, raw ? detail::Unreadable::AsText : detail::Unreadable::Refused);
  if (!parsed) return Unsupported{parsed.error().Reason, docLoc(group)};
  if (raw && (parsed->size() != 1 || parsed->front() != node)) {
    return Unsupported{"Markdown text that no longer reads as one block of its own", docLoc(group)};
  }
  // Text such as "---" in a paragraph would come back as another kind of
  // block (a rule) with the same canonical text.
  if (parsed->size() != 1 || parsed->front().kind != node.kind) return Unsupported{"ambiguous formatting", docLoc(group)};
  auto canonical = Canonicalize(text);
  if (!canonical || *canonical != renderMarkdown({node})) return Unsupported{"ambiguous formatting", docLoc(group)};
  return std::nullopt;
}

// Whether the raw block, written with a block after it, no longer reads
// as itself and that block.
bool rawTakesInWhatFollows(const Node& raw) {
  auto parsed = detail::parseMarkdownAt(renderNode(raw) + "\n\nx", nullptr);
  return !parsed || parsed->size() != 2 || parsed->front() != raw;
}

template <class Test>
size_t runEnd(std::span<const StructuralElement> content, size_t i, Test belongs) {
  while (i < content.size() && content[i].Paragraph && belongs(*content[i].Paragraph)) ++i;
  return i;
}

std::expected<Node, Unsupported> readList(std::span<const StructuralElement> run, const google::Document& doc,
                                          int group) {
  Node node;
  node.kind = NodeKind::List;
  node.ordered = isOrderedList(run.front().Paragraph->Bullet->ListID, doc.Lists);
  // Each level of the Markdown form is opened by an item one level up: a
  // level-2 item straight under a level-0 one has no indent that reads back
  // as level 2. A list may still start on level 1, as its Markdown can.
  int64_t deepest = 1;
  for (const StructuralElement& e : run) {
    const Paragraph& p = *e.Paragraph;
    if (auto refused = checkList(*p.Bullet, doc.Lists, group)) return std::unexpected(*refused);
    if (auto refused = checkParagraphContent(p, group, ReadAs::WithPieces)) return std::unexpected(*refused);
    if (p.Bullet->NestingLevel > deepest) return refuse("list nesting skips a level", group);
    deepest = p.Bullet->NestingLevel + 1;
    auto spans = runsToInline(p.Elements, group);
    if (!spans) return std::unexpected(spans.error());
    node.items.push_back(ListItem{int(p.Bullet->NestingLevel), detail::trimEdges(std::move(*spans))});
  }
  return node;
}

std::expected<Node, Unsupported> readCode(std::span<const StructuralElement> run, int group) {
  std::vector<std::string> lines;
  for (const StructuralElement& e : run) {
    // A code line keeps only its text: anything else in it would be lost.
    if (auto refused = checkParagraphContent(*e.Paragraph, group, ReadAs::Bare)) return std::unexpected(*refused);
    lines.push_back(paraPlainText(*e.Paragraph));
  }
  if (std::optional<Node> raw = detail::rawFromDocLines(lines)) return std::move(*raw);
  if (std::optional<Node> table = tableFromLines(lines)) return std::move(*table);
  if (!lines.empty() && lines[0] == kAlignedTableMarker) {
    if (std::optional<Node> table = alignedTableFromLines(std::span(lines).subspan(1))) return std::move(*table);
  }
  Node node;
  node.kind = NodeKind::CodeBlock;
  size_t first = 0;
  if (!lines.empty() && lines[0].starts_with(kLanguageMarker)) {
    node.lang = lines[0].substr(kLanguageMarker.size());
    first = 1;
  }
  for (size_t k = first; k < lines.size(); ++k) {
    if (k > first) node.codeText += '\n';
    node.codeText += lines[k];
  }
  return node;
}

std::expected<Node, Unsupported> readQuote(std::span<const StructuralElement> run, int group) {
  Node node;
  node.kind = NodeKind::Quote;
  for (const StructuralElement& e : run) {
    if (auto refused = checkParagraphContent(*e.Paragraph, group, ReadAs::WithPieces)) return std::unexpected(*refused);
    auto spans = runsToInline(e.Paragraph->Elements, group);
    if (!spans) return std::unexpected(spans.error());
    node.quoteLines.push_back(detail::trimEdges(std::move(*spans)));
  }
  return node;
}

}  // namespace

bool hasHR(const Paragraph& p) {
  for (const google::ParagraphElement& e : p.Elements) {
    if (e.HorizontalRule) return true;
  }
  return false;
}

int headingLevel(const std::optional<google::ParagraphStyle>& style) {
  if (!style) return 0;
  Paragraph p;
  p.ParagraphStyle = style;
  return google::hasHeadingStyle(p) ? style->NamedStyleType[8] - '0' : 0;
}

bool isOrderedList(std::string_view listID, const std::map<std::string, google::List>& lists) {
  return google::isNumberedList(listID, lists);
}

bool isCodePara(const Paragraph& p) { return google::isCodeParagraph(p); }
bool isQuotePara(const Paragraph& p) { return google::isQuoteParagraph(p); }

std::string paraPlainText(const Paragraph& p) {
  std::string text;
  for (const google::ParagraphElement& e : p.Elements) {
    if (e.TextRun) text += e.TextRun->Content;
  }
  if (text.ends_with('\n')) text.pop_back();
  return text;
}

std::expected<std::vector<Inline>, Unsupported> runsToInline(const std::vector<google::ParagraphElement>& elements,
                                                             int group) {
  std::vector<Inline> spans;
  for (const google::ParagraphElement& e : elements) {
    if (isKeptPiece(e)) {
      Inline piece;
      piece.piece = true;
      piece.text = pieceText(e);
      spans.push_back(std::move(piece));
      continue;
    }
    if (e.HorizontalRule) continue;
    std::string_view text = e.TextRun->Content;
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (text.empty()) continue;
    // Such text would come back from the file as a piece of the Doc.
    if (const size_t open = text.find(kPieceOpen);
        open != std::string_view::npos && text.find(kPieceClose, open) != std::string_view::npos) {
      return refuse("text in the brackets of a placeholder", group);
    }
    Inline span;
    span.text = text;
    if (const auto& style = e.TextRun->TextStyle) {
      if (style->Link && !style->Link->URL.empty()) {
        span.link = style->Link->URL;
      } else if (isMonospace(*style)) {
        span.code = true;
      } else {
        span.bold = style->Bold;
        span.italic = style->Italic;
      }
      // Markdown spans do not nest: struck-through text can be nothing else.
      if (style->Strikethrough) {
        if (!span.plain()) return refuse("strikethrough combined with other formatting", group);
        span.strike = true;
      }
    }
    // A run of nothing but boundary marks holds one mark more than its
    // text: one alone is an empty span of the run's format or, in a plain
    // run, nothing (see google::kBoundaryMark).
    if (google::onlyBoundaryMarks(text)) {
      span.text.erase(0, google::kBoundaryMark.size());
      if (span.text.empty() && span.plain()) continue;
    }
    spans.push_back(std::move(span));
  }
  if (spans.empty()) spans.emplace_back();
  return detail::spacesOutsideMarkers(std::move(spans));
}

namespace {

std::optional<Node> tableFrom(std::span<const std::string> lines, bool aligned) {
  if (lines.size() < 2 || !isTableRow(lines[0])) return std::nullopt;
  DelimiterRow delimiter = isDelimiterRow(lines[1]);
  if (!delimiter.isDelimiter || (delimiter.hasColon && !aligned)) return std::nullopt;
  Node node;
  node.kind = NodeKind::Table;
  node.tableRows.push_back(splitTableCells(lines[0]));
  const size_t width = node.tableRows[0].size();
  for (size_t k = 2; k < lines.size(); ++k) {
    if (!isTableRow(lines[k])) return std::nullopt;
    node.tableRows.push_back(normalizeRow(splitTableCells(lines[k]), width));
  }
  if (aligned) {
    auto align = columnAligns(lines[1], width);
    if (!align) return std::nullopt;
    node.tableAlign = std::move(*align);
    unalignLeftColumnsOfDocsTable(node);
  }
  return node;
}

}  // namespace

std::optional<Node> tableFromLines(const std::vector<std::string>& lines) { return tableFrom(lines, false); }

std::optional<Node> alignedTableFromLines(std::span<const std::string> lines) { return tableFrom(lines, true); }

namespace detail {

std::vector<Inline> trimEdges(std::vector<Inline> spans) {
  while (!spans.empty() && spans.front().plain()) {
    spans.front().text = std::string(TrimLeftSpace(spans.front().text));
    if (!spans.front().text.empty()) break;
    spans.erase(spans.begin());
  }
  while (!spans.empty() && spans.back().plain()) {
    spans.back().text = std::string(TrimRightSpace(spans.back().text));
    if (!spans.back().text.empty()) break;
    spans.pop_back();
  }
  if (spans.empty()) spans.emplace_back();
  return spans;
}

std::expected<std::vector<DocNode>, Unsupported> readDoc(const google::Document& doc,
                                                         const std::function<void(Node&)>& each,
                                                         size_t* groupStart) {
  std::vector<DocNode> out;
  // Raw text that leaves a fence open (a colleague typed "```" alone) stands
  // as one block only at the end: in the file it would take in every block
  // after it.
  std::optional<size_t> takesInWhatFollows;
  auto keep = [&](Node node, std::span<const StructuralElement> elements, int group) {
    if (!takesInWhatFollows && node.kind == NodeKind::Raw && rawTakesInWhatFollows(node)) takesInWhatFollows = out.size();
    if (each) each(node);
    out.push_back(DocNode{std::move(node), elements, group});
  };
  if (!doc.Body) return out;
  std::span<const StructuralElement> content = doc.Body->Content;
  size_t i = !content.empty() && content[0].SectionBreak ? 1 : 0;
  int group = 0;
  DocCommentGuard comments;
  while (i < content.size()) {
    ++group;
    if (groupStart) *groupStart = i;
    const StructuralElement& e = content[i];
    if (e.SectionBreak) {
      if (e.SectionBreak->Suggestions.Any()) return refuse("suggested change", group);
      ++i;
      continue;
    }
    if (e.Table) {
      // A table no pipe table can say stays in the Doc as a kept piece.
      auto table = readDocsTable(*e.Table, group);
      std::optional<Unsupported> refused = table ? checkStandsAlone(*table, group) : table.error();
      if (refused) {
        std::optional<Node> kept = tablePiece(*e.Table, refused->Reason);
        if (!kept) return std::unexpected(*refused);
        table = std::move(*kept);
      }
      keep(std::move(*table), content.subspan(i, 1), group);
      ++i;
      continue;
    }
    if (e.TOC) {
      keep(blockPiece("table of contents"), content.subspan(i, 1), group);
      ++i;
      continue;
    }
    if (!e.Paragraph) return refuse("unknown structural element", group);
    const Paragraph& p = *e.Paragraph;
    if (google::isRuleParagraph(p)) {
      Node rule;
      rule.kind = NodeKind::HorizontalRule;
      keep(std::move(rule), content.subspan(i, 1), group);
      ++i;
      continue;
    }
    if (hasHR(p)) return refuse(kSharedRule, group);

    const size_t start = i;
    std::expected<Node, Unsupported> node;
    if (p.Bullet) {
      const std::string& list = p.Bullet->ListID;
      i = runEnd(content, i, [&](const Paragraph& q) { return q.Bullet && q.Bullet->ListID == list; });
      node = readList(content.subspan(start, i - start), doc, group);
    } else if (isCodePara(p)) {
      i = runEnd(content, i, isCodePara);
      node = readCode(content.subspan(start, i - start), group);
    } else if (isQuotePara(p)) {
      i = runEnd(content, i, isQuotePara);
      node = readQuote(content.subspan(start, i - start), group);
    } else {
      ++i;
      if (auto refused = checkParagraphContent(p, group, ReadAs::WithPieces)) return std::unexpected(*refused);
      // Its Markdown would be blank: no node, as Blocks() counts no block.
      if (google::isBlankParagraph(p)) continue;
      auto spans = runsToInline(p.Elements, group);
      if (!spans) return std::unexpected(spans.error());
      Node single;
      single.inlines = trimEdges(std::move(*spans));
      single.level = headingLevel(p.ParagraphStyle);
      single.kind = single.level > 0 ? NodeKind::Heading : NodeKind::Paragraph;
      node = std::move(single);
    }
    if (!node) return std::unexpected(node.error());
    if (auto refused = checkStandsAlone(*node, group)) return std::unexpected(*refused);
    if (comments.needsText(*node)) {
      if (auto refused = comments.check(*node, renderNode(*node), group)) return std::unexpected(*refused);
    }
    keep(std::move(*node), content.subspan(start, i - start), group);
  }
  if (takesInWhatFollows && *takesInWhatFollows + 1 < out.size()) {
    return refuse("Markdown text that no longer reads as one block of its own", out[*takesInWhatFollows].group);
  }
  return out;
}

}  // namespace detail

std::expected<std::vector<Node>, Unsupported> docToNodes(const google::Document& doc) {
  auto read = detail::readDoc(doc);
  if (!read) return std::unexpected(read.error());
  std::vector<Node> nodes;
  nodes.reserve(read->size());
  for (detail::DocNode& n : *read) nodes.push_back(std::move(n.node));
  return nodes;
}

namespace {

// About the size of a Doc's Markdown form: its text and a little for the
// marks of each block. A Doc of many links or nested lists can need more,
// and the text then grows as usual.
size_t markdownSizeHint(const google::Document& doc) {
  size_t text = 0;
  size_t blocks = 0;
  if (doc.Body) {
    blocks = doc.Body->Content.size();
    for (const google::StructuralElement& e : doc.Body->Content) {
      if (!e.Paragraph) continue;
      for (const google::ParagraphElement& pe : e.Paragraph->Elements) {
        if (pe.TextRun) text += pe.TextRun->Content.size();
      }
    }
  }
  return text + text / 8 + 8 * blocks + 1;
}

}  // namespace

std::expected<DocReading, Unsupported> ReadDoc(const google::Document& doc) {
  DocReading out;
  out.Doc = &doc;
  // Each block is written into the one text as it is read: the blocks read
  // whole, or a list of their texts, would hold the Doc's text once more.
  detail::BlockJoiner joiner(&out.BlockPlaces);
  joiner.Reserve(markdownSizeHint(doc));
  auto read = detail::readDoc(doc, [&](Node& node) {
    joiner.Add(renderNode(node));
    // Past its text, an edit needs of a block only its kind and where it
    // stands in the Doc.
    Node kindOnly;
    kindOnly.kind = node.kind;
    node = std::move(kindOnly);
  });
  if (!read) return std::unexpected(read.error());
  out.Markdown = std::move(joiner).Finish();
  out.Nodes = std::make_shared<const std::vector<detail::DocNode>>(std::move(*read));
  return out;
}

std::expected<std::string, Unsupported> DocToMarkdown(const google::Document& doc) {
  auto nodes = docToNodes(doc);
  if (!nodes) return std::unexpected(nodes.error());
  return renderMarkdown(*nodes);
}

}  // namespace skrib::mdconv
