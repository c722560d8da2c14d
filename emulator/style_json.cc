/*
 * Translates text and paragraph styles between the Docs API's JSON and the TextStyle and
 * ParagraphStyle structs. An update takes three steps: a style parser reads the new values, a
 * fields parser reads the mask of names to change, and an Apply function copies just those names
 * onto the existing style. The strict flag separates requests, where an unknown style name is an
 * error, from stored documents, where it is skipped. The Render functions go the other way, from
 * struct to JSON.
 */
#include "emulator/style_json.h"

#include <charconv>
#include <cmath>
#include <set>
#include <utility>

#include "base/text.h"

namespace skrib::emulator {
namespace {

// The names a text mask may hold, and what "*" expands to. Each needs a branch in ApplyTextFields:
// a name listed here without one would be accepted and change nothing.
constexpr const char* kTextFields[] = {"bold", "italic", "underline", "strikethrough", "smallCaps",
                                       "baselineOffset", "weightedFontFamily", "fontSize",
                                       "backgroundColor", "foregroundColor", "link"};
// The same for paragraphs, with ApplyParagraphFields. headingId is absent, so a mask can neither
// name it nor reach it through "*".
constexpr const char* kParagraphFields[] = {"namedStyleType", "alignment", "direction", "indentStart",
                                            "indentFirstLine", "indentEnd", "spaceAbove", "spaceBelow",
                                            "lineSpacing", "borderBottom", "borderTop", "borderLeft",
                                            "borderRight", "borderBetween"};

// The paragraph's border of each side the API names.
constexpr std::pair<const char*, std::optional<ParagraphBorder> ParagraphStyle::*> kBorders[] = {
    {"borderBottom", &ParagraphStyle::border_bottom}, {"borderTop", &ParagraphStyle::border_top},
    {"borderLeft", &ParagraphStyle::border_left},     {"borderRight", &ParagraphStyle::border_right},
    {"borderBetween", &ParagraphStyle::border_between}};

// The null member pointer tests as false, which lets callers use the result directly as a
// condition before they write through it.
std::optional<ParagraphBorder> ParagraphStyle::*borderNamed(const std::string& key) {
  for (auto [name, side] : kBorders) {
    if (key == name) return side;
  }
  return nullptr;
}

const std::set<std::string> kNamedStyles = {"NORMAL_TEXT", "TITLE",     "SUBTITLE",  "HEADING_1", "HEADING_2",
                                            "HEADING_3",   "HEADING_4", "HEADING_5", "HEADING_6"};

bool Known(const char* const* names, size_t n, const std::string& key) {
  for (size_t i = 0; i < n; ++i) {
    if (key == names[i]) return true;
  }
  return false;
}

Result<void> CheckObject(const Json& j, std::string_view what) {
  if (!j.is_object()) return Fail(std::string(what) + " must be an object");
  return Ok();
}

Result<bool> Flag(const Json& v, const std::string& key) {
  if (!v.is_boolean()) return Fail("Invalid value at '" + key + "': expected a boolean");
  return v.get<bool>();
}

Result<std::string> Enum(const Json& v, const std::string& key, std::initializer_list<std::string_view> allowed) {
  if (!v.is_string()) return Fail("Invalid value at '" + key + "': expected a string");
  std::string s = v.get<std::string>();
  for (std::string_view a : allowed) {
    if (s == a) return s;
  }
  return Fail("Invalid value at '" + key + "', " + Quote(s));
}

// Keeps two cases apart: {} leaves rgb unset, while {"color": {}} sets it with the components at
// RgbColor's defaults. Components run from 0 to 1 inclusive, so 255 fails. No strict flag reaches
// here: an unknown component such as "alpha" is an error in documents too.
Result<ColorValue> ParseColor(const Json& j) {
  if (auto ok = CheckObject(j, "color"); !ok) return Fail(ok.error());
  ColorValue c;
  if (!j.contains("color")) return c;
  const Json& color = j["color"];
  if (!color.is_object()) return Fail("color must be an object");
  RgbColor rgb;
  if (color.contains("rgbColor")) {
    const Json& r = color["rgbColor"];
    if (!r.is_object()) return Fail("rgbColor must be an object");
    for (auto& [k, v] : r.items()) {
      if (!v.is_number()) return Fail("Invalid value at 'rgbColor." + k + "'");
      double d = v.get<double>();
      if (d < 0 || d > 1) return Fail("Invalid value at 'rgbColor." + k + "': must be between 0 and 1");
      if (k == "red") rgb.red = d;
      else if (k == "green") rgb.green = d;
      else if (k == "blue") rgb.blue = d;
      else return Fail("Unknown name \"" + k + "\" at 'rgbColor'");
    }
  }
  c.rgb = rgb;
  return c;
}

// Zero components are left out, so black comes out as {"color": {"rgbColor": {}}} and an unset
// color as {}. ParseColor tells the two apart by whether "color" is present.
Json RenderColor(const ColorValue& c) {
  Json j = Json::object();
  if (c.rgb) {
    Json rgb = Json::object();
    if (c.rgb->red != 0) rgb["red"] = Number(c.rgb->red);
    if (c.rgb->green != 0) rgb["green"] = Number(c.rgb->green);
    if (c.rgb->blue != 0) rgb["blue"] = Number(c.rgb->blue);
    j["color"] = {{"rgbColor", rgb}};
  }
  return j;
}

// A border in a request must come whole; one read from a document may
// leave out what it does not set.
Result<ParagraphBorder> ParseBorder(const Json& j, const std::string& key, bool strict) {
  if (auto ok = CheckObject(j, key); !ok) return Fail(ok.error());
  ParagraphBorder b;
  for (auto& [k, v] : j.items()) {
    if (k == "color") {
      auto c = ParseColor(v);
      if (!c) return Fail("Invalid value at '" + key + ".color': " + c.error().message());
      b.color = *c;
    } else if (k == "width" || k == "padding") {
      auto d = ParseDimension(v);
      if (!d) return Fail("Invalid value at '" + key + "." + k + "': " + d.error().message());
      (k == "width" ? b.width : b.padding) = *d;
    } else if (k == "dashStyle") {
      auto e = Enum(v, key + ".dashStyle", {"SOLID", "DOT", "DASH"});
      if (!e) return Fail(e.error());
      b.dash_style = *e;
    } else if (strict) {
      return Fail("Unknown name \"" + k + "\" at '" + key + "'");
    }
  }
  // Presence is checked on the JSON, not on b, where a part left at its default would look the
  // same as one given that value.
  if (strict) {
    for (const char* part : {"color", "width", "padding", "dashStyle"}) {
      if (!j.contains(part)) return Fail("Paragraph borders cannot be partially updated: '" + key + "' lacks " + part);
    }
  }
  return b;
}

Json RenderBorder(const ParagraphBorder& b) {
  return Json{{"color", RenderColor(b.color)},
              {"width", Dimension(b.width)},
              {"padding", Dimension(b.padding)},
              {"dashStyle", b.dash_style}};
}

// Reads a comma-separated mask, allowing blanks around names and skipping empty pieces. A null
// mask counts as empty, and a mask that yields no name is an error. Duplicates stay in the list;
// applying one twice repeats the same assignment.
Result<std::vector<std::string>> ParseFields(const Json& fields, const char* const* names, size_t n) {
  if (!fields.is_null() && !fields.is_string()) return Fail("Invalid value at 'fields': expected a string");
  std::string mask = fields.is_string() ? fields.get<std::string>() : "";
  std::vector<std::string> out;
  size_t pos = 0;
  // For "bold, ,link" (11 characters) the pieces start at 0, 5 and 7: "bold", a blank that is
  // skipped, and "link". The last has no comma after it, so comma becomes 11 and pos 12, which
  // ends the loop.
  while (pos <= mask.size()) {
    size_t comma = mask.find(',', pos);
    if (comma == std::string::npos) comma = mask.size();
    std::string name(TrimSpacesTabs(std::string_view(mask).substr(pos, comma - pos)));
    pos = comma + 1;
    if (name.empty()) continue;
    if (name == "*") {
      // The star replaces the names collected so far and stops the scan: "bold,*,junk" yields the
      // full list, and junk is not looked at.
      out.assign(names, names + n);
      return out;
    }
    if (!Known(names, n, name)) return Fail("Invalid field: " + name);
    out.push_back(name);
  }
  if (out.empty()) return Fail("At least one field must be listed in 'fields'. (Use '*' to indicate all fields.)");
  return out;
}

}  // namespace

Json Number(double v) {
  // Whole numbers are written as integers, 12.0 as 12, while 11.5 stays a double. The 1e15 bound
  // keeps the cast well inside int64_t and within the range where a double holds whole numbers
  // exactly.
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) return static_cast<int64_t>(v);
  return v;
}

