// The emulator's own model of a Google Doc. Text is held one code point per
// unit, each with its own text style, so that runs can be split and merged
// exactly where styles change without any bookkeeping: runs exist only when
// the document is rendered as Docs JSON (doc_json.h).
//
// Positions follow the Docs API: UTF-16 code units, the body opening with a
// section break of length 1, every paragraph ending in its own "\n", a
// table taking one position for its start, one per row start, one per cell
// start and one for its end.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace skrib::emulator {

struct RgbColor {
  double red = 0, green = 0, blue = 0;
  bool operator==(const RgbColor&) const = default;
};

// An OptionalColor: present without a color means transparent.
struct ColorValue {
  std::optional<RgbColor> rgb;
  bool operator==(const ColorValue&) const = default;
};

struct WeightedFontFamily {
  std::string family;
  int weight = 400;
  bool operator==(const WeightedFontFamily&) const = default;
};

struct Link {
  std::string url, heading_id, bookmark_id, tab_id;
  // The newer forms {"id", "tabId"} of a heading or bookmark link, as JSON
  // text, kept as given.
  std::string heading, bookmark;
  bool operator==(const Link&) const = default;
};

struct TextStyle {
  bool bold = false, italic = false, underline = false, strikethrough = false, small_caps = false;
  std::string baseline_offset;  // "" when unspecified
  std::optional<WeightedFontFamily> font;
  std::optional<double> font_size;  // PT
  std::optional<ColorValue> background, foreground;
  std::optional<Link> link;
  bool operator==(const TextStyle&) const = default;
};

// A paragraph border, set and kept whole as the service does.
struct ParagraphBorder {
  ColorValue color;
  double width = 0, padding = 0;  // PT
  std::string dash_style = "SOLID";
  bool operator==(const ParagraphBorder&) const = default;
};

struct ParagraphStyle {
  std::string named_style = "NORMAL_TEXT";
  std::string direction = "LEFT_TO_RIGHT";
  std::string alignment;  // "" when unspecified
  std::string heading_id;  // the service's ID of a heading; only read from documents, never set by requests
  // PT; present with 0 renders as {"unit": "PT"}, absent renders nothing.
  std::optional<double> indent_start, indent_first_line, indent_end, space_above, space_below;
  double line_spacing = 0;
  // Like every paragraph setting, copied to the paragraph a newline splits
  // off, and kept or lost in a merge as the merge mode says.
  std::optional<ParagraphBorder> border_bottom;
  // The other sides, and the border drawn between bordered paragraphs.
  std::optional<ParagraphBorder> border_top, border_left, border_right, border_between;
  bool operator==(const ParagraphStyle&) const = default;
};

struct Bullet {
  std::string list_id;
  int64_t nesting_level = 0;
  bool operator==(const Bullet&) const = default;
};

enum class UnitKind : uint8_t {
  kText,
  kHorizontalRule,
  kInlineObject,
  kPageBreak,
  kColumnBreak,
  kPerson,
  kRichLink,
  kDateElement,
  kFootnoteReference,
  kEquation,
  kAutoText,
  // An element of a kind the emulator does not model (a dropdown, anything
  // newer): kept whole as given, under its own key and width.
  kOpaque,
};

// The suggestions pending on a unit. Runs split where they differ, as they
// do where the text style does.
struct UnitSuggestions {
  std::vector<std::string> insertion_ids, deletion_ids;
  std::string style_changes;  // "suggestedTextStyleChanges" as JSON text, "" when none
  bool operator==(const UnitSuggestions&) const = default;
};

// What few units carry beyond their character and text style.
struct UnitExtra {
  std::string object_id;  // the inline object of kInlineObject
  // The element's own fields beyond its text style and suggestions (a
  // chip's properties, a footnote's ID), as a JSON object's text: kept as
  // given and written back unchanged.
  std::string properties;
  UnitSuggestions suggestions;
  // The IDs of the named ranges that cover this unit (named_ranges.h).
  std::vector<std::string> named_ranges;
  // An element that is no text: the positions it takes, as the Doc it was
  // loaded from gave them (an equation takes several), and for kOpaque the
  // key it stands under.
  int64_t span = 1;
  std::string key;
  bool operator==(const UnitExtra&) const = default;
};

size_t HashOf(const TextStyle& s);
size_t HashOf(const UnitExtra& e);

// A value shared by every holder of an equal one, never changed in place.
// A Doc has few distinct text styles, so a unit holds a pointer to its own:
// units stay small and cheap to copy, and two styles are equal exactly when
// their pointers are. Values live for the whole process.
template <class T>
class Shared {
 public:
  Shared() : p_(Empty()) {}
  Shared(const T& value) : p_(Intern(value)) {}  // NOLINT: a value converts implicitly

  const T& operator*() const { return *p_; }
  const T* operator->() const { return p_; }
  operator const T&() const { return *p_; }  // NOLINT
  bool operator==(const Shared& o) const { return p_ == o.p_; }

