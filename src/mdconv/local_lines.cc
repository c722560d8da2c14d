#include "mdconv/local_lines.h"

#include <algorithm>

#include "base/byte_scan.h"
#include "base/text.h"
#include "mdconv/html_comments.h"
#include "mdconv/image_lines.h"
#include "mdconv/mdconv.h"
#include "mdconv/parse.h"
#include "mdconv/raw_text.h"

namespace skrib::mdconv::detail {

namespace {

using Lines = std::span<const std::string_view>;

bool closesFrontMatter(std::string_view line) {
  std::string_view s = TrimRightSpacesTabs(line);
  return s == "---" || s == "...";
}

enum class DefinitionForm { Plain, Titled, Malformed };

struct Definition {
  DefinitionForm form = DefinitionForm::Malformed;
  std::string_view label;
  std::string_view target;
};

// A trimmed line that isRefLinkDef holds for.
Definition readDefinition(std::string_view s) {
  const size_t colon = s.find("]:");
  Definition d;
  d.label = s.substr(1, colon - 1);
  if (d.label.find_first_of("[]") != std::string_view::npos || IsBlank(d.label)) return d;
  std::string_view rest = TrimSpace(s.substr(colon + 2));
  std::string_view after;
  if (rest.starts_with('<')) {
    const size_t close = rest.find('>');
    if (close == std::string_view::npos) return d;
    d.target = rest.substr(1, close - 1);
    after = rest.substr(close + 1);
  } else {
    const size_t end = rest.find_first_of(" \t");
    d.target = rest.substr(0, end);
    after = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  }
  after = TrimSpace(after);
  if (d.target.empty() || d.target.find('\n') != std::string_view::npos) return d;
  if (after.empty()) {
    d.form = DefinitionForm::Plain;
  } else if (after.size() >= 2 && (after.front() == '"' || after.front() == '\'' || after.front() == '(') &&
             after.back() == (after.front() == '(' ? ')' : after.front())) {
    d.form = DefinitionForm::Titled;
  }
  return d;
}

struct ImageParagraph {
  size_t begin = 0;
  size_t end = 0;
  std::vector<std::string_view> labels;
};

// Notes the block [begin, end) when it is a paragraph of nothing but images.
// One underlined as a heading stays content: a heading's images are kept
// only after a "#" heading's text.
void noteImageParagraph(Lines lines, size_t begin, size_t end, std::vector<ImageParagraph>& out) {
  if (lines[begin].find("![") == std::string_view::npos) return;
  auto start = blockStart(lines, begin);
  if (!start || *start != BlockStart::Paragraph || setextLevel(lines, end) > 0) return;
  ImageParagraph p{begin, end, {}};
  for (size_t k = begin; k < end; ++k) {
    auto labels = imageLineLabels(lines[k]);
    if (!labels) return;
    p.labels.insert(p.labels.end(), labels->begin(), labels->end());
  }
  out.push_back(std::move(p));
}

}  // namespace

size_t frontMatterEnd(Lines lines) {
  if (lines.size() < 3 || TrimRightSpacesTabs(lines[0]) != "---" || IsBlank(lines[1])) return 0;
  for (size_t k = 1; k < lines.size(); ++k) {
    if (closesFrontMatter(lines[k])) return k + 1;
  }
  return 0;
}

void LocalLines::mark(size_t i, Kind kind, size_t lineCount) {
  if (kinds_.empty()) kinds_.resize(lineCount, Kind::Content);
  kinds_[i] = kind;
}

LocalLines localLines(Lines lines) {
  LocalLines local;
  std::vector<ImageParagraph> images;
  const size_t frontEnd = frontMatterEnd(lines);
  for (size_t k = 0; k < frontEnd; ++k) local.mark(k, LocalLines::Kind::FrontMatter, lines.size());
  // Every definition holds "]:", every image "![" and every comment "<!--";
  // a text without any is not walked block by block for them. The lines lie in order in the
  // text they were split from, so it is searched from the first line on in
  // one pass; what stands between lines (line feeds, carriage returns)
  // forms neither pair.
  if (frontEnd >= lines.size()) return local;
  const char* from = lines[frontEnd].data();
  const char* to = lines.back().data() + lines.back().size();
  const std::string_view rest(from, static_cast<size_t>(to - from));
  if (!HasEitherBytePair(rest, {']', ':'}, {'!', '['}) && rest.find("<!--") == std::string_view::npos) return local;
  CommentLines comments;
  for (size_t i = frontEnd; i < lines.size();) {
    if (IsBlank(lines[i])) {
      ++i;
      continue;
    }
    std::string_view s = TrimSpace(lines[i]);
    if (opensComment(s)) {
      if (auto end = comments.end(lines, i)) {
        for (; i < *end; ++i) local.mark(i, LocalLines::Kind::Comment, lines.size());
        continue;
      }
    }
    // "[label]:" with its target on the next line, as long labels are
    // often written.
    size_t defLines = 1;
    std::string joined;
    if (!isRefLinkDef(s) && s.starts_with('[') && s.ends_with("]:") && i + 1 < lines.size() &&
        !IsBlank(lines[i + 1])) {
      joined = std::string(s) + " " + std::string(TrimSpace(lines[i + 1]));
      if (isRefLinkDef(joined)) {
        s = joined;
        defLines = 2;
      }
    }
    if (!isRefLinkDef(s)) {
      const size_t end = blockExtent(lines, i);
      noteImageParagraph(lines, i, end, images);
      i = end;
      continue;
    }
    Definition d = readDefinition(s);
    if (d.form == DefinitionForm::Malformed) {
      // No reader takes it for a definition: it is content, which the
      // parser sends as its own text.
      i = blockExtent(lines, i);
      continue;
    }
    // A title stays on its definition's line, in the file only: the Doc's
    // link is the address alone.
    local.links_.add(d.label, std::string(d.target));
    local.mark(i, LocalLines::Kind::Definition, lines.size());
    if (defLines == 2) local.mark(i + 1, LocalLines::Kind::Definition, lines.size());
    i += defLines;
  }
  // A reference is an image only where its label is defined, and the
  // definition may come further down.
  for (const ImageParagraph& p : images) {
    if (!allDefined(p.labels, &local.links_)) continue;
    for (size_t k = p.begin; k < p.end; ++k) local.mark(k, LocalLines::Kind::Images, lines.size());
  }
  return local;
}

}  // namespace skrib::mdconv::detail

namespace skrib::mdconv {

std::vector<size_t> LocalOnlyLines(std::string_view markdown) {
  const std::vector<std::string_view> lines = markdownLines(markdown);
  const detail::LocalLines local = detail::localLines(lines);
  std::vector<size_t> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (local.localOnly(i)) out.push_back(i);
  }
  return out;
}

}  // namespace skrib::mdconv
