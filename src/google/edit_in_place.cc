#include "google/edit_in_place.h"

#include <algorithm>
#include <string>

#include "base/text.h"
#include "google/blocks.h"
#include "google/lower.h"
#include "google/text_diff.h"

namespace skrib::google {
namespace {

using nlohmann::json;

// What a paragraph is to the Markdown. Paragraphs can be edited into each
// other in place only within one kind.
enum class Kind { Text, Heading, Quote, Code, Bulleted, Numbered, Blank, Other };

// The formatting the Markdown carries; everything else about a character's
// style is the Doc's own and left alone where the character stays.
struct CharStyle {
  bool bold = false, italic = false, strike = false, mono = false;
  std::string link;
  bool operator==(const CharStyle&) const = default;
};

CharStyle charStyle(const std::optional<TextStyle>& s) {
  CharStyle c;
  if (!s) return c;
  c.bold = s->Bold;
  c.italic = s->Italic;
  c.strike = s->Strikethrough;
  c.mono = s->WeightedFontFamily && s->WeightedFontFamily->FontFamily == kMonospaceFont;
  if (s->Link) c.link = s->Link->URL;
  return c;
}

// An element the Doc keeps as it is: neither text nor a rule. The edits go
// around it and delete it only when the new text leaves it out.
bool isPiece(const ParagraphElement& e) { return !e.TextRun && !e.HorizontalRule; }

// Each piece stands in the diffed text as one character of the private use
// planes, the same on both sides for one element of the Doc (known by where
// it starts), so that the diff keeps it or deletes it but never splits it.
constexpr char32_t kFirstPiece = 0xF0000;
constexpr char32_t kLastPiece = 0x10FFFD;

class PieceCodes {
 public:
  // The code of the Doc's piece at `start`, made on the first call from the
  // Doc's side; nothing when there are more pieces than codes, or when the
  // new side holds a piece the Doc does not.
  std::optional<char32_t> code(int64_t start, bool fromDoc) {
    auto it = codes_.find(start);
    if (it != codes_.end()) return it->second;
    if (!fromDoc || kFirstPiece + codes_.size() > kLastPiece) return std::nullopt;
    return codes_[start] = char32_t(kFirstPiece + codes_.size());
  }