Json Dimension(double v) {
  Json j = Json::object();
  // Zero is written as just {"unit": "PT"}, which ParseDimension reads back as 0. The unit is
  // written regardless, because ParseDimension refuses a dimension without one.
  if (v != 0) j["magnitude"] = Number(v);
  j["unit"] = "PT";
  return j;
}

// A missing magnitude means 0, but a missing unit is an error: {"unit": "PT"} gives 0, while {}
// and {"magnitude": 12} fail. The sign is not checked, so a caller that needs a positive size must
// test for it.
Result<double> ParseDimension(const Json& j) {
  if (!j.is_object()) return Fail("a dimension must be an object");
  double magnitude = 0;
  for (auto& [k, v] : j.items()) {
    if (k == "magnitude") {
      if (!v.is_number()) return Fail("Invalid value at 'magnitude': expected a number");
      magnitude = v.get<double>();
    } else if (k == "unit") {
      if (v != "PT") return Fail("Invalid dimension unit " + Quote(v.is_string() ? v.get<std::string>() : v.dump()) + ": only PT is supported");
    } else {
      return Fail("Unknown name \"" + k + "\" in a dimension");
    }
  }
  if (!j.contains("unit")) return Fail("A dimension must specify its unit.");
  return magnitude;
}

Json RenderTextStyle(const TextStyle& s) {
  Json j = Json::object();
  if (s.bold) j["bold"] = true;
  if (s.italic) j["italic"] = true;
  if (s.underline) j["underline"] = true;
  if (s.strikethrough) j["strikethrough"] = true;
  if (s.small_caps) j["smallCaps"] = true;
  if (!s.baseline_offset.empty()) j["baselineOffset"] = s.baseline_offset;
  if (s.font) {
    Json f = Json::object();
    if (!s.font->family.empty()) f["fontFamily"] = s.font->family;
    if (s.font->weight != 0) f["weight"] = s.font->weight;
    j["weightedFontFamily"] = f;
  }
  if (s.font_size) j["fontSize"] = Dimension(*s.font_size);
  if (s.background) j["backgroundColor"] = RenderColor(*s.background);
  if (s.foreground) j["foregroundColor"] = RenderColor(*s.foreground);
  if (s.link) {
    Json l = Json::object();
    if (!s.link->url.empty()) l["url"] = s.link->url;
    if (!s.link->heading_id.empty()) l["headingId"] = s.link->heading_id;
    if (!s.link->bookmark_id.empty()) l["bookmarkId"] = s.link->bookmark_id;
    if (!s.link->tab_id.empty()) l["tabId"] = s.link->tab_id;
    // heading and bookmark hold JSON text, put there by ParseTextStyle with dump(). Json::parse
    // throws on malformed text, so other code that fills them must store valid JSON.
    if (!s.link->heading.empty()) l["heading"] = Json::parse(s.link->heading);
    if (!s.link->bookmark.empty()) l["bookmark"] = Json::parse(s.link->bookmark);
    j["link"] = l;
  }
  return j;
}

