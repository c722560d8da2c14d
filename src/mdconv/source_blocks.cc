#include <optional>
#include <string>

#include "mdconv/canonicalize.h"
#include "mdconv/canonicalize_readback.h"
#include "mdconv/image_lines.h"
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
    const auto offset = [&](const char* p) { return static_cast<size_t>(p - markdown.data()); };
    SourceBlock block{std::move(*text), offset(lines[starts[k]].data()), offset(last.data() + last.size())};
    block.localBegin = block.end;
    if ((*nodes)[k].kind == NodeKind::Heading) {
      // The parser took the heading's text without its images.
      const detail::HeadingImages split = detail::splitHeadingImages(detail::headingLine(last).text);
      if (!split.images.empty()) block.localBegin = offset(split.text.data() + split.text.size());
    }
    out.push_back(std::move(block));
    // Each node is let go once written: on a large file the nodes and the
    // texts written from them are not all held at once.
    (*nodes)[k] = Node{};
  }
  return out;
}

}  // namespace skrib::mdconv
