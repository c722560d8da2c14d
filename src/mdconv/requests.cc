#include "mdconv/requests.h"

#include <algorithm>

#include "base/text.h"
#include "blocks/lcs.h"
#include "google/request.h"
#include "mdconv/doc.h"
#include "mdconv/doc_tables.h"
#include "mdconv/kept_pieces.h"
#include "mdconv/mdconv.h"
#include "mdconv/parse.h"
#include "mdconv/render.h"
#include "mdconv/structural.h"

namespace skrib::mdconv {
namespace {

using google::Request;
using google::StructuralElement;

// How a block meets its neighbours in a Doc. Two blocks of one flow that
// touch run together when read back: code and table lines into one monospace
// run, quote lines into one quote, and a new list into a list right before
// it (the service joins new bullets to the list of the paragraph in front).
enum class Flow { Single, List, Monospace, Quote };

struct Side {
  Flow flow = Flow::Single;
  std::string listID;  // a Doc list's real ID; empty for new content
  bool isNew = false;
};

Flow flowOf(const Node& node) {
  switch (node.kind) {
    case NodeKind::List:
      return Flow::List;
    case NodeKind::CodeBlock:
    case NodeKind::Raw:
      return Flow::Monospace;
    case NodeKind::Table:
      // A Docs table stands apart from everything; a table written as
      // monospace lines runs into code next to it. A table read from the Doc
      // is known here by its kind alone, and counts as the latter: a
      // separator too many reads as nothing.
      return docsTableHolds(node) ? Flow::Single : Flow::Monospace;
    case NodeKind::Quote:
      return Flow::Quote;
    default:
      return Flow::Single;
  }
}

bool runTogether(const Side& before, const Side& after) {
  if (before.flow != after.flow) return false;
  switch (before.flow) {
    case Flow::Single:
      return false;
    case Flow::List:
      // Two lists already in the Doc stay apart unless they are one list.
      return after.isNew || before.listID == after.listID;
    default:
      return true;
  }
}

// Characters that the service strips from inserted text: a text holding one
// would read back without it.
std::optional<std::string> undeliverable(char32_t r) {
  if (r <= 0x08 || (r >= 0x0C && r <= 0x1F)) return "control character";
  if (r >= 0xE000 && r <= 0xF8FF) return "private-use character";
  return std::nullopt;
}

int lineOf(std::string_view text, size_t offset) {
  return 1 + int(std::count(text.begin(), text.begin() + offset, '\n'));
}

// What the target holds that no Doc can: characters the service drops.
std::optional<Unsupported> checkDeliverable(std::string_view markdown) {
  for (size_t i = 0; i < markdown.size();) {
    DecodedRune d = DecodeRune(markdown.substr(i));
    // "\r\n" is a line end to the parser, never text.
    bool lineEnd = d.rune == '\r' && markdown.substr(i).starts_with("\r\n");
    if (auto reason = undeliverable(d.rune); reason && !lineEnd) return Unsupported{*reason, loc(lineOf(markdown, i))};
    i += d.size;
  }
  return std::nullopt;
}

// Block k of `split`, standing in `text` at splitPlaces[k], must be the
// rendering of node k, which stands in `text` at rendered[k].
int firstMismatch(const std::vector<blocks::Place>& splitPlaces, std::string_view text,
                  const std::vector<TextPlace>& rendered) {
  auto same = [&](size_t k) {
    const TextPlace& p = rendered[k];
    const blocks::Place& s = splitPlaces[k];
    return p.Offset != TextPlace::kNowhere && text.substr(s.Offset, s.Size) == text.substr(p.Offset, p.Size);
  };
  size_t k = 0;
  while (k < splitPlaces.size() && k < rendered.size() && same(k)) ++k;
  return k == splitPlaces.size() && k == rendered.size() ? -1 : int(k);
}

// Whether `markdown` is already the text its nodes render to (as joinBlocks
// joins them), filling `places` with where each node stands in it. The text
// pushed is mostly in that form, and then no rendered copy of a large text
// need be held beside it.
bool rendersAsItself(std::string_view markdown, const std::vector<Node>& nodes, std::vector<TextPlace>& places) {
  places.clear();
  places.reserve(nodes.size());
  size_t at = 0;
  for (size_t k = 0; k < nodes.size(); ++k) {
    if (k > 0) {
      if (markdown.substr(at, 2) != "\n\n") return false;
      at += 2;
    }
    const std::string block = renderNode(nodes[k]);
    if (markdown.substr(at, block.size()) != block) return false;
    places.push_back(TextPlace{at, block.size()});
    at += block.size();
  }
  // A joined text ends in exactly one line feed unless it is empty; one
  // whose blocks end in line feeds of their own is left to joinBlocks.
  if (at == 0) return markdown.empty();
  return markdown[at - 1] != '\n' && markdown.size() == at + 1 && markdown[at] == '\n';
}

// The line of the file on which the placeholder of `text` that stands
// `nth` among the equal ones of block `k` is, searched from the block's
// first line.
int placeholderLine(std::string_view markdown, size_t firstLine, std::string_view text, size_t nth) {
  size_t at = 0;
  for (size_t line = 0; line < firstLine && at != std::string_view::npos; ++line) {
    at = markdown.find('\n', at);
    if (at != std::string_view::npos) ++at;
  }
  if (at == std::string_view::npos) return int(firstLine) + 1;
  const std::string placeholder = std::string(kPieceOpen) + std::string(text) + std::string(kPieceClose);
  size_t found = markdown.find(placeholder, at);
  for (size_t k = 0; k < nth && found != std::string_view::npos; ++k) found = markdown.find(placeholder, found + 1);
  return found == std::string_view::npos ? int(firstLine) + 1 : lineOf(markdown, found);
}

// The Doc's pieces that the placeholders of edit `e` keep, in their order.
// A block that takes the place of one block keeps only that block's pieces;
// where the edit changes the number of blocks, its placeholders are matched
// to the pieces of all its Doc blocks.
std::expected<std::vector<const google::ParagraphElement*>, Unsupported> keepPieces(
    const Edit& e, const std::vector<Node>& nodes, const std::vector<detail::DocNode>& docNodes,
    std::string_view markdown, const std::vector<size_t>& startLines) {
  std::vector<const google::ParagraphElement*> kept;
  const bool paired = e.ce - e.cs == e.te - e.ts;
  auto docPieces = [&](int from, int to) {
    std::vector<const google::ParagraphElement*> pieces;
    for (int i = from; i < to; ++i) {
      for (const auto* piece : piecesOf(docNodes[i].elements)) pieces.push_back(piece);
    }
    return pieces;
  };
  std::vector<const google::ParagraphElement*> all = paired ? std::vector<const google::ParagraphElement*>() : docPieces(e.cs, e.ce);
  size_t used = 0;  // of `all`: pieces already kept by earlier blocks
  for (int k = e.ts; k < e.te; ++k) {
    const size_t line = startLines[std::min(size_t(k), startLines.size() - 1)];
    if (holdsBracketedText(nodes[k])) return std::unexpected(Unsupported{kStrayPlaceholder, loc(int(line) + 1)});
    const std::vector<std::string> file = placeholdersOf(nodes[k]);
    if (file.empty()) continue;
    std::vector<const google::ParagraphElement*> doc =
        paired ? docPieces(e.cs + (k - e.ts), e.cs + (k - e.ts) + 1)
               : std::vector<const google::ParagraphElement*>(all.begin() + used, all.end());
    KeptPieces match = keepInOrder(doc, file);
    if (match.stray) {
      const std::string& text = file[*match.stray];
      const size_t nth = std::count(file.begin(), file.begin() + *match.stray, text);
      return std::unexpected(Unsupported{kStrayPlaceholder, loc(placeholderLine(markdown, line, text, nth))});
    }
    if (!paired) used = size_t(std::find(all.begin(), all.end(), match.kept.back()) - all.begin()) + 1;
    kept.insert(kept.end(), match.kept.begin(), match.kept.end());
  }
  return kept;
}

}  // namespace

std::vector<Match> lcs(const std::vector<blocks::Block>& current, const std::vector<blocks::Block>& target) {
  const int n = int(current.size());
  const int m = int(target.size());
  // Equal heads pair at once in the walk; the common tail is paired
  // directly as well, which keeps the search to the region that changed.
  int head = 0;
  while (head < n && head < m && current[head].ID == target[head].ID) ++head;
  int tail = 0;
  while (tail < n - head && tail < m - head && current[n - 1 - tail].ID == target[m - 1 - tail].ID) ++tail;
  // The region between is paired by the merge's walk, which needs memory
  // linear in the lists rather than a table of their product: two edits far
  // apart in a long Doc must not cost gigabytes.
  const std::span<const blocks::Block> middleCurrent(current.data() + head, size_t(n - head - tail));
  const std::span<const blocks::Block> middleTarget(target.data() + head, size_t(m - head - tail));
  const std::vector<int> anchors = blocks::Anchors(middleCurrent, middleTarget);
  std::vector<Match> out;
  for (int k = 0; k < head; ++k) out.push_back({k, k});
  for (size_t i = 0; i < anchors.size(); ++i) {
    if (anchors[i] >= 0) out.push_back({head + int(i), head + anchors[i]});
  }
  for (int k = 0; k < tail; ++k) out.push_back({n - tail + k, m - tail + k});
  return out;
}

std::vector<Edit> editsBetween(const std::vector<Match>& matches, int currentCount, int targetCount) {
  std::vector<Edit> edits;
  int pc = 0, pt = 0;
  for (const Match& match : matches) {
    if (pc != match.c || pt != match.t) edits.push_back({pc, match.c, pt, match.t});
    pc = match.c + 1;
    pt = match.t + 1;
  }
  if (pc < currentCount || pt < targetCount) edits.push_back({pc, currentCount, pt, targetCount});
  return edits;
}

namespace {

// `read` is the Doc already read, or null to read `doc` here, once the
// Markdown side has been found deliverable (its refusals come first).
std::expected<std::vector<Request>, Unsupported> requestsFor(std::string_view markdown, const google::Document& doc,
                                                             const DocReading* read) {
  std::vector<size_t> startLines;
  auto nodes = detail::parseMarkdownAt(markdown, &startLines);
  if (!nodes) return std::unexpected(nodes.error());
  if (auto refused = checkDeliverable(markdown)) return std::unexpected(*refused);

  // Target side: block k of the canonical text must be node k, so that
  // group k is exactly its content.
  std::vector<TextPlace> places;
  std::string rendering;
  std::string_view canonical = markdown;
  if (!rendersAsItself(markdown, *nodes, places)) {
    std::vector<std::string> rendered;
    rendered.reserve(nodes->size());
    for (const Node& node : *nodes) rendered.push_back(renderNode(node));
    rendering = detail::joinBlocks(std::move(rendered), &places);
    canonical = rendering;
  }
  std::vector<blocks::Place> targetPlaces;
  std::vector<blocks::Block> target = blocks::SplitNames(canonical, targetPlaces);
  if (int k = firstMismatch(targetPlaces, canonical, places); k >= 0) {
    size_t at = std::min(size_t(k), startLines.size() - 1);
    return std::unexpected(Unsupported{"ambiguous formatting", loc(int(startLines[at]) + 1)});
  }
  std::string().swap(rendering);
  std::vector<blocks::Place>().swap(targetPlaces);
  std::vector<Flow> targetFlows;
  targetFlows.reserve(nodes->size());
  for (const Node& node : *nodes) targetFlows.push_back(flowOf(node));

  // Doc side: block i of its Markdown, node i of the reader and block i of
  // Blocks() must be the same content, or an edit would land in the wrong
  // place. The reader and Blocks() share their tests, so this holds for every
  // Doc the reader accepts; should it ever fail, nothing is sent.
  std::expected<DocReading, Unsupported> readHere;
  if (!read) {
    readHere = ReadDoc(doc);
    if (!readHere) return std::unexpected(readHere.error());
    read = &*readHere;
  }
  const std::vector<detail::DocNode>* docNodes = read->Nodes.get();
  std::vector<blocks::Place> currentPlaces;
  std::vector<blocks::Block> current = blocks::SplitNames(read->Markdown, currentPlaces);
  std::vector<google::DocBlock> docBlocks = doc.Blocks();
  int mismatch = firstMismatch(currentPlaces, read->Markdown, read->BlockPlaces);
  if (mismatch < 0) {
    const size_t common = std::min(docBlocks.size(), docNodes->size());
    for (size_t i = 0; mismatch < 0 && i < common; ++i) {
      const auto& elements = (*docNodes)[i].elements;
      if (docBlocks[i].data() != elements.data() || docBlocks[i].size() != elements.size()) mismatch = int(i);
    }
    if (mismatch < 0 && docBlocks.size() != docNodes->size()) mismatch = int(common);
  }
  if (mismatch >= 0) {
    int group = docNodes->empty() ? 1 : (*docNodes)[std::min(size_t(mismatch), docNodes->size() - 1)].group;
    return std::unexpected(Unsupported{"Doc block mismatch", docLoc(group)});
  }

  const int nC = int(current.size());
  auto docSide = [&](int i) {
    const detail::DocNode& n = (*docNodes)[i];
    Side s{flowOf(n.node), "", false};
    if (n.elements.front().Paragraph && n.elements.front().Paragraph->Bullet) {
      s.listID = n.elements.front().Paragraph->Bullet->ListID;
    }
    return s;
  };
  auto newSide = [&](int k) { return Side{targetFlows[k], "", true}; };
  // Whether something (a blank paragraph, a section break) already stands
  // between Doc blocks i-1 and i.
  auto gapBefore = [&](int i) {
    const auto& prev = (*docNodes)[i - 1].elements;
    return prev.data() + prev.size() != (*docNodes)[i].elements.data();
  };

  // Only the blocks the edits bring in are written out as Doc elements: on a
  // large text a small edit would otherwise hold all of it a second time.
  const std::vector<Edit> edits = editsBetween(lcs(current, target), nC, int(target.size()));
  std::vector<std::vector<StructuralElement>> groups(target.size());
  for (const Edit& e : edits) {
    for (int k = e.ts; k < e.te; ++k) groups[k] = blockGroupForNode((*nodes)[k]);
    auto kept = keepPieces(e, *nodes, *docNodes, markdown, startLines);
    if (!kept) return std::unexpected(kept.error());
    size_t next = 0;
    for (int k = e.ts; k < e.te; ++k) putPiecesBack(groups[k], *kept, next);
  }
  *nodes = std::vector<Node>();

  std::vector<Request> requests;
  for (const Edit& e : edits) {
    std::vector<StructuralElement> fresh;
    // New content goes right after Doc block cs-1, behind whatever stood
    // between it and block cs; at the end of the body right after the last
    // block.
    std::optional<Side> before;
    if (e.cs > 0) before = docSide(e.cs - 1);
    bool apartBefore = e.cs > 0 && e.cs < nC && gapBefore(e.cs);
    for (int k = e.ts; k < e.te; ++k) {
      Side side = newSide(k);
      bool first = k == e.ts;
      if (before && runTogether(*before, side) && !(first && apartBefore)) fresh.push_back(detail::separator());
      for (StructuralElement& el : groups[k]) fresh.push_back(std::move(el));
      before = side;
    }
    if (e.ce < nC && e.cs > 0 && e.ts == e.te) {
      // A deletion brings blocks cs-1 and ce together.
      if (runTogether(docSide(e.cs - 1), docSide(e.ce)) && !gapBefore(e.cs) && !gapBefore(e.ce)) {
        fresh.push_back(detail::separator());
      }
    } else if (e.ce < nC && e.ts < e.te) {
      // A replaced range leaves what stood after its last block; an insertion
      // goes right in front of block ce.
      bool apartAfter = e.cs < e.ce && gapBefore(e.ce);
      if (runTogether(*before, docSide(e.ce)) && !apartAfter) fresh.push_back(detail::separator());
    }

    Request r;
    if (e.cs == e.ce && !fresh.empty()) {
      r.InsertBlocks = google::InsertBlocksRequest{e.cs, std::move(fresh)};
    } else if (fresh.empty() && e.cs < e.ce) {
      r.DeleteBlocks = google::DeleteBlocksRequest{e.cs, e.ce};
    } else {
      r.ReplaceBlocks = google::ReplaceBlocksRequest{e.cs, e.ce, std::move(fresh)};
    }
    requests.push_back(std::move(r));
  }
  return requests;
}

}  // namespace

std::expected<std::vector<Request>, Unsupported> MarkdownToRequests(std::string_view markdown,
                                                                    const google::Document& doc) {
  return requestsFor(markdown, doc, nullptr);
}

std::expected<std::vector<Request>, Unsupported> MarkdownToRequests(std::string_view markdown,
                                                                    const DocReading& doc) {
  return requestsFor(markdown, *doc.Doc, &doc);
}

}  // namespace skrib::mdconv