// Starts from a default TextStyle and fills in what j holds, so the result cannot show whether a
// flag was false or absent; the field mask settles that when the style is applied. A known name
// with a bad value fails in both modes, while strict decides about unknown names here and inside
// link.
Result<TextStyle> ParseTextStyle(const Json& j, bool strict) {
  if (auto ok = CheckObject(j, "textStyle"); !ok) return Fail(ok.error());
  TextStyle s;
  for (auto& [k, v] : j.items()) {
    // Only the flag branches set ok, which is tested once at the bottom of the loop; the others
    // return their errors themselves.
    Result<void> ok;
    auto flag = [&](bool& field) {
      auto b = Flag(v, k);
      if (!b) return Result<void>(Fail(b.error()));
      field = *b;
      return Ok();
    };
    if (k == "bold") ok = flag(s.bold);
    else if (k == "italic") ok = flag(s.italic);
    else if (k == "underline") ok = flag(s.underline);
    else if (k == "strikethrough") ok = flag(s.strikethrough);
    else if (k == "smallCaps") ok = flag(s.small_caps);
    else if (k == "baselineOffset") {
      auto e = Enum(v, k, {"NONE", "SUPERSCRIPT", "SUBSCRIPT", "BASELINE_OFFSET_UNSPECIFIED"});
      if (!e) return Fail(e.error());
      // Unspecified is stored as "", the unset value, so RenderTextStyle leaves it out.
      s.baseline_offset = *e == "BASELINE_OFFSET_UNSPECIFIED" ? "" : *e;
    } else if (k == "weightedFontFamily") {
      if (!v.is_object()) return Fail("Invalid value at 'weightedFontFamily': expected an object");
      WeightedFontFamily f;
      for (auto& [fk, fv] : v.items()) {
        if (fk == "fontFamily" && fv.is_string()) {
          f.family = fv.get<std::string>();
        } else if (fk == "weight" && fv.is_number_integer()) {
          f.weight = fv.get<int>();
          // 400 passes; 450 leaves a remainder of 50 and fails. A family given alone skips this
          // test and keeps the weight the struct starts with.
          if (f.weight < 100 || f.weight > 900 || f.weight % 100 != 0) {
            return Fail("Invalid value at 'weightedFontFamily.weight': must be a multiple of 100 from 100 to 900");
          }
        } else {
          return Fail("Invalid value at 'weightedFontFamily." + fk + "'");
        }
      }
      s.font = f;
    } else if (k == "fontSize") {
      auto d = ParseDimension(v);
      if (!d) return Fail("Invalid value at 'fontSize': " + d.error().message());
      s.font_size = *d;
    } else if (k == "backgroundColor" || k == "foregroundColor") {
      auto c = ParseColor(v);
      if (!c) return Fail("Invalid value at '" + k + "': " + c.error().message());
      (k == "backgroundColor" ? s.background : s.foreground) = *c;
    } else if (k == "link") {
      if (!v.is_object()) return Fail("Invalid value at 'link': expected an object");
      Link l;
      for (auto& [lk, lv] : v.items()) {
        // These two can come as objects and are then kept whole as JSON text. The continue skips
        // the string test below, which would reject them.
        if ((lk == "heading" || lk == "bookmark") && lv.is_object()) {
          (lk == "heading" ? l.heading : l.bookmark) = lv.dump();
          continue;
        }
        // Tested before the name is looked at, so a number under an unknown name fails even when
        // strict is off.
        if (!lv.is_string()) return Fail("Invalid value at 'link." + lk + "'");
        if (lk == "url") l.url = lv.get<std::string>();
        else if (lk == "headingId") l.heading_id = lv.get<std::string>();
        else if (lk == "bookmarkId") l.bookmark_id = lv.get<std::string>();
        else if (lk == "tabId") l.tab_id = lv.get<std::string>();
        else if (strict) return Fail("Unknown name \"" + lk + "\" at 'link'");
      }
      s.link = l;
    } else if (strict) {
      return Fail("Unknown name \"" + k + "\" at 'textStyle'");
    }
    if (!ok) return Fail(ok.error());
  }
  return s;
}