 private:
  static const T* Empty() {
    static const T* empty = Intern(T{});
    return empty;
  }
  static const T* Intern(const T& value);
  const T* p_;
};

extern template class Shared<TextStyle>;
extern template class Shared<UnitExtra>;

// One position-carrying piece of a paragraph: a code point, or an element
// that is not text (a rule, an image, a break, a chip, a footnote
// reference, an equation, auto text, one of an unknown kind) and takes the
// positions it was given, one unless the loaded Doc said more.
struct Unit {
  UnitKind kind = UnitKind::kText;
  char32_t ch = 0;
  Shared<TextStyle> style;
  Shared<UnitExtra> extra;

  static Unit Char(char32_t c, Shared<TextStyle> style) {
    Unit u;
    u.ch = c;
    u.style = style;
    return u;
  }
  static Unit Object(UnitKind kind, Shared<TextStyle> style, std::string object_id = "") {
    Unit u;
    u.kind = kind;
    u.style = style;
    if (!object_id.empty()) u.EditExtra([&](UnitExtra& e) { e.object_id = std::move(object_id); });
    return u;
  }

  int64_t width() const {
    if (kind != UnitKind::kText) return extra->span;
    return ch > 0xFFFF ? 2 : 1;
  }
  bool IsNewline() const { return kind == UnitKind::kText && ch == U'\n'; }
  const std::string& object_id() const { return extra->object_id; }
  const std::string& properties() const { return extra->properties; }
  const UnitSuggestions& suggestions() const { return extra->suggestions; }
  const std::vector<std::string>& named_ranges() const { return extra->named_ranges; }
  // Replaces the extra data with `edit` applied to a copy of it.
  template <class F>
  void EditExtra(F&& edit) {
    UnitExtra e = *extra;
    edit(e);
    extra = e;
  }
};

// A paragraph's units, shared between copies of a document until one of
// them changes it: a batch works on a copy of the Doc, and must not pay for
// copying the megabytes it leaves alone. Reading through a const list never
// copies; the first change through a shared one copies its units.
class UnitList {
 public:
  using iterator = std::vector<Unit>::iterator;
  using const_iterator = std::vector<Unit>::const_iterator;

  UnitList() = default;
  UnitList(std::vector<Unit> units) : v_(std::make_shared<std::vector<Unit>>(std::move(units))) {}  // NOLINT
  UnitList& operator=(std::vector<Unit> units) {
    v_ = std::make_shared<std::vector<Unit>>(std::move(units));
    return *this;
  }

  operator const std::vector<Unit>&() const { return Read(); }  // NOLINT
  size_t size() const { return Read().size(); }
  bool empty() const { return Read().empty(); }
  const Unit& operator[](size_t i) const { return Read()[i]; }
  const Unit& back() const { return Read().back(); }
  const_iterator begin() const { return Read().begin(); }
  const_iterator end() const { return Read().end(); }

  Unit& operator[](size_t i) { return Own()[i]; }
  Unit& back() { return Own().back(); }
  iterator begin() { return Own().begin(); }
  iterator end() { return Own().end(); }
  void push_back(Unit u) { Own().push_back(std::move(u)); }
  iterator insert(iterator at, Unit u) { return Own().insert(at, std::move(u)); }
  template <class It>
  iterator insert(iterator at, It first, It last) {
    return Own().insert(at, first, last);
  }
  iterator erase(iterator first, iterator last) { return Own().erase(first, last); }
  template <class It>
  void assign(It first, It last) {
    Own().assign(first, last);
  }

 private:
  const std::vector<Unit>& Read() const {
    static const std::vector<Unit> kEmpty;
    return v_ ? *v_ : kEmpty;
  }
  std::vector<Unit>& Own() {
    if (!v_) {
      v_ = std::make_shared<std::vector<Unit>>();
    } else if (v_.use_count() > 1) {
      v_ = std::make_shared<std::vector<Unit>>(*v_);
    }
    return *v_;
  }
  std::shared_ptr<std::vector<Unit>> v_;
};

// Invariant: `units` ends with the paragraph's newline and holds no other.
struct Paragraph {
  UnitList units;
  ParagraphStyle style;
  std::optional<Bullet> bullet;
  // Keys the emulator keeps without modelling them ("positionedObjectIds"
  // and the paragraph's suggested changes), as a JSON object's text: written
  // back as given.
  std::string kept;

  int64_t Length() const;
};

struct Element;
using Content = std::vector<Element>;

struct SectionBreak {};

struct TableCell {
  Content content;
  // A merged cell spans more than one; the cells it covers are still held.
  // Read from documents only: no request the emulator models merges cells.
  int64_t row_span = 1, column_span = 1;
};

struct Table {
  std::vector<std::vector<TableCell>> rows;
  int64_t header_rows = 0;  // pinned by pinTableHeaderRows
};

