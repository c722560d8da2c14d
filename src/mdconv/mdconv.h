// Conversion between the Markdown dialect and Google Docs content. Every
// public operation returns its result or an Unsupported, and fails in no
// other way. The package keeps no state: conversions may run concurrently.
#pragma once

#include <expected>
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

// The 0-based indexes of the lines that only the local file holds (front
// matter and link definitions), in ascending order: they make no canonical
// text, and nothing of them reaches the Doc.
std::vector<size_t> LocalOnlyLines(std::string_view markdown);

// A Doc, as the Docs API returns it, -> canonical Markdown text. Block k of
// the text stands for block k of doc.Blocks(); blank paragraphs have no
// block on either side.
std::expected<std::string, Unsupported> DocToMarkdown(const google::Document& doc);

// The block edits that bring `doc` to the Markdown text `markdown`, counted
// on the blocks of `doc` as read; empty when the Doc's blocks already equal
// the text's. Applied through google::lower(), the Doc reads back as exactly
// the canonical form of `markdown`.
std::expected<std::vector<google::Request>, Unsupported> MarkdownToRequests(std::string_view markdown,
                                                                           const google::Document& doc);

}  // namespace skrib::mdconv
