#include <optional>
#include <string>

#include "mdconv/canonicalize.h"
#include "mdconv/canonicalize_readback.h"
#include "mdconv/mdconv.h"
#include "mdconv/parse.h"
#include "mdconv/render.h"

namespace skrib::mdconv {

namespace {

// The node's text as Canonicalize writes it: the plain form when it reads
// back as the node, else the first alternative that does.
std::optional<std::string> canonicalText(const Node& node) {
  std::string plain = detail::writeNode(node, {}, detail::Layout::OneLine);
  if (detail::plainFormReadsBack(node, plain)) return plain;
  return detail::faithfulRendering(node);
}

}  // namespace

std::expected<std::vector<SourceBlock>, Unsupported> CanonicalBlocks(std::string_view markdown) {
  std::vector<size_t> starts, ends;
  auto nodes = detail::parseMarkdownAt(markdown, &starts, &ends);
  if (!nodes) return std::unexpected(nodes.error());
  const std::vector<std::string_view> lines = markdownLines(markdown);
  std::vector<SourceBlock> out;
  out.reserve(nodes->size());
  for (size_t k = 0; k < nodes->size(); ++k) {
    auto text = canonicalText((*nodes)[k]);
    if (!text) return std::unexpected(Unsupported{"ambiguous formatting", loc(static_cast<int>(starts[k]) + 1)});
    const std::string_view last = lines[ends[k] - 1];
    out.push_back({std::move(*text), static_cast<size_t>(lines[starts[k]].data() - markdown.data()),
                   static_cast<size_t>(last.data() + last.size() - markdown.data())});
  }
  return out;
}

}  // namespace skrib::mdconv
