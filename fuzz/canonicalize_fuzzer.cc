// Canonicalize on arbitrary bytes as a Markdown file.
//
// Properties: it never crashes; a refusal names a reason and a "file line"
// that exists; an accepted text's canonical form c
//   - is its own canonical form (a fixed point),
//   - is empty or ends with exactly one line feed,
//   - parses into the same nodes as the input (canonicalising changes layout,
//     never content),
//   - cuts into exactly one block per node, block k being node k's rendering.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "blocks/blocks.h"
#include "fuzz_check.h"
#include "mdconv/mdconv.h"
#include "mdconv/parse.h"
#include "mdconv/render.h"
#include "node_compare.h"

using skrib::fuzz::check;
namespace md = skrib::mdconv;

namespace {

void checkRefusal(const md::Unsupported& u, std::string_view text) {
  check(!u.Reason.empty(), "a refusal without a reason");
  // Lines count from 1; an unterminated fence is placed one past the last.
  size_t line = skrib::fuzz::locationNumber(u.Location, "file line ");
  check(line >= 1 && line <= md::markdownLines(text).size() + 1, "a refusal located past the end of the text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto canonical = md::Canonicalize(text);
  if (!canonical) {
    checkRefusal(canonical.error(), text);
    return 0;
  }
  const std::string& c = *canonical;
  check(c.empty() || (c.ends_with('\n') && !c.ends_with("\n\n")), "the canonical form does not end with one line feed");

  auto again = md::Canonicalize(c);
  check(again.has_value(), "the canonical form is refused");
  check(*again == c, "the canonical form is not a fixed point");

  auto original = md::parseMarkdown(text);
  check(original.has_value(), "Canonicalize accepted what parseMarkdown refuses");
  auto nodes = md::parseMarkdown(c);
  check(nodes.has_value(), "the canonical form does not parse");
  check(skrib::fuzz::asRead(*nodes) == skrib::fuzz::asRead(*original), "the canonical form has other content");

  auto blocks = skrib::blocks::Split(c);
  check(blocks.size() == nodes->size(), "the canonical form is not one block per node");
  for (size_t k = 0; k < blocks.size(); ++k) {
    check(blocks[k].Text == md::renderNode((*nodes)[k]), "a block is not its node's rendering");
  }
  return 0;
}