 private:
  std::map<int64_t, char32_t> codes_;
};

bool isPieceCode(char32_t c) { return c >= kFirstPiece; }

Kind kindOf(const Paragraph& p, const std::map<std::string, List>& lists) {
  if (p.SuggestedChanges) return Kind::Other;
  bool onlyNewline = true;
  for (const ParagraphElement& e : p.Elements) {
    if (e.Suggestions.Any() || (!e.TextRun && !isPiece(e))) return Kind::Other;
    onlyNewline = onlyNewline && e.TextRun && (e.TextRun->Content.empty() || e.TextRun->Content == "\n");
  }
  if (isCodeParagraph(p)) return Kind::Code;  // an empty line of code is a line all the same
  if (isBlankParagraph(p)) return Kind::Blank;
  // A paragraph of nothing but its newline that is not blank carries its
  // meaning in its paragraph style alone (a rule's border, say), which this
  // edit does not look at.
  if (onlyNewline) return Kind::Other;
  if (p.Bullet) return isNumberedList(p.Bullet->ListID, lists) ? Kind::Numbered : Kind::Bulleted;
  if (isQuoteParagraph(p)) return Kind::Quote;
  if (hasHeadingStyle(p)) return Kind::Heading;
  return Kind::Text;
}

bool isList(Kind k) { return k == Kind::Bulleted || k == Kind::Numbered; }

// One paragraph's characters, its newline last, each with its formatting
// and width.
struct Para {
  const Paragraph* p = nullptr;
  std::u32string text;
  std::vector<CharStyle> styles;
  std::vector<int64_t> widths;  // UTF-16 code units; a piece's as the Doc gives it
  int64_t length = 0;
};

std::optional<Para> readPara(const Paragraph& p, PieceCodes& pieces, bool fromDoc) {
  Para out{&p, {}, {}, {}, 0};
  auto add = [&out](char32_t c, const CharStyle& style, int64_t width) {
    out.text.push_back(c);
    out.styles.push_back(style);
    out.widths.push_back(width);
    out.length += width;
  };
  for (const ParagraphElement& e : p.Elements) {
    if (isPiece(e)) {
      std::optional<char32_t> code = pieces.code(e.StartIndex, fromDoc);
      if (!code || e.EndIndex <= e.StartIndex) return std::nullopt;
      add(*code, CharStyle{}, e.EndIndex - e.StartIndex);
      continue;
    }
    CharStyle style = charStyle(e.TextRun->TextStyle);
    for (std::string_view s = e.TextRun->Content; !s.empty();) {
      DecodedRune r = DecodeRune(s);
      s.remove_prefix(r.size);
      // Text that looks like a piece's code cannot be told from one.
      if (isPieceCode(r.rune)) return std::nullopt;
      add(r.rune, style, r.rune > 0xFFFF ? 2 : 1);
    }
  }
  return out;
}

// Consecutive paragraphs of one kind; blank paragraphs between blocks ride
// with the run before them (the diff removes or keeps them like any text).
struct Run {
  Kind kind;
  std::vector<Para> paras;
};

std::optional<std::vector<Run>> runsOf(std::span<const StructuralElement> elements, const std::map<std::string, List>& lists,
                                       PieceCodes& pieces, bool fromDoc) {
  std::vector<Run> runs;
  int64_t expect = elements.empty() ? 0 : elements.front().StartIndex;
  for (const StructuralElement& e : elements) {
    if (!e.Paragraph) return std::nullopt;
    Kind kind = kindOf(*e.Paragraph, lists);
    if (kind == Kind::Other || (kind == Kind::Blank && (!fromDoc || runs.empty()))) return std::nullopt;
    std::optional<Para> read = readPara(*e.Paragraph, pieces, fromDoc);
    if (!read) return std::nullopt;
    Para& para = *read;
    if (para.text.empty() || para.text.back() != U'\n') return std::nullopt;
    if (para.text.find(U'\n') != para.text.size() - 1) return std::nullopt;
    if (fromDoc) {
      // Positions come from the Doc: they must add up, or the edit would miss.
      if (e.StartIndex != expect || e.EndIndex - e.StartIndex != para.length) return std::nullopt;
      expect = e.EndIndex;
    }
    if (kind != Kind::Blank && (runs.empty() || runs.back().kind != kind)) runs.push_back(Run{kind, {}});
    runs.back().paras.push_back(std::move(para));
  }
  return runs;
}

// The flat text of a run and, per character, its paragraph and formatting.
struct Flat {
  std::u32string text;
  std::vector<CharStyle> styles;
  std::vector<size_t> para;
  std::vector<int64_t> pos;  // UTF-16 offset of each character, and of the end
};

Flat flatten(const Run& run) {
  Flat f;
  f.pos.push_back(0);
  for (size_t i = 0; i < run.paras.size(); ++i) {
    const Para& p = run.paras[i];
    f.text += p.text;
    f.styles.insert(f.styles.end(), p.styles.begin(), p.styles.end());
    for (int64_t width : p.widths) {
      f.para.push_back(i);
      f.pos.push_back(f.pos.back() + width);
    }
  }
  return f;
}

std::string utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) AppendRune(out, c);
  return out;
}

json styleValues(const CharStyle& s, bool bold, bool italic, bool strike, bool mono, bool link) {
  json j = json::object();
  if (bold && s.bold) j["bold"] = true;
  if (italic && s.italic) j["italic"] = true;
  if (strike && s.strike) j["strikethrough"] = true;
  if (mono && s.mono) j["weightedFontFamily"] = {{"fontFamily", std::string(kMonospaceFont)}};
  if (link && !s.link.empty()) j["link"] = {{"url", s.link}};
  return j;
}

json textStyleRequest(int64_t start, int64_t end, json style, const std::string& fields) {
  return json{{"updateTextStyle", {{"range", rng(start, end)}, {"textStyle", std::move(style)}, {"fields", fields}}}};
}

