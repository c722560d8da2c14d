#include "syncengine/preserve_form.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "blocks/blocks.h"
#include "blocks/lcs.h"
#include "mdconv/mdconv.h"
#include "syncengine/local_files.h"

namespace skrib::syncengine {

namespace {

// The bytes of the file between two blocks, before the first or after the
// last. A gap between blocks starts with the line end of the block before
// it. Its core runs from its first non-blank line to the end of its last
// one (before that line's end): lines that belong to no block.
struct Gap {
  size_t begin = 0;
  size_t end = 0;
  bool hasCore = false;
  size_t coreBegin = 0;
  size_t coreEnd = 0;
};

Gap gapAt(std::string_view text, size_t begin, size_t end) {
  Gap gap{begin, end};
  for (size_t start = begin; start < end;) {
    const size_t nl = text.find('\n', start);
    const bool endsLine = nl != std::string_view::npos && nl < end;
    const size_t stop = endsLine ? nl : end;
    if (!IsBlank(text.substr(start, stop - start))) {
      if (!gap.hasCore) gap.coreBegin = start;
      gap.hasCore = true;
      size_t last = stop;
      while (endsLine && last > start && text[last - 1] == '\r') --last;
      gap.coreEnd = last;
    }
    start = stop + 1;
  }
  return gap;
}

// A separator that holds a whole blank line keeps any two blocks apart.
bool holdsBlankLine(std::string_view piece) { return std::count(piece.begin(), piece.end(), '\n') >= 2; }

// The file's own line end: CR LF when most of its lines end so.
std::string lineEnd(std::string_view text) {
  const auto lf = std::count(text.begin(), text.end(), '\n');
  size_t crlf = 0;
  for (size_t p = text.find("\r\n"); p != std::string_view::npos; p = text.find("\r\n", p + 2)) ++crlf;
  return 2 * static_cast<long>(crlf) > lf ? "\r\n" : "\n";
}

std::string withLineEnd(std::string_view text, std::string_view eol) {
  if (eol == "\n") return std::string(text);
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += eol;
    } else {
      out += c;
    }
  }
  return out;
}

// Lines with their line ends as plain line feeds.
std::string withoutCarriageReturns(std::string_view text) {
  std::string out;
  for (size_t start = 0;;) {
    size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (nl != std::string_view::npos) {
      while (line.ends_with('\r')) line.remove_suffix(1);
    }
    out += line;
    if (nl == std::string_view::npos) return out;
    out += '\n';
    start = nl + 1;
  }
}

// Where the writer stands: after (or before) a block of the file kept as
// it was, a block written anew, a gap's core, or the start or end of the
// file.
enum class At { Start, Kept, New, Core, End };
struct Place {
  At at = At::Start;
  size_t index = 0;  // the block for Kept, the gap for Core
};

class FormWriter {
 public:
  // keepBytes: kept blocks and separators as the file had them; otherwise
  // every block canonical and only the gaps' cores kept.
  // titles: the file's link titles, given back to the links of blocks
  // written anew (mdconv::WithLinkTitles).
  FormWriter(std::string_view original, const std::vector<mdconv::SourceBlock>& source, bool keepBytes,
             const std::vector<mdconv::LinkTitle>& titles)
      : text_(original),
        source_(source),
        keepBytes_(keepBytes),
        eol_(keepBytes ? lineEnd(original) : "\n"),
        titles_(titles) {
    const size_t n = source.size();
    if (n == 0) {
      gaps_.push_back(gapAt(text_, 0, text_.size()));
    } else {
      gaps_.push_back(gapAt(text_, 0, source.front().begin));
      for (size_t k = 1; k < n; ++k) gaps_.push_back(gapAt(text_, source[k - 1].end, source[k].begin));
      gaps_.push_back(gapAt(text_, source.back().end, text_.size()));
    }
    separator_ = commonSeparator();
  }