// An optional indent or space of 0 differs from an unset one: the first is written, the second
// left out. Line spacing is a plain number, so there 0 itself stands for unset.
Json RenderParagraphStyle(const ParagraphStyle& s) {
  Json j = Json::object();
  j["namedStyleType"] = s.named_style;
  j["direction"] = s.direction;
  // Every named style aligns to the start: the service leaves out a value
  // equal to the one the paragraph inherits.
  if (!s.alignment.empty() && s.alignment != "START") j["alignment"] = s.alignment;
  if (!s.heading_id.empty()) j["headingId"] = s.heading_id;
  if (s.indent_start) j["indentStart"] = Dimension(*s.indent_start);
  if (s.indent_first_line) j["indentFirstLine"] = Dimension(*s.indent_first_line);
  if (s.indent_end) j["indentEnd"] = Dimension(*s.indent_end);
  if (s.space_above) j["spaceAbove"] = Dimension(*s.space_above);
  if (s.space_below) j["spaceBelow"] = Dimension(*s.space_below);
  if (s.line_spacing != 0) j["lineSpacing"] = Number(s.line_spacing);
  for (auto [name, side] : kBorders) {
    if (s.*side) j[name] = RenderBorder(*(s.*side));
  }
  return j;
}

// Handles strict much as ParseTextStyle does and passes it on to the borders. headingId is read
// only when strict is off; otherwise it falls through to the unknown-name error, so a request
// cannot set a heading's ID.
Result<ParagraphStyle> ParseParagraphStyle(const Json& j, bool strict) {
  if (auto ok = CheckObject(j, "paragraphStyle"); !ok) return Fail(ok.error());
  ParagraphStyle s;
  for (auto& [k, v] : j.items()) {
    if (k == "namedStyleType") {
      if (!v.is_string() || !kNamedStyles.contains(v.get<std::string>())) {
        return Fail("Invalid value at 'namedStyleType', " + (v.is_string() ? Quote(v.get<std::string>()) : v.dump()));
      }
      s.named_style = v.get<std::string>();
    } else if (k == "direction") {
      auto e = Enum(v, k, {"LEFT_TO_RIGHT", "RIGHT_TO_LEFT"});
      if (!e) return Fail(e.error());
      s.direction = *e;
    } else if (k == "alignment") {
      auto e = Enum(v, k, {"START", "CENTER", "END", "JUSTIFIED"});
      if (!e) return Fail(e.error());
      s.alignment = *e;
    } else if (k == "indentStart" || k == "indentFirstLine" || k == "indentEnd" || k == "spaceAbove" ||
               k == "spaceBelow") {
      auto d = ParseDimension(v);
      if (!d) return Fail("Invalid value at '" + k + "': " + d.error().message());
      // Picks the target once so that the five dimensions share a single parse and error path. The
      // final choice stands for spaceBelow, so a name added to the condition above needs its own
      // case here.
      std::optional<double>& field = k == "indentStart"       ? s.indent_start
                                     : k == "indentFirstLine" ? s.indent_first_line
                                     : k == "indentEnd"       ? s.indent_end
                                     : k == "spaceAbove"      ? s.space_above
                                                              : s.space_below;
      field = *d;
    } else if (auto side = borderNamed(k)) {
      auto b = ParseBorder(v, k, strict);
      if (!b) return Fail(b.error());
      s.*side = *b;
    } else if (k == "headingId" && !strict && v.is_string()) {
      s.heading_id = v.get<std::string>();
    } else if (k == "lineSpacing") {
      if (!v.is_number()) return Fail("Invalid value at 'lineSpacing': expected a number");
      s.line_spacing = v.get<double>();
    } else if (strict) {
      return Fail("Unknown name \"" + k + "\" at 'paragraphStyle'");
    }
  }
  return s;
}

