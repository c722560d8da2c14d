// renderInsert: one text insertion, then the requests that give the new
// paragraphs and characters exactly their elements' styles.
//
// Order, all at positions before any bullet exists: the text; the bullets
// the new paragraphs inherited from a list item they were split from,
// removed; paragraph styles (named style and
// start indent, the indent reset where none is set, which also undoes the
// indent that removing a bullet leaves); every inheritable text style field
// reset over the new text; code lines in the monospace font, newline
// included, so that an empty line of code stays a code line; the runs' own
// styles; finally the bullets, last group first, because turning leading
// tabs into nesting levels removes the tabs and moves later positions.
#include <algorithm>

#include "base/text.h"
#include "google/blocks.h"
#include "google/lower.h"

namespace skrib::google {
namespace {

using nlohmann::json;

// The service turns at most eight leading tabs into nesting levels.
constexpr int64_t kMaxNestingTabs = 8;

constexpr const char* kNumberedPreset = "NUMBERED_DECIMAL_ALPHA_ROMAN";
constexpr const char* kBulletPreset = "BULLET_DISC_CIRCLE_SQUARE";

struct ParaSpan {
  int64_t start;
  int64_t end;  // after the paragraph's newline
  const Paragraph* paragraph;
  bool code;
};

struct RunSpan {
  int64_t start;
  int64_t end;
  const TextStyle* style;
  bool inCode;
};

struct BulletGroup {
  int64_t start;
  int64_t end;
  const char* preset;
};

json monoFont() { return json{{"fontFamily", std::string(kMonospaceFont)}}; }

json updateTextStyle(int64_t start, int64_t end, json style, const std::string& fields) {
  return json{{"updateTextStyle", {{"range", rng(start, end)}, {"textStyle", std::move(style)}, {"fields", fields}}}};
}

// A bottom border as the service takes it: whole, never in part.
json borderBottom(const ParagraphBorder& border) {
  const Dimension width = border.Width.value_or(Dimension{});
  return json{{"color", {{"color", {{"rgbColor", {{"red", 0.6}, {"green", 0.6}, {"blue", 0.6}}}}}}},
              {"width", {{"magnitude", width.Magnitude}, {"unit", width.Unit}}},
              {"padding", {{"magnitude", 1}, {"unit", "PT"}}},
              {"dashStyle", "SOLID"}};
}

}  // namespace

// The paragraph-style request for one run of paragraphs with the same style:
// the named style when the element sets one, and the start indent and the
// bottom border, each reset when the element sets none (a paragraph split
// from a rule would otherwise keep the rule's border).
json paragraphStyleRequest(int64_t start, int64_t end, const std::optional<ParagraphStyle>& style, bool resetBorder) {
  json ps = json::object();
  std::vector<std::string> fields;
  if (style && !style->NamedStyleType.empty()) {
    ps["namedStyleType"] = style->NamedStyleType;
    fields.push_back("namedStyleType");
  }
  if (style && style->IndentStart) {
    ps["indentStart"] = {{"magnitude", style->IndentStart->Magnitude}, {"unit", style->IndentStart->Unit}};
  }
  fields.push_back("indentStart");
  if (style && style->BorderBottom) ps["borderBottom"] = borderBottom(*style->BorderBottom);
  if (resetBorder || ps.contains("borderBottom")) fields.push_back("borderBottom");
  return json{
      {"updateParagraphStyle", {{"range", rng(start, end)}, {"paragraphStyle", ps}, {"fields", joinFields(fields)}}}};
}

namespace {

bool sameParagraphStyle(const std::optional<ParagraphStyle>& a, const std::optional<ParagraphStyle>& b) {
  std::string_view an = a ? std::string_view(a->NamedStyleType) : "";
  std::string_view bn = b ? std::string_view(b->NamedStyleType) : "";
  if (an != bn) return false;
  const std::optional<Dimension>& ai = a ? a->IndentStart : std::nullopt;
  const std::optional<Dimension>& bi = b ? b->IndentStart : std::nullopt;
  if (ai != bi) return false;
  return (a ? a->BorderBottom : std::nullopt) == (b ? b->BorderBottom : std::nullopt);
}

// A run of a code line whose only setting is the monospace font: the line's
// own font request already covers it.
bool onlyMonospace(const StyleFields& f) {
  return f.names.size() == 1 && f.names[0] == "weightedFontFamily" && f.style["weightedFontFamily"] == monoFont();
}

}  // namespace

json rng(int64_t start, int64_t end) { return json{{"startIndex", start}, {"endIndex", end}, {"segmentId", ""}}; }

std::string joinFields(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ',';
    out += names[i];
  }
  return out;
}

StyleFields textStyleFields(const TextStyle& style) {
  StyleFields f;
  if (style.Bold) {
    f.names.push_back("bold");
    f.style["bold"] = true;
  }
  if (style.Italic) {
    f.names.push_back("italic");
    f.style["italic"] = true;
  }
  if (style.Strikethrough) {
    f.names.push_back("strikethrough");
    f.style["strikethrough"] = true;
  }
  if (style.WeightedFontFamily) {
    f.names.push_back("weightedFontFamily");
    f.style["weightedFontFamily"] = {{"fontFamily", style.WeightedFontFamily->FontFamily}};
  }
  if (style.Link) {
    f.names.push_back("link");
    f.style["link"] = {{"url", style.Link->URL}};
  }
  return f;
}