  // Whether the file holds bytes that only it keeps: lines between blocks,
  // or images ending a heading.
  bool holdsLocalBytes() const {
    return std::any_of(gaps_.begin(), gaps_.end(), [](const Gap& g) { return g.hasCore; }) ||
           std::any_of(source_.begin(), source_.end(), [](const mdconv::SourceBlock& b) { return b.localBegin < b.end; });
  }

  // The merged blocks' texts, each block either matched to a block of the
  // file or new.
  std::string write(std::span<const std::string_view> merged, const std::vector<int>& sourceOf) {
    out_.clear();
    // Room for the whole result at once: growing a text of megabytes by
    // doubling holds the old copy and the new at the same moment. Pages
    // never written are never taken.
    size_t room = text_.size() + 2 * merged.size();
    for (std::string_view block : merged) room += block.size();
    out_.reserve(room);
    last_ = {};
    pending_ = {0};
    placeLocalEnds(merged, sourceOf);
    size_t k = 0;
    for (size_t i = 0; i < merged.size(); ++i) {
      if (sourceOf[i] < 0) {
        std::string text = keepBytes_ ? withLineEnd(titled(merged[i]), eol_) : titled(merged[i]);
        if (auto from = endTakenBy_.find(i); from != endTakenBy_.end()) text += localEnd(source_[from->second]);
        emit({At::New, i}, text);
        continue;
      }
      const auto kept = static_cast<size_t>(sourceOf[i]);
      for (; k < kept; ++k) pending_.push_back(k + 1);  // dropped blocks leave their gaps behind
      const mdconv::SourceBlock& block = source_[kept];
      emit({At::Kept, kept}, keepBytes_ ? std::string(text_.substr(block.begin, block.end - block.begin))
                                        : titled(block.canonical) + std::string(localEnd(block)));
      pending_ = {kept + 1};
      k = kept + 1;
    }
    for (; k < source_.size(); ++k) pending_.push_back(k + 1);
    flushCores();
    out_ += separator(last_, {At::End});
    return std::move(out_);
  }

 private:
  std::string_view piece(size_t begin, size_t end) const { return text_.substr(begin, end - begin); }
  std::string_view whole(const Gap& g) const { return piece(g.begin, g.end); }
  std::string_view head(const Gap& g) const { return piece(g.begin, g.coreBegin); }
  std::string_view tail(const Gap& g) const { return piece(g.coreEnd, g.end); }

  // The separator the file uses most between its blocks, one blank line
  // when it has none.
  std::string commonSeparator() const {
    std::map<std::string_view, int> seen;
    std::string_view best;
    int bestCount = 0;
    for (size_t g = 1; g + 1 < gaps_.size(); ++g) {
      std::string_view sep = whole(gaps_[g]);
      if (gaps_[g].hasCore || !holdsBlankLine(sep)) continue;
      // Of separators used as often, the plainest.
      if (int count = ++seen[sep]; count > bestCount || (count == bestCount && sep.size() < best.size())) {
        best = sep;
        bestCount = count;
      }
    }
    return bestCount > 0 ? std::string(best) : eol_ + eol_;
  }

  // The file's bytes that followed `from` in the file, and those that came
  // before `to`: a gap, or its part before or after its core.
  std::optional<size_t> gapAfter(Place from) const {
    switch (from.at) {
      case At::Start: return 0;
      case At::Kept: return from.index + 1;
      case At::Core: return from.index;
      default: return std::nullopt;
    }
  }
  std::optional<size_t> gapBefore(Place to) const {
    switch (to.at) {
      case At::Kept: return to.index;
      case At::Core: return to.index;
      case At::End: return gaps_.size() - 1;
      default: return std::nullopt;
    }
  }
  std::string_view afterPiece(Place from, size_t g) const {
    if (from.at == At::Core) return tail(gaps_[g]);
    return gaps_[g].hasCore ? head(gaps_[g]) : whole(gaps_[g]);
  }
  std::string_view beforePiece(Place to, size_t g) const {
    if (to.at == At::Core) return head(gaps_[g]);
    return gaps_[g].hasCore ? tail(gaps_[g]) : whole(gaps_[g]);
  }