struct TableOfContents {
  Content content;
};

struct Element {
  std::variant<SectionBreak, Paragraph, Table, TableOfContents> value;

  Paragraph* paragraph() { return std::get_if<Paragraph>(&value); }
  const Paragraph* paragraph() const { return std::get_if<Paragraph>(&value); }
  Table* table() { return std::get_if<Table>(&value); }
  const Table* table() const { return std::get_if<Table>(&value); }
  bool IsParagraph() const { return paragraph() != nullptr; }
  int64_t Length() const;
};

int64_t ContentLength(const Content& content);

struct NestingLevel {
  std::string glyph_type;    // ordered levels
  std::string glyph_symbol;  // bulleted levels
  std::string glyph_format;
  int64_t start_number = 1;
  double indent_start = 0, indent_first_line = 0;
  bool operator==(const NestingLevel&) const = default;
};

struct ListDef {
  // The preset that made the list, "" when unknown; only lists made with the
  // same preset are joined by createParagraphBullets.
  std::string preset;
  std::vector<NestingLevel> levels;
  // The list's suggested changes, as a JSON object's text (see Paragraph).
  std::string kept;
};

struct InlineObject {
  std::string content_uri;
  double width = 0, height = 0;  // PT
};

// Behaviours the Docs API leaves open.
enum class InsertStyleMode { kBefore, kAfter };
enum class MergeStyleMode { kFirst, kSecond };

struct Modes {
  InsertStyleMode insert_style = InsertStyleMode::kBefore;
  MergeStyleMode merge_style = MergeStyleMode::kFirst;
  bool operator==(const Modes&) const = default;
};

std::string ModeName(InsertStyleMode m);
std::string ModeName(MergeStyleMode m);
std::optional<InsertStyleMode> ParseInsertStyleMode(std::string_view s);
std::optional<MergeStyleMode> ParseMergeStyleMode(std::string_view s);

// A tab after the first. Only the first tab is edited; the others are kept
// as given and rendered with their own positions.
struct Tab {
  std::string id, title;
  Content body;
  std::map<std::string, ListDef> lists;
  std::map<std::string, InlineObject> inline_objects;
  std::string kept;  // see Document::kept
};

// What the signed-in user may do with a Doc. Only a writer may change it.
enum class Access { kWriter, kCommenter, kReader };
std::string AccessName(Access a);
std::optional<Access> ParseAccess(std::string_view s);

struct PositionIndex;  // positions.h

// Where the paragraphs of a document sit, remembered while one batch of
// requests applies to it (positions.h). Not part of the document's value:
// a copy or a move starts without it, as the positions it held point into
// the document it came from.
class PositionCache {
 public:
  PositionCache();
  PositionCache(const PositionCache&) : PositionCache() {}
  PositionCache& operator=(const PositionCache&);
  ~PositionCache();

  std::unique_ptr<PositionIndex> index;
  bool kept = false;  // between calls; otherwise every lookup starts afresh
};

struct Document {
  std::string id;
  std::string title;
  std::string revision;
  Content body;
  std::map<std::string, ListDef> lists;
  std::map<std::string, InlineObject> inline_objects;
  // The first tab's named ranges: ID to name. Their extent is held on the
  // text (Unit::named_ranges).
  std::map<std::string, std::string> named_ranges;
  // The first tab's keys that the emulator keeps without modelling them
  // ("footnotes", "positionedObjects", "headers", "footers"), as a JSON
  // object's text.
  std::string kept;
  std::string tab_id = "t.0", tab_title = "Tab 1";
  std::vector<Tab> more_tabs;
  Access access = Access::kWriter;
  // Per-document overrides of the emulator's modes.
  std::optional<InsertStyleMode> insert_style;
  std::optional<MergeStyleMode> merge_style;
  int64_t created_seq = 0;  // creation order, for "newest Doc"
  // The next `stale_reads` reads report `stale_revision` as the document's
  // revision, with its current content: a read served from a lagging copy.
  std::string stale_revision;
  int64_t stale_reads = 0;
  // Created through the API or chosen in the picker: a file the drive.file
  // scope lets the app see.
  bool app_opened = false;

  PositionCache positions;

  // The body's end: the last element's end index.
  int64_t EndIndex() const { return ContentLength(body); }
};

// A new document as documents.create makes it: a section break and one
// empty NORMAL_TEXT paragraph.
Document NewDocument(std::string id, std::string title, std::string revision);

// A paragraph of plain text units followed by its newline, all in `style`.
Paragraph MakeParagraph(std::u32string_view text, Shared<TextStyle> style = {});

// The text of a paragraph (units that are not text give nothing), as UTF-8.
std::string ParagraphText(const Paragraph& p);
// The plain text of a whole body, tables and contents included, for the
// dashboard.
std::string PlainText(const Content& content);

// Drops list definitions no bullet refers to any more.
void DropUnusedLists(Document& doc);

}  // namespace skrib::emulator