std::vector<json> renderInsert(int64_t at, std::span<const StructuralElement> elements, InsertMode mode,
                               const Inherited& from) {
  const int64_t base = mode == InsertMode::AfterParagraph ? at + 1 : at;
  int64_t pos = base;
  std::string text;
  std::vector<ParaSpan> paras;
  std::vector<RunSpan> runs;
  for (const StructuralElement& element : elements) {
    if (!element.Paragraph) continue;
    const Paragraph& p = *element.Paragraph;
    const bool code = isCodeParagraph(p);
    const int64_t pstart = pos;
    if (p.Bullet && p.Bullet->NestingLevel > 0) {
      int64_t tabs = std::min(p.Bullet->NestingLevel, kMaxNestingTabs);
      text.append(size_t(tabs), '\t');
      pos += tabs;
    }
    for (const ParagraphElement& pe : p.Elements) {
      if (pe.HorizontalRule || !pe.TextRun) continue;
      const int64_t rstart = pos;
      text += pe.TextRun->Content;
      pos += Utf16Length(pe.TextRun->Content);
      if (pe.TextRun->TextStyle) runs.push_back({rstart, pos, &*pe.TextRun->TextStyle, code});
    }
    paras.push_back({pstart, pos, &p, code});
  }
  if (paras.empty()) return {};

  // Where the insertion ends on a newline already in the Doc, that newline
  // ends the last new paragraph in place of the text's own.
  int64_t regionEnd = pos;
  if (mode != InsertMode::BeforeParagraph) {
    if (text.ends_with('\n')) {
      text.pop_back();
    } else {
      regionEnd = pos + 1;
      paras.back().end = regionEnd;
    }
  }
  if (mode == InsertMode::AfterParagraph) text.insert(text.begin(), '\n');

  std::vector<json> out;
  if (!text.empty()) out.push_back(json{{"insertText", {{"location", {{"index", at}}}, {"text", text}}}});
  if (mode == InsertMode::AfterParagraph) {
    // The newline just inserted now ends the paragraph that the new ones
    // follow; give it that paragraph's font back, which decides whether an
    // empty paragraph is a line of code.
    bool mono = from.newline && from.newline->WeightedFontFamily &&
                from.newline->WeightedFontFamily->FontFamily == kMonospaceFont;
    out.push_back(updateTextStyle(at, at + 1, mono ? json{{"weightedFontFamily", monoFont()}} : json::object(),
                                  "weightedFontFamily"));
  }

  // A paragraph element without any run takes no position; whatever would
  // style it has nothing to cover, and an empty range fails the batch.
  if (from.bullet && base < regionEnd) {
    out.push_back(json{{"deleteParagraphBullets", {{"range", rng(base, regionEnd)}}}});
  }

  for (size_t i = 0; i < paras.size();) {
    size_t j = i + 1;
    while (j < paras.size() &&
           sameParagraphStyle(paras[j].paragraph->ParagraphStyle, paras[i].paragraph->ParagraphStyle)) {
      ++j;
    }
    if (paras[i].start < paras[j - 1].end) {
      out.push_back(
          paragraphStyleRequest(paras[i].start, paras[j - 1].end, paras[i].paragraph->ParagraphStyle, from.border));
    }
    i = j;
  }

  if (base < regionEnd) out.push_back(updateTextStyle(base, regionEnd, json::object(), kInheritableTextFields));

  for (size_t i = 0; i < paras.size();) {
    if (!paras[i].code) {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < paras.size() && paras[j].code) ++j;
    if (paras[i].start < paras[j - 1].end) {
      out.push_back(updateTextStyle(paras[i].start, paras[j - 1].end, json{{"weightedFontFamily", monoFont()}},
                                    "weightedFontFamily"));
    }
    i = j;
  }

  for (const RunSpan& run : runs) {
    if (run.start >= run.end) continue;  // an empty run has no character to style
    StyleFields f = textStyleFields(*run.style);
    if (f.names.empty() || (run.inCode && onlyMonospace(f))) continue;
    out.push_back(updateTextStyle(run.start, run.end, std::move(f.style), joinFields(f.names)));
  }

  std::vector<BulletGroup> groups;
  for (const ParaSpan& span : paras) {
    if (!span.paragraph->Bullet || span.start == span.end) continue;
    const char* preset = span.paragraph->Bullet->ListID == kOrderedListMarker ? kNumberedPreset : kBulletPreset;
    if (!groups.empty() && groups.back().end == span.start && groups.back().preset == preset) {
      groups.back().end = span.end;
    } else {
      groups.push_back({span.start, span.end, preset});
    }
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const BulletGroup& a, const BulletGroup& b) { return a.start > b.start; });
  for (const BulletGroup& g : groups) {
    out.push_back(json{{"createParagraphBullets", {{"range", rng(g.start, g.end)}, {"bulletPreset", g.preset}}}});
  }
  return out;
}

}  // namespace skrib::google