  std::string separator(Place from, Place to) const {
    if (!keepBytes_) {
      if (from.at == At::Start) return "";
      return to.at == At::End ? "\n" : "\n\n";
    }
    // A file that had no block and no line of its own starts afresh.
    if (from.at == At::Start) {
      return to.at == At::End || (source_.empty() && !gaps_[0].hasCore) ? "" : std::string(afterPiece(from, 0));
    }
    const auto after = gapAfter(from);
    const auto before = gapBefore(to);
    // Neighbours in the file keep what stood between them.
    if (after && before && *after == *before) return std::string(afterPiece(from, *after));
    if (to.at == At::End) {
      // A file that had no block ends as a written text does.
      return source_.empty() ? eol_ : std::string(beforePiece(to, *before));
    }
    // What followed the last block is how the file ends, kept for its end.
    const bool fileEnd = after && !source_.empty() && *after + 1 == gaps_.size();
    if (after && !fileEnd && holdsBlankLine(afterPiece(from, *after))) return std::string(afterPiece(from, *after));
    if (before && holdsBlankLine(beforePiece(to, *before))) return std::string(beforePiece(to, *before));
    return separator_;
  }

  std::string titled(std::string_view canonical) const {
    return titles_.empty() ? std::string(canonical) : mdconv::WithLinkTitles(canonical, titles_);
  }

  std::string_view localEnd(const mdconv::SourceBlock& block) const { return piece(block.localBegin, block.end); }

  // The images ending a heading the Doc changed go to the heading that took
  // its place (the n-th new heading between the same kept blocks as the
  // n-th changed one); with none there, they stay on a line of their own
  // where the heading stood. Either way they are never dropped.
  void placeLocalEnds(std::span<const std::string_view> merged, const std::vector<int>& sourceOf) {
    endTakenBy_.clear();
    endAlone_.assign(source_.size(), false);
    std::vector<bool> kept(source_.size(), false);
    for (int s : sourceOf) {
      if (s >= 0) kept[static_cast<size_t>(s)] = true;
    }
    size_t k = 0;
    std::vector<size_t> newHeadings;
    auto settle = [&](size_t until) {
      size_t taken = 0;
      for (; k < until; ++k) {
        if (kept[k] || source_[k].localBegin >= source_[k].end) continue;
        if (taken < newHeadings.size()) {
          endTakenBy_[newHeadings[taken++]] = k;
        } else {
          endAlone_[k] = true;
        }
      }
      newHeadings.clear();
    };
    for (size_t i = 0; i < merged.size(); ++i) {
      if (sourceOf[i] >= 0) {
        settle(static_cast<size_t>(sourceOf[i]));
        k = static_cast<size_t>(sourceOf[i]) + 1;
      } else if (isHeading(merged[i])) {
        newHeadings.push_back(i);
      }
    }
    settle(source_.size());
  }

  static bool isHeading(std::string_view canonical) {
    const size_t hashes = canonical.find_first_not_of('#');
    return hashes >= 1 && hashes <= 6 && hashes < canonical.size() && canonical[hashes] == ' ';
  }

  // Lines that belong to no block stay where they stood: before whatever
  // comes next in their place.
  void flushCores() {
    for (size_t g : pending_) {
      if (g > 0 && endAlone_[g - 1]) {
        // A dropped heading's images, on their own line in its place.
        Place alone{At::New, 0};
        out_ += separator(last_, alone);
        out_ += TrimSpace(localEnd(source_[g - 1]));
        last_ = alone;
      }
      if (!gaps_[g].hasCore) continue;
      Place core{At::Core, g};
      out_ += separator(last_, core);
      std::string_view lines = piece(gaps_[g].coreBegin, gaps_[g].coreEnd);
      out_ += keepBytes_ ? std::string(lines) : withoutCarriageReturns(lines);
      last_ = core;
    }
    pending_.clear();
  }

