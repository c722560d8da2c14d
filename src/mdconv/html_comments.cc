#include "mdconv/html_comments.h"

#include "base/text.h"

namespace skrib::mdconv::detail {

namespace {

constexpr std::string_view kOpen = "<!--";
constexpr std::string_view kClose = "-->";

// Whether the "-->" at `closer` in `line` ends it but for spaces and tabs.
bool endsLine(std::string_view line, const char* closer) {
  return closer + kClose.size() == line.data() + TrimRightSpacesTabs(line).size();
}

}  // namespace

std::optional<size_t> CommentLines::end(std::span<const std::string_view> lines, size_t i) {
  const std::string_view line = lines[i];
  const size_t open = line.find(kOpen);
  if (open == std::string_view::npos || !opensComment(TrimSpace(line))) return std::nullopt;
  // From the "--" of the opener on: "<!-->" and "<!--->" close at once.
  const char* from = line.data() + open + 2;
  const char* textEnd = lines.back().data() + lines.back().size();
  if (!searchedFrom_ || from < searchedFrom_ || (closer_ && from > closer_)) {
    const std::string_view rest(from, static_cast<size_t>(textEnd - from));
    const size_t at = rest.find(kClose);
    searchedFrom_ = from;
    closer_ = at == std::string_view::npos ? nullptr : from + at;
    closerLine_ = i;
    if (closer_) {
      while (lines[closerLine_].data() + lines[closerLine_].size() < closer_ + kClose.size()) ++closerLine_;
    }
  }
  if (!closer_ || !endsLine(lines[closerLine_], closer_)) return std::nullopt;
  return closerLine_ + 1;
}

bool DocCommentGuard::needsText(const Node& node) const {
  if (opener_) return true;
  return node.kind == NodeKind::Paragraph && !node.inlines.empty() && node.inlines.front().plain() &&
         node.inlines.front().text.starts_with(kOpen);
}

std::optional<Unsupported> DocCommentGuard::check(const Node& node, std::string_view text, int group) {
  if (opener_) {
    const size_t at = text.find(kClose);
    if (at == std::string_view::npos) return std::nullopt;
    const size_t lineStart = text.rfind('\n', at) + 1;  // npos + 1 is 0
    const size_t lineEnd = text.find('\n', at);
    const std::string_view closerLine = text.substr(lineStart, lineEnd - lineStart);
    if (endsLine(closerLine, text.data() + at)) return Unsupported{"ambiguous formatting", docLoc(*opener_)};
    opener_.reset();
  }
  if (node.kind == NodeKind::Paragraph && opensComment(text) &&
      text.find(kClose, kOpen.size() - 2) == std::string_view::npos) {
    opener_ = group;
  }
  return std::nullopt;
}

}  // namespace skrib::mdconv::detail