// The requests of one run, in the order they apply.
class RunEditor {
 public:
  RunEditor(const Run& oldRun, const Run& newRun, int64_t start, const std::string& listId)
      : old_(oldRun), new_(newRun), start_(start), listId_(listId), o_(flatten(oldRun)), n_(flatten(newRun)) {
    // A line of code is monospace newline included, as new lines of code
    // are written: that is what keeps an empty line a line of code.
    if (code()) {
      for (size_t i = 0; i < n_.text.size(); ++i) {
        if (n_.text[i] == U'\n') n_.styles[i].mono = true;
      }
    }
  }

  std::optional<std::vector<json>> build() {
    if (!diffAroundPieces()) return std::nullopt;
    if (!hunks_.empty() && hunks_.back().oldEnd >= o_.text.size()) return std::nullopt;
    if (!paragraphsFit()) return std::nullopt;

    // From the end backwards: each kept stretch and hunk meets the positions
    // of the Doc as read, since nothing before it has changed yet.
    const size_t h = hunks_.size();
    keptStyles(h ? hunks_.back().oldEnd : 0, o_.text.size(), h ? hunks_.back().newEnd : 0);
    for (size_t i = h; i-- > 0;) {
      applyHunk(hunks_[i]);
      size_t from = i ? hunks_[i - 1].oldEnd : 0;
      keptStyles(from, hunks_[i].oldStart, i ? hunks_[i - 1].newEnd : 0);
    }
    paragraphStyles();
    return std::move(out_);
  }

 private:
  bool code() const { return old_.kind == Kind::Code; }

  // A newline's formatting counts only in code, where a monospace newline
  // is what makes an empty line a line of code. A piece's is its own.
  bool counts(char32_t c) const { return (c != U'\n' || code()) && !isPieceCode(c); }

  // The hunks, diffed stretch by stretch between the pieces both texts
  // keep: no hunk reaches over a kept piece, so no request touches one.
  // False when the new text holds its pieces in another order.
  bool diffAroundPieces() {
    size_t o = 0, n = 0;
    auto diffStretch = [&](size_t oldEnd, size_t newEnd, size_t keepTail) {
      const std::u32string_view a = std::u32string_view(o_.text).substr(o, oldEnd - o);
      const std::u32string_view b = std::u32string_view(n_.text).substr(n, newEnd - n);
      for (Hunk h : diffText(a, b, keepTail)) {
        h.oldStart += o, h.oldEnd += o, h.newStart += n, h.newEnd += n;
        hunks_.push_back(h);
      }
    };
    for (size_t k = 0; k < n_.text.size(); ++k) {
      if (!isPieceCode(n_.text[k])) continue;
      const size_t at = o_.text.find(n_.text[k], o);
      if (at == std::u32string::npos) return false;
      diffStretch(at, k, 0);
      o = at + 1;
      n = k + 1;
    }
    diffStretch(o_.text.size(), n_.text.size(), 1);
    return true;
  }

  int64_t at(size_t oldIndex) const { return start_ + o_.pos[oldIndex]; }

  void keptStyles(size_t oldFrom, size_t oldTo, size_t newFrom) {
    size_t k = oldFrom;
    while (k < oldTo) {
      const CharStyle& want = n_.styles[newFrom + (k - oldFrom)];
      const CharStyle& have = o_.styles[k];
      if (!counts(o_.text[k]) || want == have) {
        ++k;
        continue;
      }
      size_t e = k + 1;
      while (e < oldTo && counts(o_.text[e]) && o_.styles[e] == have && n_.styles[newFrom + (e - oldFrom)] == want) ++e;
      bool b = want.bold != have.bold, it = want.italic != have.italic, st = want.strike != have.strike,
           m = want.mono != have.mono, l = want.link != have.link;
      std::vector<std::string> names;
      if (b) names.push_back("bold");
      if (it) names.push_back("italic");
      if (st) names.push_back("strikethrough");
      if (m) names.push_back("weightedFontFamily");
      if (l) names.push_back("link");
      out_.push_back(textStyleRequest(at(k), at(e), styleValues(want, b, it, st, m, l), joinFields(names)));
      k = e;
    }
  }

