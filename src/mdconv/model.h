// The node model shared by the Markdown parser, the renderer, the Doc reader
// and the Doc writer, and the one error the package fails with.
//
// The package accepts a strict dialect in which every construct has a Doc
// form that reads back unchanged. A construct outside it is never dropped or
// approximated: conversion stops with an Unsupported naming the construct and
// where it stands.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace skrib::mdconv {

// Where a block's text stands in a longer text; Offset is kNowhere for a
// block that does not stand there whole.
struct TextPlace {
  static constexpr size_t kNowhere = size_t(-1);
  size_t Offset = kNowhere;
  size_t Size = 0;
};

enum class NodeKind {
  Heading = 0,
  Paragraph = 1,
  List = 2,
  CodeBlock = 3,
  Quote = 4,
  HorizontalRule = 5,
  Table = 6,
  // A block the Doc has no form for, kept as its own Markdown source.
  Raw = 7,
};

// One span of text with uniform formatting: plain, bold, italic, bold and
// italic together, struck through, code, or a link. Spans do not nest, so no
// other two of these are ever set together.
struct Inline {
  std::string text;  // visible text, without Markdown markers
  bool bold = false;
  bool italic = false;
  bool code = false;
  std::string link;  // empty: not a link
  bool strike = false;
  // A kept piece of the Doc (kept_pieces.h): `text` is what its placeholder
  // shows between the brackets. It carries no other mark.
  bool piece = false;

  // No marker of any kind: the one test every reader and writer shares, so
  // that a style added later cannot be forgotten in one of them.
  bool plain() const { return !bold && !italic && !code && !strike && !piece && link.empty(); }
  bool operator==(const Inline&) const = default;
};

// A table column's alignment as its delimiter cell writes it: "---",
// ":--", "--:" or ":-:".
enum class ColumnAlign { None = 0, Left = 1, Right = 2, Center = 3 };

struct ListItem {
  int nesting = 0;  // 0 top level, 1 one level in, up to 8
  std::vector<Inline> inlines;

  bool operator==(const ListItem&) const = default;
};

// One block of a document. Fields a kind does not use stay empty.
struct Node {
  NodeKind kind = NodeKind::Paragraph;
  std::vector<Inline> inlines;                    // heading, paragraph
  int level = 0;                                  // heading: 1..6
  bool ordered = false;                           // list
  std::vector<ListItem> items;                    // list
  std::string lang;                               // code block
  std::string codeText;                           // code block: lines joined by "\n", none after the last
                                                  // raw: the source lines as written, joined the same way
  std::vector<std::vector<Inline>> quoteLines;    // quote: one span list per line
  std::vector<std::vector<std::string>> tableRows;  // table: header first, equal widths
  // Table: one entry per column of the header when any column is aligned,
  // else empty, so that a table without alignment equals one read before
  // alignment was kept.
  std::vector<ColumnAlign> tableAlign;

  bool operator==(const Node&) const = default;
};

// Why and where conversion stopped.
struct Unsupported {
  std::string Reason;    // which construct, e.g. "task list"
  std::string Location;  // "file line N" or "Doc paragraph N"

  // "Unsupported: " + Reason + " (" + Location + ")"
  std::string Error() const;

  bool operator==(const Unsupported&) const = default;
};

// "file line N"
std::string loc(int line);
// "Doc paragraph N"
std::string docLoc(int group);

}  // namespace skrib::mdconv
