#include "emulator/doc_model.h"

#include <functional>
#include <mutex>
#include <set>
#include <unordered_set>

#include "base/text.h"

namespace skrib::emulator {

namespace {

void Mix(size_t& h, size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); }

size_t HashString(std::string_view s) { return std::hash<std::string_view>{}(s); }

}  // namespace

// Only fields that commonly differ: equal styles must hash alike, and a
// collision costs one comparison.
size_t HashOf(const TextStyle& s) {
  size_t h = (size_t(s.bold) << 0) | (size_t(s.italic) << 1) | (size_t(s.underline) << 2) |
             (size_t(s.strikethrough) << 3) | (size_t(s.small_caps) << 4);
  Mix(h, HashString(s.baseline_offset));
  if (s.font) Mix(h, HashString(s.font->family));
  if (s.font_size) Mix(h, std::hash<double>{}(*s.font_size));
  if (s.link) Mix(h, HashString(s.link->url));
  Mix(h, size_t(s.background.has_value()) | size_t(s.foreground.has_value()) << 1);
  return h;
}

size_t HashOf(const UnitExtra& e) {
  size_t h = HashString(e.object_id);
  Mix(h, HashString(e.properties));
  for (const std::string& id : e.named_ranges) Mix(h, HashString(id));
  Mix(h, e.suggestions.insertion_ids.size() | e.suggestions.deletion_ids.size() << 8);
  Mix(h, HashString(e.suggestions.style_changes));
  Mix(h, static_cast<size_t>(e.span));
  Mix(h, HashString(e.key));
  return h;
}

template <class T>
const T* Shared<T>::Intern(const T& value) {
  struct Hash {
    size_t operator()(const T& v) const { return HashOf(v); }
  };
  // Requests of different Docs run on different server threads.
  static std::mutex mu;
  static std::unordered_set<T, Hash>* values = new std::unordered_set<T, Hash>();
  std::lock_guard lock(mu);
  return &*values->insert(value).first;
}

template class Shared<TextStyle>;
template class Shared<UnitExtra>;

int64_t Paragraph::Length() const {
  int64_t n = 0;
  for (const Unit& u : units) n += u.width();
  return n;
}

int64_t ContentLength(const Content& content) {
  int64_t n = 0;
  for (const Element& e : content) n += e.Length();
  return n;
}

int64_t Element::Length() const {
  struct Visitor {
    int64_t operator()(const SectionBreak&) const { return 1; }
    int64_t operator()(const Paragraph& p) const { return p.Length(); }
    int64_t operator()(const Table& t) const {
      int64_t n = 2;  // start and end
      for (const auto& row : t.rows) {
        n += 1;
        for (const TableCell& cell : row) n += 1 + ContentLength(cell.content);
      }
      return n;
    }
    int64_t operator()(const TableOfContents& toc) const { return 2 + ContentLength(toc.content); }
  };
  return std::visit(Visitor{}, value);
}

std::string AccessName(Access a) {
  switch (a) {
    case Access::kWriter: return "writer";
    case Access::kCommenter: return "commenter";
    case Access::kReader: return "reader";
  }
  return "";
}

std::optional<Access> ParseAccess(std::string_view s) {
  for (Access a : {Access::kWriter, Access::kCommenter, Access::kReader}) {
    if (AccessName(a) == s) return a;
  }
  return std::nullopt;
}

std::string ModeName(InsertStyleMode m) { return m == InsertStyleMode::kBefore ? "before" : "after"; }
std::string ModeName(MergeStyleMode m) { return m == MergeStyleMode::kFirst ? "first" : "second"; }

std::optional<InsertStyleMode> ParseInsertStyleMode(std::string_view s) {
  if (s == "before") return InsertStyleMode::kBefore;
  if (s == "after") return InsertStyleMode::kAfter;
  return std::nullopt;
}

std::optional<MergeStyleMode> ParseMergeStyleMode(std::string_view s) {
  if (s == "first") return MergeStyleMode::kFirst;
  if (s == "second") return MergeStyleMode::kSecond;
  return std::nullopt;
}

Paragraph MakeParagraph(std::u32string_view text, Shared<TextStyle> style) {
  Paragraph p;
  for (char32_t c : text) p.units.push_back(Unit::Char(c, style));
  p.units.push_back(Unit::Char(U'\n', style));
  return p;
}

Document NewDocument(std::string id, std::string title, std::string revision) {
  Document doc;
  doc.id = std::move(id);
  doc.title = std::move(title);
  doc.revision = std::move(revision);
  doc.body.push_back(Element{SectionBreak{}});
  doc.body.push_back(Element{MakeParagraph(U"")});
  return doc;
}

std::string ParagraphText(const Paragraph& p) {
  std::string out;
  for (const Unit& u : p.units) {
    if (u.kind == UnitKind::kText) AppendRune(out, u.ch);
  }
  return out;
}

std::string PlainText(const Content& content) {
  std::string out;
  for (const Element& e : content) {
    if (const Paragraph* p = e.paragraph()) {
      out += ParagraphText(*p);
    } else if (const Table* t = e.table()) {
      for (const auto& row : t->rows) {
        for (const TableCell& cell : row) out += PlainText(cell.content);
      }
    } else if (const auto* toc = std::get_if<TableOfContents>(&e.value)) {
      out += PlainText(toc->content);
    }
  }
  return out;
}

namespace {

void CollectListIds(const Content& content, std::set<std::string>& ids) {
  for (const Element& e : content) {
    if (const Paragraph* p = e.paragraph()) {
      if (p->bullet) ids.insert(p->bullet->list_id);
    } else if (const Table* t = e.table()) {
      for (const auto& row : t->rows) {
        for (const TableCell& cell : row) CollectListIds(cell.content, ids);
      }
    }
  }
}

}  // namespace

void DropUnusedLists(Document& doc) {
  std::set<std::string> used;
  CollectListIds(doc.body, used);
  std::erase_if(doc.lists, [&](const auto& kv) { return !used.contains(kv.first); });
}

}  // namespace skrib::emulator
