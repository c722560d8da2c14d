// A link's title has no place in a Doc, so the canonical form leaves it out
// and the file keeps it. An unchanged block keeps its bytes, title and all;
// a block the Doc changed is written anew, and each of its links that still
// has the text and address of a titled link of the file gets that title
// back.
#include <string>
#include <unordered_set>

#include "base/text.h"
#include "mdconv/inline.h"
#include "mdconv/mdconv.h"

namespace skrib::mdconv {

std::vector<LinkTitle> LinkTitles(std::string_view markdown) {
  std::vector<LinkTitle> out;
  detail::TitledTargets targets(markdown);
  for (size_t p = markdown.find("]("); p != std::string_view::npos; p = markdown.find("](", p + 2)) {
    const detail::TitledTarget titled = targets.at(p + 2);
    if (titled.end == 0 || p == 0) continue;
    // The link's text: back to its "[" on the same line, with no "]" between.
    const size_t lineStart = markdown.rfind('\n', p) + 1;  // npos + 1 is 0
    const size_t open = markdown.find_last_of("[]", p - 1);
    if (open == std::string_view::npos || open < lineStart || markdown[open] != '[' || open + 1 == p) continue;
    LinkTitle title;
    // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on
    // "[" + std::string&& in an optimised build.
    title.link = "[";
    title.link += detail::stripInlineFully(markdown.substr(open + 1, p - open - 1));
    title.link += "](";
    title.link += markdown.substr(titled.from, titled.to - titled.from);
    title.link += ")";
    title.title = std::string(TrimSpaceQuick(markdown.substr(titled.to, titled.end - titled.to)));
    out.push_back(std::move(title));
  }
  return out;
}

std::string WithLinkTitles(std::string_view block, const std::vector<LinkTitle>& titles) {
  std::string out(block);
  std::unordered_set<std::string_view> seen;
  for (const LinkTitle& t : titles) {
    if (!seen.insert(t.link).second) continue;
    // Once a link has a title it no longer matches: the first title of a
    // link is the one it gets.
    const std::string title = " " + t.title;
    for (size_t at = out.find(t.link); at != std::string::npos; at = out.find(t.link, at + t.link.size() + title.size())) {
      out.insert(at + t.link.size() - 1, title);
    }
  }
  return out;
}

}  // namespace skrib::mdconv
