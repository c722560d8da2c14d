// A cheap stand-in for "the plain rendering of this node parses back as this
// node". Canonicalize must only emit text that reads back as what it read;
// checking that by parsing every rendered node again doubled its cost,
// although nearly every node is plain prose whose markers cannot be misread.
// The test here is conservative: it answers true only for shapes it can
// show read back (every span's closing marker is the first one a reader
// finds, no plain byte starts a span or a refusal, and the line opens the
// same block again). Anything else gets the full check.
#pragma once

#include <string_view>

#include "mdconv/model.h"

namespace skrib::mdconv::detail {

// `node` came from parseMarkdown (valid UTF-8, no line feed in any span) and
// `rendered` is its plain rendering, writeNode(node, {}, Layout::OneLine).
// True only when parseMarkdown(rendered) is exactly one node equal to `node`
// up to asWritten; false means "not shown", not "does not read back".
bool plainFormReadsBack(const Node& node, std::string_view rendered);

// The written lines of a list or quote (in any inline style) stand where
// the reader finds them again: each opens the same item or quote line, of
// the same kind and nesting, with its text trimmed. Whether each line's
// spans read back is the caller's to know. False for other kinds of node.
bool linesStandAsWritten(const Node& node, std::string_view rendered);

// A line's text that the block reader trims before the inline reader sees
// it has nothing to lose: it neither starts nor ends with white space.
bool isTrimmed(std::string_view text);

// The written lines of a block open a table: its first line is a table
// header with a delimiter row under it.
bool opensTable(std::string_view rendered);

}  // namespace skrib::mdconv::detail
