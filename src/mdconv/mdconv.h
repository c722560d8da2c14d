// Conversion between the Markdown dialect and Google Docs content. Every
// public operation returns its result or an Unsupported, and fails in no
// other way. The package keeps no state: conversions may run concurrently.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "google/document.h"
#include "google/request.h"
#include "mdconv/model.h"

namespace skrib::mdconv {

// Markdown text -> canonical Markdown text: one fixed layout, so that two
// texts differing only in layout compare equal.
std::expected<std::string, Unsupported> Canonicalize(std::string_view markdown);

// One block of a Markdown text: its canonical text and the bytes of the
// source it was read from, so that a writer can keep the user's own bytes
// for a block whose content stays.
struct SourceBlock {
  std::string canonical;  // this block's text in Canonicalize's result, no final line feed
  size_t begin = 0;       // offset of the block's first line in the source
  size_t end = 0;         // offset just past its last line, before that line's end
  // Where bytes that stay in the local file begin at the end of the block's
  // line (the images ending a heading); `end` when there are none.
  size_t localBegin = 0;
};

// The blocks of `markdown` in order; their canonical texts joined by one
// blank line, with a final line feed, are Canonicalize(markdown). Lines
// between the blocks are blank or belong to no block. Refuses what
// Canonicalize refuses.
std::expected<std::vector<SourceBlock>, Unsupported> CanonicalBlocks(std::string_view markdown);
// The 0-based indexes of the lines that only the local file holds (front
// matter, link definitions, lines of images, HTML comments), in ascending order: they make no canonical
// text, and nothing of them reaches the Doc.
std::vector<size_t> LocalOnlyLines(std::string_view markdown);

// The titles of a text's inline links ("[text](url "title")"), which its
// canonical form leaves out: each by its link as the canonical form writes
// it ("[text](url)"), in text order.
struct LinkTitle {
  std::string link;
  std::string title;  // with its quotes or parentheses
};
std::vector<LinkTitle> LinkTitles(std::string_view markdown);
// `block` (canonical text) with each link that `titles` holds given its
// first title back.
std::string WithLinkTitles(std::string_view block, const std::vector<LinkTitle>& titles);

// The refusal with the words of the place it points at quoted after its
// location, so that a person finds the place at a glance:
// "Doc paragraph 3 («Quarterly numbers…»)", "file line 12 («- [ ] call…»)".
// `markdown` is the text a file refusal was read from, `doc` the Doc a Doc
// refusal was read from; a place without words, or one that the text or Doc
// does not show, keeps its location as it was.
Unsupported QuotePlace(Unsupported refusal, std::string_view markdown);
Unsupported QuotePlace(Unsupported refusal, const google::Document& doc);

// A Doc, as the Docs API returns it, -> canonical Markdown text. Block k of
// the text stands for block k of doc.Blocks(); blank paragraphs have no
// block on either side.
std::expected<std::string, Unsupported> DocToMarkdown(const google::Document& doc);

namespace detail {
struct DocNode;
}  // namespace detail

// A Doc read into blocks once, for its Markdown form and for the edits that
// change it: reading a large Doc costs more than either. It views the
// document it was read from, which must outlive it unchanged.
struct DocReading {
  const google::Document* Doc = nullptr;
  std::string Markdown;                                       // as DocToMarkdown gives it
  std::vector<TextPlace> BlockPlaces;                         // block k's text in Markdown
  std::shared_ptr<const std::vector<detail::DocNode>> Nodes;  // block k as read: its kind and elements
};
std::expected<DocReading, Unsupported> ReadDoc(const google::Document& doc);

// The block edits that bring `doc` to the Markdown text `markdown`, counted
// on the blocks of `doc` as read; empty when the Doc's blocks already equal
// the text's. Applied through google::lower(), the Doc reads back as exactly
// the canonical form of `markdown`.
std::expected<std::vector<google::Request>, Unsupported> MarkdownToRequests(std::string_view markdown,
                                                                           const google::Document& doc);
// The same on a Doc already read.
std::expected<std::vector<google::Request>, Unsupported> MarkdownToRequests(std::string_view markdown,
                                                                           const DocReading& doc);

}  // namespace skrib::mdconv
