#include "mdconv/parse.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/text.h"
#include "mdconv/canonicalize.h"
#include "mdconv/doc_tables.h"
#include "mdconv/image_lines.h"
#include "mdconv/inline.h"
#include "mdconv/table_align.h"
#include "mdconv/local_lines.h"
#include "mdconv/raw_text.h"

namespace skrib::mdconv {

namespace {

using Lines = std::span<const std::string_view>;

std::unexpected<Unsupported> refuse(std::string reason, size_t lineIndex) {
  return std::unexpected(Unsupported{std::move(reason), loc(static_cast<int>(lineIndex) + 1)});
}

std::string_view trim(std::string_view s) { return TrimSpaceQuick(s); }

bool blank(std::string_view s) { return IsBlankQuick(s); }

bool startsWithFence(std::string_view s) { return s.starts_with("```"); }

size_t hashRun(std::string_view s) {
  size_t m = 0;
  while (m < s.size() && s[m] == '#') ++m;
  return m;
}

// "#" to "######" followed by a space: a heading, wherever it stands.
bool isHeadingStart(std::string_view s) {
  size_t m = hashRun(s);
  return m >= 1 && m <= 6 && m < s.size() && s[m] == ' ';
}

// Trimmed line of three or more "=" and nothing else: under a paragraph, the
// underline of a level-1 heading.
bool isEqualsUnderline(std::string_view s) { return s.size() >= 3 && s.find_first_not_of('=') == std::string_view::npos; }

// Lines that end a paragraph: every block start that can follow text
// directly. Reference definitions and "#######" lines are not among them,
// nor a line holding "|" that no delimiter row follows.
bool endsParagraph(Lines lines, size_t j) {
  std::string_view line = lines[j];
  std::string_view s = trim(line);
  return s.empty() || startsWithFence(s) || isHR(s) || isEqualsUnderline(s) || s.starts_with('>') ||
         listMarker(line).kind != MarkerKind::None || isHeadingStart(s) ||
         (j + 1 < lines.size() && isTableStart(line, lines[j + 1]));
}

// Every block parser fills a node handed to it and returns the index of the
// line after the block. The node is first made an empty node of its kind,
// but the field that kind fills keeps its storage, so that one node reused
// for block after block costs few allocations.
using Next = std::expected<size_t, Unsupported>;

void resetNode(Node& node, NodeKind kind) {
  node.kind = kind;
  node.level = 0;
  node.ordered = false;
  node.lang.clear();
  node.codeText.clear();
  if (kind != NodeKind::Heading && kind != NodeKind::Paragraph) node.inlines.clear();
  if (kind != NodeKind::List) node.items.clear();
  if (kind != NodeKind::Quote) node.quoteLines.clear();
  node.tableRows.clear();
  node.tableAlign.clear();
}

// The element of `list` at `used`, which the caller overwrites: an existing
// one while there are any, else a new one.
template <class T>
T& reuse(std::vector<T>& list, size_t used) {
  return used < list.size() ? list[used] : list.emplace_back();
}

Next fillCode(Lines lines, size_t i, Node& node) {
  resetNode(node, NodeKind::CodeBlock);
  node.lang = detail::codeLanguage(lines[i]);
  for (size_t j = i + 1; j < lines.size(); ++j) {
    if (detail::closesCode(lines[j])) return j + 1;
    if (j > i + 1) node.codeText += '\n';
    node.codeText += lines[j];
  }
  return refuse("unterminated code fence", lines.size());
}

Next fillQuote(Lines lines, size_t i, Node& node, const LinkDefinitions* links) {
  resetNode(node, NodeKind::Quote);
  size_t j = i;
  for (; j < lines.size(); ++j) {
    auto content = detail::quoteContent(lines, j);
    if (!content) return std::unexpected(content.error());
    if (!*content) break;
    auto spans = detail::parseInlineInto(**content, static_cast<int>(j), reuse(node.quoteLines, j - i), links);
    if (!spans) return std::unexpected(spans.error());
  }
  node.quoteLines.resize(j - i);
  return j;
}

Next fillParagraph(Lines lines, size_t i, Node& node, std::string& joined, const LinkDefinitions* links) {
  const size_t j = detail::paragraphEnd(lines, i);
  // Underlined, the paragraph's lines are a heading's text.
  const int level = detail::setextLevel(lines, j);
  std::string_view text = detail::paragraphText(lines, i, j, joined);
  resetNode(node, level > 0 ? NodeKind::Heading : NodeKind::Paragraph);
  node.level = level;
  auto spans = detail::scanInlineInto(text, node.inlines, links);
  if (!spans) {
    // Name the line the refused text stands on: the last one that starts
    // at or before its offset in the joined text.
    size_t line = i;
    for (size_t start = trim(lines[i]).size() + 1; line + 1 < j && start <= spans.error().offset; ++line) {
      start += trim(lines[line + 1]).size() + 1;
    }
    return refuse(spans.error().reason, line);
  }
  return level > 0 ? j + 1 : j;
}

// Heading rule: a heading, a refusal, or nothing (the line is tested further).
Next fillHeading(std::string_view line, size_t i, Node& node, const LinkDefinitions* links) {
  detail::HeadingLine heading = detail::headingLine(line);
  resetNode(node, NodeKind::Heading);
  const detail::HeadingImages split = detail::splitHeadingImages(heading.text);
  const std::string_view text = detail::allDefined(split.labels, links) ? split.text : heading.text;
  auto spans = detail::parseInlineInto(text, static_cast<int>(i), node.inlines, links);
  if (!spans) return std::unexpected(spans.error());
  node.level = heading.level;
  return i + 1;
}

Next fillTable(Lines lines, size_t i, Node& node) {
  resetNode(node, NodeKind::Table);
  node.tableRows.push_back(splitTableCells(lines[i]));
  const size_t width = node.tableRows.front().size();
  size_t j = i + 2;
  for (; j < lines.size() && !blank(lines[j]) && isTableRow(lines[j]); ++j) {
    node.tableRows.push_back(normalizeRow(splitTableCells(lines[j]), width));
  }
  return j;
}

// Line i starts a table: the delimiter row at i+1 is known.
Next fillTableAt(Lines lines, size_t i, Node& node) {
  auto next = fillTable(lines, i, node);
  auto align = columnAligns(lines[i + 1], node.tableRows.front().size());
  if (!align) return refuse("colon inside a table delimiter cell", i + 1);
  node.tableAlign = std::move(*align);
  unalignLeftColumnsOfDocsTable(node);
  return next;
}

Next fillList(Lines lines, size_t i, Node& node, const LinkDefinitions* links) {
  const MarkerKind kind = listMarker(lines[i]).kind;
  resetNode(node, NodeKind::List);
  node.ordered = kind == MarkerKind::Numbered;
  ListLevels levels;
  size_t j = i;
  for (; j < lines.size(); ++j) {
    auto line = detail::listItemLine(lines, j, kind, levels);
    if (!line) return std::unexpected(line.error());
    if (!*line) break;
    ListItem& item = reuse(node.items, j - i);
    item.nesting = (*line)->nesting;
    auto spans = detail::parseInlineInto((*line)->text, static_cast<int>(j), item.inlines, links);
    if (!spans) return std::unexpected(spans.error());
  }
  node.items.resize(j - i);
  return j;
}

// One block starting at line i (not blank), as the dialect reads it.
Next fillBlockAsRead(Lines lines, size_t i, Node& node, std::string& joined, const LinkDefinitions* links) {
  auto start = detail::blockStart(lines, i);
  if (!start) return std::unexpected(start.error());
  switch (*start) {
    case detail::BlockStart::Code:
      return fillCode(lines, i, node);
    case detail::BlockStart::Heading:
      return fillHeading(lines[i], i, node, links);
    case detail::BlockStart::Rule:
      resetNode(node, NodeKind::HorizontalRule);
      return i + 1;
    case detail::BlockStart::Table:
      return fillTableAt(lines, i, node);
    case detail::BlockStart::Quote:
      return fillQuote(lines, i, node, links);
    case detail::BlockStart::List:
      return fillList(lines, i, node, links);
    case detail::BlockStart::Paragraph:
      break;
  }
  return fillParagraph(lines, i, node, joined, links);
}

// One block starting at line i (not blank). A block the dialect cannot read
// is its own source, up to where its form ends whatever it holds.
Next fillBlock(Lines lines, size_t i, Node& node, std::string& joined, const LinkDefinitions* links,
               detail::Unreadable unreadable) {
  auto next = fillBlockAsRead(lines, i, node, joined, links);
  if (next || unreadable == detail::Unreadable::Refused) return next;
  const size_t end = detail::rawBlockEnd(lines, i);
  detail::rawBlockAt(lines, i, end, node);
  return end;
}

}  // namespace

std::vector<std::string_view> markdownLines(std::string_view text) {
  // Only lines followed by a line feed lose their carriage returns; a run of
  // them ("\r\r\n") goes too, since "x\r" followed by a line feed could not
  // be written back as anything but a CR LF line end.
  return SplitLines(text, LineEnds::CarriageReturnsDropped);
}

bool isHR(std::string_view s) {
  if (s.size() < 3) return false;
  char c = s[0];
  if (c != '-' && c != '*' && c != '_') return false;
  return s.find_first_not_of(c) == std::string_view::npos;
}

bool isRefLinkDef(std::string_view s) {
  if (!s.starts_with('[') || s.starts_with("[^")) return false;
  size_t colon = s.find("]:");
  return colon != std::string_view::npos && colon >= 2 && !blank(s.substr(colon + 2));
}

bool isTableRow(std::string_view line) {
  std::string_view s = trim(line);
  if (s.find('|') == std::string_view::npos) return false;
  size_t first = s.find_first_not_of('|');
  if (first != std::string_view::npos) {
    std::string_view inner = s.substr(first, s.find_last_not_of('|') - first + 1);
    if (inner.find('|') != std::string_view::npos) return true;
  }
  return s.size() > 2 && s.front() == '|' && s.back() == '|';
}

void appendTableCellViews(std::string_view line, std::vector<std::string_view>& cells) {
  std::string_view s = trim(line);
  if (s.starts_with('|')) s.remove_prefix(1);
  if (s.ends_with('|') && !s.ends_with("\\|")) s.remove_suffix(1);
  for (;;) {
    // "\|" is a pipe in the cell's text, not the end of the cell.
    size_t bar = s.find('|');
    while (bar != std::string_view::npos && bar > 0 && s[bar - 1] == '\\') bar = s.find('|', bar + 1);
    cells.push_back(trim(s.substr(0, bar)));
    if (bar == std::string_view::npos) return;
    s.remove_prefix(bar + 1);
  }
}

std::vector<std::string> splitTableCells(std::string_view line) {
  std::vector<std::string_view> views;
  appendTableCellViews(line, views);
  return {views.begin(), views.end()};
}

bool isTableStart(std::string_view line, std::string_view next) {
  // Asked of every line a paragraph runs on to; few hold a "|".
  if (line.find('|') == std::string_view::npos) return false;
  return isTableRow(TrimRightSpacesTabs(line)) && isDelimiterRow(next).isDelimiter;
}

DelimiterRow isDelimiterRow(std::string_view line) {
  // The cells as appendTableCellViews cuts them, walked in place: this is
  // asked of the line under every line that could be a table row.
  std::string_view s = trim(line);
  if (s.starts_with('|')) s.remove_prefix(1);
  if (s.ends_with('|')) s.remove_suffix(1);
  bool colon = false;
  for (;;) {
    const size_t bar = s.find('|');
    const std::string_view cell = trim(s.substr(0, bar));
    bool dash = false;
    for (char c : cell) {
      if (c != '-' && c != ':') return {};
      dash = dash || c == '-';
      colon = colon || c == ':';
    }
    if (!dash) return {};
    if (bar == std::string_view::npos) return {true, colon};
    s.remove_prefix(bar + 1);
  }
}

std::vector<std::string> normalizeRow(std::vector<std::string> cells, size_t width) {
  cells.resize(width);
  return cells;
}

BlockParse parseTable(Lines lines, size_t i) {
  Node node;
  size_t next = *fillTable(lines, i, node);
  return {std::move(node), next};
}

namespace {

// Asked of nearly every line, so the set is walked byte by byte rather
// than with find_first_not_of, which searches its set once per byte.
size_t digitRun(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
  return n;
}

}  // namespace

ListMarker listMarker(std::string_view line) {
  size_t indent = 0;
  while (indent < line.size() && line[indent] == ' ') ++indent;
  if (indent == line.size()) return {};
  std::string_view rest = line.substr(indent);
  const int spaces = static_cast<int>(indent);
  if (rest.size() >= 2 && (rest[0] == '-' || rest[0] == '*' || rest[0] == '+') && rest[1] == ' ') {
    return {MarkerKind::Bulleted, spaces};
  }
  const size_t digits = digitRun(rest);
  if (digits > 0 && digits + 1 < rest.size() && (rest[digits] == '.' || rest[digits] == ')') && rest[digits + 1] == ' ') {
    return {MarkerKind::Numbered, spaces};
  }
  return {};
}

std::string_view listContent(std::string_view line, MarkerKind kind, int indent) {
  std::string_view rest = line.substr(static_cast<size_t>(indent));
  size_t marker = 2;
  if (kind == MarkerKind::Numbered) marker += digitRun(rest);
  return trim(rest.substr(std::min(marker, rest.size())));
}

bool isTaskItem(std::string_view text) {
  return text.starts_with("[ ]") || text.starts_with("[x]") || text.starts_with("[X]");
}

int ListLevels::levelOf(int indent) {
  if (indent <= 2) {
    // The levels lists had before they could go deeper keep their meaning.
    const int level = indent == 0 ? 0 : 1;
    while (depth_ > 0 && open_[depth_ - 1].level >= level) --depth_;
    open_[depth_++] = {indent, level};
    return level;
  }
  while (depth_ > 0 && open_[depth_ - 1].indent > indent) --depth_;
  if (depth_ > 0 && open_[depth_ - 1].indent == indent) return open_[depth_ - 1].level;
  const int level = depth_ > 0 ? open_[depth_ - 1].level + 1 : 0;
  // A level past the last is refused by the caller and never stays open.
  if (level < kListLevels) open_[depth_++] = {indent, level};
  return level;
}

std::expected<BlockParse, Unsupported> parseList(Lines lines, size_t i) {
  Node node;
  auto next = fillList(lines, i, node, nullptr);
  if (!next) return std::unexpected(next.error());
  return BlockParse{std::move(node), *next};
}

namespace detail {

std::expected<BlockStart, Unsupported> blockStart(Lines lines, size_t i) {
  std::string_view s = trim(lines[i]);
  if (startsWithFence(s)) return BlockStart::Code;
  if (isHR(s)) return BlockStart::Rule;
  // Definitions are passed over before a block is looked for (LocalLines).
  if (isRefLinkDef(s)) return refuse("reference-style link", i);
  if (s.starts_with('#')) {
    size_t m = hashRun(s);
    if (m >= 7) return refuse("heading deeper than H6 (H" + std::to_string(m) + ")", i);
    if (isHeadingStart(s)) return BlockStart::Heading;
  }
  if (i + 1 < lines.size() && isTableStart(lines[i], lines[i + 1])) return BlockStart::Table;
  if (s.starts_with('>')) return BlockStart::Quote;
  if (listMarker(lines[i]).kind != MarkerKind::None) return BlockStart::List;
  return BlockStart::Paragraph;
}

int setextLevel(Lines lines, size_t j) {
  if (j >= lines.size()) return 0;
  std::string_view s = trim(lines[j]);
  if (isEqualsUnderline(s)) return 1;
  return isHR(s) && s.front() == '-' ? 2 : 0;
}

size_t paragraphEnd(Lines lines, size_t i) {
  size_t j = i + 1;
  while (j < lines.size() && !endsParagraph(lines, j)) ++j;
  return j;
}

std::string_view paragraphText(Lines lines, size_t i, size_t end, std::string& joined) {
  std::string_view text = trim(lines[i]);
  if (end == i + 1) return text;
  joined.assign(text);
  for (size_t k = i + 1; k < end; ++k) {
    joined += ' ';
    joined += trim(lines[k]);
  }
  return joined;
}

std::expected<std::optional<std::string_view>, Unsupported> quoteContent(Lines lines, size_t j) {
  std::string_view s = trim(lines[j]);
  if (!s.starts_with('>')) return std::nullopt;
  std::string_view content = trim(s.substr(1));
  if (content.starts_with('>')) return refuse("nested blockquote", j);
  return content;
}

std::expected<std::optional<ItemLine>, Unsupported> listItemLine(Lines lines, size_t j, MarkerKind kind,
                                                                 ListLevels& levels) {
  if (blank(lines[j])) return std::nullopt;
  ListMarker marker = listMarker(lines[j]);
  if (marker.kind == MarkerKind::None) return std::nullopt;
  std::string_view text = listContent(lines[j], marker.kind, marker.indent);
  if (isTaskItem(text)) return refuse("task list", j);
  if (marker.kind != kind) return refuse("mixed ordered and unordered list nesting", j);
  int nesting = levels.levelOf(marker.indent);
  if (nesting >= kListLevels) return refuse("list nesting deeper than 9 levels", j);
  return ItemLine{text, nesting};
}

HeadingLine headingLine(std::string_view line) {
  std::string_view s = trim(line);
  size_t m = hashRun(s);
  return {static_cast<int>(m), trim(s.substr(m + 1))};
}

std::string_view codeLanguage(std::string_view line) { return trim(trim(line).substr(3)); }

bool closesCode(std::string_view line) { return startsWithFence(trim(line)); }

bool opensParagraph(std::string_view line) {
  std::string_view s = trim(line);
  if (s.empty() || startsWithFence(s) || isHR(s) || isRefLinkDef(s)) return false;
  if (s.starts_with('#') && (hashRun(s) >= 7 || isHeadingStart(s))) return false;
  return !isTableRow(TrimRightSpacesTabs(line)) && !s.starts_with('>') && listMarker(line).kind == MarkerKind::None;
}

std::expected<std::vector<std::string_view>, Unsupported> validLines(std::string_view text) {
  if (size_t bad = FirstInvalidUtf8(text); bad != std::string_view::npos) {
    return refuse("invalid UTF-8", static_cast<size_t>(std::count(text.begin(), text.begin() + bad, '\n')));
  }
  return markdownLines(text);
}

void rawBlockAt(Lines lines, size_t begin, size_t end, Node& node) {
  resetNode(node, NodeKind::Raw);
  for (size_t k = begin; k < end; ++k) {
    if (k > begin) node.codeText += '\n';
    // A carriage return ending the text's last line would join the line
    // feed after it in the canonical form, and be a line end there.
    std::string_view line = lines[k];
    while (line.ends_with('\r')) line.remove_suffix(1);
    node.codeText += line;
  }
}

std::expected<size_t, Unsupported> parseBlockInto(Lines lines, size_t i, Node& node, std::string& joinBuffer,
                                                  const LinkDefinitions* links) {
  return fillBlock(lines, i, node, joinBuffer, links, Unreadable::AsText);
}

std::expected<std::vector<Node>, Unsupported> parseMarkdownAt(std::string_view text, std::vector<size_t>* startLines,
                                                              std::vector<size_t>* endLines, Unreadable unreadable) {
  auto lines = validLines(text);
  if (!lines) return std::unexpected(lines.error());
  const LocalLines local = localLines(*lines);
  std::vector<Node> nodes;
  std::string joined;
  for (size_t i = 0; i < lines->size();) {
    if (blank((*lines)[i])) {
      ++i;
      continue;
    }
    if (local.localOnly(i)) {
      ++i;
      continue;
    }
    Node node;
    auto next = fillBlock(*lines, i, node, joined, &local.links(), unreadable);
    if (!next) return std::unexpected(next.error());
    if (unreadable == Unreadable::AsText && !hasCanonicalText(node)) {
      if (!travelsAsItsOwnText(*lines, i, &local.links())) {
        return std::unexpected(Unsupported{"ambiguous formatting", loc(static_cast<int>(i) + 1)});
      }
      rawBlockAt(*lines, i, *next, node);
    }
    if (startLines) startLines->push_back(i);
    if (endLines) endLines->push_back(*next);
    nodes.push_back(std::move(node));
    i = *next;
  }
  return nodes;
}

}  // namespace detail

std::expected<std::vector<Node>, Unsupported> parseMarkdown(std::string_view text) {
  return detail::parseMarkdownAt(text, nullptr);
}

}  // namespace skrib::mdconv