Result<std::vector<std::string>> ParseTextFields(const Json& fields) {
  return ParseFields(fields, kTextFields, std::size(kTextFields));
}

Result<std::vector<std::string>> ParseParagraphFields(const Json& fields) {
  return ParseFields(fields, kParagraphFields, std::size(kParagraphFields));
}

// Copies by name, set or not: a field the mask names but the request left out returns to its
// default. With fields bold and italic and a request of {"bold": true}, bold turns on, italic
// turns off and the font size stays. Fonts and links are replaced whole, not merged.
void ApplyTextFields(TextStyle& to, const TextStyle& from, const std::vector<std::string>& fields) {
  for (const std::string& f : fields) {
    if (f == "bold") to.bold = from.bold;
    else if (f == "italic") to.italic = from.italic;
    else if (f == "underline") to.underline = from.underline;
    else if (f == "strikethrough") to.strikethrough = from.strikethrough;
    else if (f == "smallCaps") to.small_caps = from.small_caps;
    else if (f == "baselineOffset") to.baseline_offset = from.baseline_offset;
    else if (f == "weightedFontFamily") to.font = from.font;
    else if (f == "fontSize") to.font_size = from.font_size;
    else if (f == "backgroundColor") to.background = from.background;
    else if (f == "foregroundColor") to.foreground = from.foreground;
    else if (f == "link") to.link = from.link;
  }
}

// An unset optional in from clears the one in to. heading_id has no branch here, so a paragraph
// keeps its heading ID through an update.
void ApplyParagraphFields(ParagraphStyle& to, const ParagraphStyle& from, const std::vector<std::string>& fields) {
  for (const std::string& f : fields) {
    if (f == "namedStyleType") to.named_style = from.named_style;
    else if (f == "alignment") to.alignment = from.alignment;
    else if (f == "direction") to.direction = from.direction;
    else if (f == "indentStart") to.indent_start = from.indent_start;
    else if (f == "indentFirstLine") to.indent_first_line = from.indent_first_line;
    else if (f == "indentEnd") to.indent_end = from.indent_end;
    else if (f == "spaceAbove") to.space_above = from.space_above;
    else if (f == "spaceBelow") to.space_below = from.space_below;
    else if (f == "lineSpacing") to.line_spacing = from.line_spacing;
    else if (auto side = borderNamed(f)) to.*side = from.*side;
  }
}

Result<int64_t> IndexField(const Json& obj, const char* key) {
  // A missing index means 0, as does an obj that is no object; a null or fractional value is an
  // error.
  if (!obj.is_object() || !obj.contains(key)) return int64_t{0};
  const Json& v = obj[key];
  if (v.is_number_integer()) return v.get<int64_t>();
  // The API's JSON mapping also accepts integers written as strings.
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    int64_t n = 0;
    // from_chars stops at the first character that does not fit, so the end must be checked: "12"
    // gives 12, "12a" stops early and fails, and a number too large for int64_t fails through ec.
    // A leading space or plus sign is refused too.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec == std::errc() && end == s.data() + s.size() && !s.empty()) return n;
  }
  return Fail(std::string("Invalid value at '") + key + "', " + v.dump());
}

}  // namespace skrib::emulator
