// The properties every canonical text has, checked for corpus files and for
// generated texts alike.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/text.h"
#include "blocks/blocks.h"
#include "mdconv/mdconv.h"
#include "mdconv/parse.h"
#include "mdconv/render.h"

namespace skrib::mdconv::testing {

// Canonicalize either refuses `text` or gives a text c that is its own
// canonical form and cuts into exactly one block per node, block k being
// the rendering of node k. Returns c, or nothing when refused.
inline std::optional<std::string> CheckCanonicalProperties(std::string_view text) {
  auto canonical = Canonicalize(text);
  if (!canonical) return std::nullopt;
  const std::string& c = *canonical;
  SCOPED_TRACE("canonical: " + Quote(c));
  auto again = Canonicalize(c);
  if (!again) {
    ADD_FAILURE() << "canonical form refused: " << again.error().Error();
    return c;
  }
  EXPECT_EQ(Quote(c), Quote(*again)) << "canonical form is not a fixed point";
  auto nodes = parseMarkdown(c);
  if (!nodes) {
    ADD_FAILURE() << nodes.error().Error();
    return c;
  }
  auto blocks = blocks::Split(c);
  EXPECT_EQ(nodes->size(), blocks.size()) << "not one block per node";
  for (size_t k = 0; k < nodes->size() && k < blocks.size(); ++k) {
    EXPECT_EQ(Quote(renderNode((*nodes)[k])), Quote(blocks[k].Text)) << "block " << k;
  }
  EXPECT_EQ(c, renderMarkdown(*nodes));
  return c;
}

// A construct the dialect cannot read: the strict parser names it (`reason`)
// at file line `line`, and the parser takes the block holding that line as a
// raw block of its source lines as written; the text has the canonical
// properties.
inline void ExpectTravelsAsText(std::string_view text, const std::string& reason, int line) {
  auto strict = detail::parseMarkdownAt(text, nullptr, nullptr, detail::Unreadable::Refused);
  ASSERT_FALSE(strict.has_value());
  EXPECT_EQ((Unsupported{reason, loc(line)}), strict.error());
  std::vector<size_t> starts, ends;
  auto nodes = detail::parseMarkdownAt(text, &starts, &ends);
  ASSERT_TRUE(nodes.has_value()) << nodes.error().Error();
  // An unclosed fence is named past the last line.
  size_t k = starts.size();
  while (k > 0 && starts[k - 1] + 1 > size_t(line)) --k;
  ASSERT_GT(k, 0u) << "no block at the line";
  --k;
  const Node& node = (*nodes)[k];
  ASSERT_EQ(NodeKind::Raw, node.kind);
  const std::vector<std::string_view> lines = markdownLines(text);
  std::string source;
  for (size_t j = starts[k]; j < ends[k]; ++j) source += std::string(lines[j]) + (j + 1 < ends[k] ? "\n" : "");
  EXPECT_EQ(Quote(source), Quote(node.codeText));
  EXPECT_TRUE(CheckCanonicalProperties(text).has_value());
}

// The parser refuses `text` for `reason` at file line `line`, and
// Canonicalize refuses it the same way.
inline void ExpectRefused(std::string_view text, const std::string& reason, int line) {
  auto got = parseMarkdown(text);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ((Unsupported{reason, loc(line)}), got.error());
  auto canonical = Canonicalize(text);
  ASSERT_FALSE(canonical.has_value());
  EXPECT_EQ(got.error(), canonical.error());
}

}  // namespace skrib::mdconv::testing