  void applyHunk(const Hunk& h) {
    const int64_t from = at(h.oldStart), to = at(h.oldEnd);
    if (from < to) out_.push_back(json{{"deleteContentRange", {{"range", rng(from, to)}}}});
    if (h.newStart == h.newEnd) return;
    std::u32string_view text = std::u32string_view(n_.text).substr(h.newStart, h.newEnd - h.newStart);
    out_.push_back(json{{"insertText", {{"location", {{"index", from}}}, {"text", utf8(text)}}}});
    // Inserted text takes its neighbour's style, whichever neighbour the
    // service picks: every field it could inherit is set outright.
    for (size_t k = h.newStart; k < h.newEnd;) {
      size_t e = k + 1;
      while (e < h.newEnd && n_.styles[e] == n_.styles[k]) ++e;
      int64_t s = from + n_.pos[k] - n_.pos[h.newStart], t = from + n_.pos[e] - n_.pos[h.newStart];
      out_.push_back(textStyleRequest(s, t, styleValues(n_.styles[k], true, true, true, true, true), kInheritableTextFields));
      k = e;
    }
  }

  // For each new character, the old characters it stands for or between.
  void mapNewToOld() {
    low_.assign(n_.text.size(), 0);
    high_.assign(n_.text.size(), 0);
    kept_.assign(n_.text.size(), false);
    size_t pa = 0, pb = 0;
    auto kept = [&](size_t toOld) {
      for (; pa < toOld; ++pa, ++pb) {
        low_[pb] = high_[pb] = pa;
        kept_[pb] = true;
      }
    };
    for (const Hunk& h : hunks_) {
      kept(h.oldStart);
      for (size_t j = h.newStart; j < h.newEnd; ++j) {
        low_[j] = h.oldStart;
        high_[j] = h.oldEnd;
      }
      pa = h.oldEnd;
      pb = h.newEnd;
    }
    kept(o_.text.size());
  }

  // Which old paragraphs each new paragraph may take its style and bullet
  // from: a split copies the paragraph it splits, a join keeps one of the
  // two, and the service does not say which. When all candidates already
  // have the wanted style nothing is sent; list levels cannot be set in
  // place, so a candidate on another level or list sends the run back to be
  // replaced whole.
  bool paragraphsFit() {
    mapNewToOld();
    needsStyle_.assign(new_.paras.size(), false);
    wantNamed_.assign(new_.paras.size(), "");
    size_t first = 0;
    for (size_t j = 0; j < new_.paras.size(); ++j) {
      const Paragraph& want = *new_.paras[j].p;
      const size_t last = first + new_.paras[j].text.size() - 1;
      wantNamed_[j] = wantedNamedStyle(first, last, want);
      for (size_t q = o_.para[low_[first]]; q <= o_.para[high_[last]]; ++q) {
        const Paragraph& have = *old_.paras[q].p;
        if (isList(old_.kind)) {
          if (!have.Bullet || have.Bullet->ListID != listId_ ||
              have.Bullet->NestingLevel != (want.Bullet ? want.Bullet->NestingLevel : 0)) {
            return false;
          }
        }
        if (!sameStyle(have, want, wantNamed_[j])) needsStyle_[j] = true;
      }
      first = last + 1;
    }
    return true;
  }

  static std::string namedStyle(const Paragraph& p) {
    std::string n = p.ParagraphStyle ? p.ParagraphStyle->NamedStyleType : "";
    return n.empty() ? std::string("NORMAL_TEXT") : n;
  }

