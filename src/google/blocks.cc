#include "google/blocks.h"

#include "base/text.h"
#include "google/request.h"

namespace skrib::google {
namespace {

bool isMonospace(const std::optional<TextStyle>& style) {
  return style && style->WeightedFontFamily && style->WeightedFontFamily->FontFamily == kMonospaceFont;
}

bool hasBullet(const StructuralElement& e) { return e.Paragraph && e.Paragraph->Bullet; }

}  // namespace

bool hasHeadingStyle(const Paragraph& p) {
  if (!p.ParagraphStyle) return false;
  const std::string& name = p.ParagraphStyle->NamedStyleType;
  return name.size() == 9 && name.starts_with("HEADING_") && name[8] >= '1' && name[8] <= '6';
}

bool isCodeParagraph(const Paragraph& p) {
  if (p.Bullet || hasHeadingStyle(p)) return false;
  int looked = 0;
  bool monoNewline = false;
  for (const ParagraphElement& e : p.Elements) {
    if (!e.TextRun) continue;
    if (e.TextRun->Content == "\n") {
      monoNewline = monoNewline || isMonospace(e.TextRun->TextStyle);
      continue;
    }
    if (!isMonospace(e.TextRun->TextStyle)) return false;
    ++looked;
  }
  return looked > 0 || monoNewline;
}

bool isQuoteParagraph(const Paragraph& p) {
  if (p.Bullet || hasHeadingStyle(p)) return false;
  if (!p.ParagraphStyle || !p.ParagraphStyle->IndentStart || !(p.ParagraphStyle->IndentStart->Magnitude > 0)) {
    return false;
  }
  return !isCodeParagraph(p);
}

bool onlyBoundaryMarks(std::string_view text) {
  if (text.empty()) return false;
  for (; !text.empty(); text.remove_prefix(kBoundaryMark.size())) {
    if (!text.starts_with(kBoundaryMark)) return false;
  }
  return true;
}

bool hasBottomBorder(const Paragraph& p) {
  return p.ParagraphStyle && p.ParagraphStyle->BorderBottom && p.ParagraphStyle->BorderBottom->Width &&
         p.ParagraphStyle->BorderBottom->Width->Magnitude > 0;
}

bool isRuleParagraph(const Paragraph& p) {
  if (p.Bullet || hasHeadingStyle(p) || isCodeParagraph(p) || isQuoteParagraph(p)) return false;
  int rules = 0;
  for (const ParagraphElement& e : p.Elements) {
    if (e.Suggestions.Any()) return false;
    if (e.HorizontalRule) {
      ++rules;
    } else if (!e.TextRun || !IsBlank(e.TextRun->Content)) {
      return false;
    }
  }
  return rules == 1 || (rules == 0 && hasBottomBorder(p));
}

bool isBlankParagraph(const Paragraph& p) {
  if (p.Bullet || isCodeParagraph(p) || isQuoteParagraph(p) || hasBottomBorder(p)) return false;
  for (const ParagraphElement& e : p.Elements) {
    // Every element but text (a rule, an image, a chip, a break) is content,
    // and so is a pending suggestion: the reader refuses them, so they must
    // never be passed over as blank.
    if (!e.TextRun || e.Suggestions.Any()) return false;
    std::string_view text = e.TextRun->Content;
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (text.empty()) continue;
    // Any formatted span writes its markers, so it is never blank.
    const std::optional<TextStyle>& s = e.TextRun->TextStyle;
    if (s && ((s->Link && !s->Link->URL.empty()) || isMonospace(s) || s->Bold || s->Italic || s->Strikethrough)) {
      return false;
    }
    if (text != kBoundaryMark && !IsBlank(text)) return false;
  }
  return true;
}

bool isNumberedList(std::string_view listID, const std::map<std::string, List>& lists) {
  if (listID == kOrderedListMarker) return true;
  if (listID == kBulletListMarker) return false;
  auto it = lists.find(std::string(listID));
  if (it == lists.end() || !it->second.ListProperties || it->second.ListProperties->NestingLevels.empty()) {
    return false;
  }
  const std::string& glyph = it->second.ListProperties->NestingLevels.front().GlyphType;
  return !glyph.empty() && glyph != "GLYPH_TYPE_UNSPECIFIED";
}

std::vector<DocBlock> groupBlocks(std::span<const StructuralElement> elements) {
  std::vector<DocBlock> out;
  size_t i = 0;
  while (i < elements.size()) {
    const StructuralElement& first = elements[i];
    if (first.SectionBreak || (first.Paragraph && isBlankParagraph(*first.Paragraph))) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    auto extend = [&](auto&& belongs) {
      while (end < elements.size() && elements[end].Paragraph && belongs(*elements[end].Paragraph)) ++end;
    };
    if (hasBullet(first)) {
      const std::string& list = first.Paragraph->Bullet->ListID;
      extend([&](const Paragraph& p) { return p.Bullet && p.Bullet->ListID == list; });
    } else if (first.Paragraph && isCodeParagraph(*first.Paragraph)) {
      extend(isCodeParagraph);
    } else if (first.Paragraph && isQuoteParagraph(*first.Paragraph)) {
      extend(isQuoteParagraph);
    }
    out.push_back(elements.subspan(i, end - i));
    i = end;
  }
  return out;
}

std::vector<DocBlock> Document::Blocks() const {
  if (!Body) return {};
  return groupBlocks(Body->Content);
}

}  // namespace skrib::google