  void emit(Place block, const std::string& text) {
    flushCores();
    out_ += separator(last_, block);
    out_ += text;
    last_ = block;
  }

  std::string_view text_;
  const std::vector<mdconv::SourceBlock>& source_;
  bool keepBytes_;
  std::string eol_;
  std::vector<Gap> gaps_;
  std::string separator_;
  const std::vector<mdconv::LinkTitle>& titles_;

  std::string out_;
  Place last_;
  std::vector<size_t> pending_;  // gaps passed since the last thing written
  std::map<size_t, size_t> endTakenBy_;  // new heading -> the dropped block whose images it takes
  std::vector<bool> endAlone_;           // dropped blocks whose images stand alone
};

bool readsAs(const std::string& text, std::string_view canonical) {
  auto read = mdconv::Canonicalize(text);
  return read && *read == canonical;
}

}  // namespace

Result<std::string> keepForm(std::string_view original, std::string_view canonical) {
  auto source = mdconv::CanonicalBlocks(original);
  // A file the dialect refuses has no blocks to keep; it is in the backup
  // whenever its content is overridden.
  if (!source) return std::string(canonical);

  // Blocks are matched by name alone; the texts stay where they are, in
  // `source` and in `canonical`, rather than being held once more.
  std::vector<blocks::Block> before;
  before.reserve(source->size());
  for (const auto& block : *source) before.push_back({blocks::hashID(block.canonical), {}});
  std::vector<blocks::Place> places;
  const std::vector<blocks::Block> named = blocks::SplitNames(canonical, places);
  const std::vector<std::string_view> merged = blocks::PlacedTexts(canonical, places);
  std::vector<int> sourceOf(merged.size(), -1);
  const std::vector<int> anchors = blocks::Anchors(before, named);
  for (size_t k = 0; k < anchors.size(); ++k) {
    if (anchors[k] >= 0) sourceOf[static_cast<size_t>(anchors[k])] = static_cast<int>(k);
  }

  // A title given back where it would read as content (inside code) fails
  // the check, and the file is then written without titles in new blocks.
  const std::vector<mdconv::LinkTitle> titles = mdconv::LinkTitles(original);
  const std::vector<mdconv::LinkTitle> none;
  bool holdsLocalBytes = false;
  for (const auto* given : {&titles, &none}) {
    FormWriter asWritten(original, *source, true, *given);
    if (std::string text = asWritten.write(merged, sourceOf); readsAs(text, canonical)) return text;
    // Some kept block reads differently beside its new neighbours: every
    // block canonical, the lines outside them still where they were.
    FormWriter plain(original, *source, false, *given);
    if (std::string text = plain.write(merged, sourceOf); readsAs(text, canonical)) return text;
    holdsLocalBytes = plain.holdsLocalBytes();
    if (given->empty()) break;
  }
  if (!holdsLocalBytes) return std::string(canonical);
  return Fail("the local file was not written: lines of it that stay out of the Doc would read as content");
}

size_t droppedLinkTitles(std::string_view original, std::string_view written) {
  const std::vector<mdconv::LinkTitle> before = mdconv::LinkTitles(original);
  if (before.empty()) return 0;
  std::set<std::pair<std::string, std::string>> after;
  for (mdconv::LinkTitle& t : mdconv::LinkTitles(written)) after.emplace(std::move(t.link), std::move(t.title));
  std::set<std::pair<std::string, std::string>> dropped;
  for (const mdconv::LinkTitle& t : before) {
    if (!after.contains({t.link, t.title})) dropped.emplace(t.link, t.title);
  }
  return dropped.size();
}

}  // namespace skrib::syncengine