  // The named style new characters [first, last] should end up with. Plain
  // text in the Markdown is any named style the Markdown reads as plain (a
  // title; on a list item, a heading too): a paragraph keeping words of one
  // of the Doc's keeps that paragraph's style, and only a paragraph of new
  // words alone takes the Markdown's.
  std::string wantedNamedStyle(size_t first, size_t last, const Paragraph& want) const {
    const std::string fresh = namedStyle(want);
    if (fresh != "NORMAL_TEXT") return fresh;
    for (size_t k = first; k < last; ++k) {  // its newline, at `last`, is no word
      if (kept_[k]) return namedStyle(*old_.paras[o_.para[low_[k]]].p);
    }
    return fresh;
  }

  bool sameStyle(const Paragraph& have, const Paragraph& want, const std::string& named) const {
    if (namedStyle(have) != named) return false;
    if (isList(old_.kind)) return true;  // a list's indents are the list's own
    auto indented = [](const Paragraph& p) {
      return p.ParagraphStyle && p.ParagraphStyle->IndentStart && p.ParagraphStyle->IndentStart->Magnitude > 0;
    };
    return indented(have) == indented(want);
  }

  void paragraphStyles() {
    int64_t pos = start_;
    std::vector<std::pair<int64_t, int64_t>> spans;
    for (const Para& p : new_.paras) {
      spans.emplace_back(pos, pos + p.length);
      pos += p.length;
    }
    for (size_t j = 0; j < spans.size();) {
      if (!needsStyle_[j]) {
        ++j;
        continue;
      }
      std::optional<ParagraphStyle> style = new_.paras[j].p->ParagraphStyle;
      if (!style) style.emplace();
      style->NamedStyleType = wantNamed_[j];
      size_t e = j + 1;
      while (e < spans.size() && needsStyle_[e] && new_.paras[e].p->ParagraphStyle == new_.paras[j].p->ParagraphStyle &&
             wantNamed_[e] == wantNamed_[j]) {
        ++e;
      }
      if (isList(old_.kind)) {
        json ps = {{"namedStyleType", wantNamed_[j]}};
        out_.push_back(json{{"updateParagraphStyle",
                             {{"range", rng(spans[j].first, spans[e - 1].second)},
                              {"paragraphStyle", ps},
                              {"fields", "namedStyleType"}}}});
      } else {
        out_.push_back(paragraphStyleRequest(spans[j].first, spans[e - 1].second, style));
      }
      j = e;
    }
  }

  const Run& old_;
  const Run& new_;
  int64_t start_;
  std::string listId_;
  Flat o_, n_;
  std::vector<Hunk> hunks_;
  std::vector<size_t> low_, high_;
  std::vector<bool> needsStyle_;
  std::vector<bool> kept_;  // per new character: one the diff keeps from the old text
  std::vector<std::string> wantNamed_;  // per new paragraph
  std::vector<json> out_;
};

}  // namespace

std::optional<std::vector<json>> editInPlace(const Document& doc, std::span<const StructuralElement> current,
                                             std::span<const StructuralElement> fresh) {
  if (current.empty() || fresh.empty()) return std::nullopt;
  PieceCodes pieces;
  auto olds = runsOf(current, doc.Lists, pieces, true);
  auto news = runsOf(fresh, doc.Lists, pieces, false);
  if (!olds || !news || olds->size() != news->size()) return std::nullopt;

  std::vector<int64_t> starts;
  int64_t pos = current.front().StartIndex;
  for (size_t i = 0; i < olds->size(); ++i) {
    if ((*olds)[i].kind != (*news)[i].kind) return std::nullopt;
    starts.push_back(pos);
    for (const Para& p : (*olds)[i].paras) pos += p.length;
  }

  std::vector<json> out;
  for (size_t i = olds->size(); i-- > 0;) {
    const Run& o = (*olds)[i];
    std::string listId;
    if (isList(o.kind)) {
      listId = o.paras.front().p->Bullet->ListID;
      for (const Para& p : o.paras) {
        if (!p.p->Bullet || p.p->Bullet->ListID != listId) return std::nullopt;
      }
    }
    auto requests = RunEditor(o, (*news)[i], starts[i], listId).build();
    if (!requests) return std::nullopt;
    for (json& r : *requests) out.push_back(std::move(r));
  }
  return out;
}

}  // namespace skrib::google
