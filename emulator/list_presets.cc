#include "emulator/list_presets.h"

#include <array>

namespace skrib::emulator {
namespace {

struct Preset {
  std::string_view name;
  bool ordered;
  // Three glyphs repeating over the nine levels: symbols for bulleted
  // presets, glyph types for numbered ones.
  std::array<std::string_view, 3> glyphs;
  std::string_view suffix;  // after "%n" on numbered levels
};

constexpr Preset kPresets[] = {
    {"BULLET_DISC_CIRCLE_SQUARE", false, {"\u25CF", "\u25CB", "\u25A0"}, ""},
    {"BULLET_DIAMONDX_ARROW3D_SQUARE", false, {"\u2756", "\u27A2", "\u25A0"}, ""},
    {"BULLET_ARROW_DIAMOND_DISC", false, {"\u2794", "\u25C6", "\u25CF"}, ""},
    {"BULLET_STAR_CIRCLE_SQUARE", false, {"\u2605", "\u25CB", "\u25A0"}, ""},
    // A checklist: the service draws check boxes and names no glyph at all.
    {"BULLET_CHECKBOX", false, {"", "", ""}, ""},
    {"NUMBERED_DECIMAL_ALPHA_ROMAN", true, {"DECIMAL", "ALPHA", "ROMAN"}, "."},
    {"NUMBERED_DECIMAL_ALPHA_ROMAN_PARENS", true, {"DECIMAL", "ALPHA", "ROMAN"}, ")"},
    {"NUMBERED_UPPERALPHA_ALPHA_ROMAN", true, {"UPPER_ALPHA", "ALPHA", "ROMAN"}, "."},
    {"NUMBERED_UPPERROMAN_UPPERALPHA_DECIMAL", true, {"UPPER_ROMAN", "UPPER_ALPHA", "DECIMAL"}, "."},
    {"NUMBERED_ZERODECIMAL_ALPHA_ROMAN", true, {"ZERO_DECIMAL", "ALPHA", "ROMAN"}, "."},
};

ListDef Build(const Preset& p) {
  ListDef def;
  def.preset = std::string(p.name);
  for (int n = 0; n < kListLevels; ++n) {
    NestingLevel level;
    std::string format = "%";
    format += std::to_string(n);
    if (p.ordered) {
      level.glyph_type = std::string(p.glyphs[n % 3]);
      format += p.suffix;
    } else if (p.glyphs[n % 3].empty()) {
      level.glyph_type = "GLYPH_TYPE_UNSPECIFIED";
    } else {
      level.glyph_symbol = std::string(p.glyphs[n % 3]);
    }
    level.glyph_format = format;
    level.start_number = 1;
    level.indent_start = 36 + 36.0 * n;
    level.indent_first_line = 18 + 36.0 * n;
    def.levels.push_back(std::move(level));
  }
  return def;
}

}  // namespace

std::optional<ListDef> MakeList(std::string_view preset) {
  for (const Preset& p : kPresets) {
    if (p.name == preset) return Build(p);
  }
  return std::nullopt;
}

std::string InferPreset(const std::vector<NestingLevel>& levels) {
  for (const Preset& p : kPresets) {
    if (Build(p).levels == levels) return std::string(p.name);
  }
  return "";
}

}  // namespace skrib::emulator
