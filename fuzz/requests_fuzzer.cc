// The edits that bring a Doc to a new Markdown text, lowered into one Docs
// batch update, for a fuzzed Markdown text and a fuzzed Doc. The input is
// the Markdown, a NUL byte and the Doc's JSON; the Doc is normalised the way
// the service would hold it (by the emulator: positions recomputed, newlines
// only at paragraph ends, a leading section break). JSON that does not
// describe a Doc stands for a new, empty Doc.
//
// Properties:
//   - nothing crashes, and a refusal is located in the text or the Doc;
//   - the block edits lie inside the Doc's blocks, in ascending order and
//     without overlap, and always lower;
//   - the lowered requests run from the end of the body towards its start:
//     each edit's deletion and insertion lie at or before the previous
//     edit's, bullets lie at or after their insertion (or, for an edit that
//     inserts nothing, on one newline, taking no tab), and the bullets of
//     one insertion go last group first;
//   - a new table stands inside the text just inserted or at its end (the
//     paragraphs go in first, then each table in front of the paragraph
//     that follows it), or, with no text of its own, at or before the edit
//     before it; the tables of one insertion go last first;
//   - a table goes in one position after its insertTable's index, with the
//     length its rows and cells give it, and its cells are filled last
//     first, each at the start of its paragraph as the table was made;
//   - every range lies inside the body as it stands when its request
//     applies, is never empty, and never reaches the body's final newline
//     when it deletes; the emulator applies every request;
//   - editing blocks in place never deletes and inserts more characters than
//     replacing them whole would;
//   - for canonical text (all the engine ever writes), the edited Doc reads
//     back as a new Doc holding the same text does, and that as exactly the
//     text, but for emphasis with edge spaces, read back with the spaces
//     outside its markers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "emulator/batch_update.h"
#include "emulator/doc_json.h"
#include "emulator/ids.h"
#include "fuzz_check.h"
#include "json_depth.h"
#include "google/document.h"
#include "google/lower.h"
#include "mdconv/mdconv.h"
#include "mdconv/spaces_outside.h"
#include "split_input.h"

using skrib::fuzz::check;
using skrib::fuzz::fail;
using nlohmann::json;
namespace md = skrib::mdconv;
namespace google = skrib::google;
namespace emu = skrib::emulator;

namespace {

emu::Document docFromJson(std::string_view text) {
  json j = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_discarded() && skrib::fuzz::jsonDepth(text) <= skrib::fuzz::kEmulatorMaxDepth) {
    if (auto doc = emu::ParseDocument(j)) {
      doc->id = "fuzz";
      doc->revision = "r0";
      return std::move(*doc);
    }
  }
  return emu::NewDocument("fuzz", "Fuzz", "r0");
}

google::Document served(const emu::Document& doc) {
  auto decoded = google::ParseDocument(emu::RenderDocument(doc).dump());
  check(decoded.has_value(), "a Doc as the service writes it does not decode");
  return std::move(*decoded);
}

void checkBlockEdits(const std::vector<google::Request>& requests, int blockCount) {
  int reached = 0;
  for (const google::Request& r : requests) {
    int set = int(r.ReplaceBlocks.has_value()) + int(r.InsertBlocks.has_value()) + int(r.DeleteBlocks.has_value());
    check(set == 1, "a block edit does not hold exactly one request");
    int start, end;
    if (r.InsertBlocks) {
      start = end = r.InsertBlocks->At;
      check(!r.InsertBlocks->New.empty(), "an insertion of nothing");
    } else if (r.DeleteBlocks) {
      start = r.DeleteBlocks->StartBlock, end = r.DeleteBlocks->EndBlock;
      check(start < end, "a deletion of no block");
    } else {
      start = r.ReplaceBlocks->StartBlock, end = r.ReplaceBlocks->EndBlock;
    }
    check(start >= reached && start <= end && end <= blockCount, "block edits out of bounds, out of order or overlapping");
    reached = end;
  }
}

struct Range {
  int64_t start, end;
};

Range rangeOf(const json& request) {
  const json& r = request.at("range");
  check(r.at("segmentId") == "", "a range outside the body segment");
  return {r.at("startIndex").get<int64_t>(), r.at("endIndex").get<int64_t>()};
}

// The table an insertTable just made, as the index arithmetic has it: the
// table starts one after the insertion, each row takes one position and
// each empty cell two (its start and its paragraph's newline), and the
// cells are filled last first, so every cell's paragraph starts where the
// empty table put it.
struct NewTable {
  int64_t start = -1, rows = 0, columns = 0;
  int64_t end() const { return start + 2 + rows * (1 + 2 * columns); }
  bool holds(int64_t at) const { return start >= 0 && at > start && at < end(); }
  bool cellParagraphStart(int64_t at) const {
    const int64_t offset = at - start - 3;
    if (offset < 0) return false;
    const int64_t row = offset / (1 + 2 * columns), inRow = offset % (1 + 2 * columns);
    return row < rows && inRow % 2 == 0 && inRow / 2 < columns;
  }
};

// The table the emulator holds at `start`, measured.
void checkTableMade(const emu::Document& doc, const NewTable& want) {
  int64_t pos = 0;
  for (const emu::Element& e : doc.body) {
    if (pos == want.start) {
      const emu::Table* t = e.table();
      check(t && int64_t(t->rows.size()) == want.rows && int64_t(t->rows[0].size()) == want.columns,
            "insertTable made no table of its size one after its index");
      check(pos + e.Length() == want.end(), "a new table's length is not its rows' and cells'");
      return;
    }
    pos += e.Length();
  }
  fail("insertTable made no table one after its index");
}

// Checks each request against the body as it stands, then applies it alone,
// so that the next one meets the body it was computed for.
void applyChecked(emu::Document& doc, const std::vector<json>& lowered, emu::Modes modes) {
  emu::CountingIds ids;
  int64_t anchor = std::numeric_limits<int64_t>::max();
  int64_t lastBullet = std::numeric_limits<int64_t>::max();
  std::string previousKind;
  NewTable table;
  // The furthest a new table may stand: the end of the text just inserted,
  // else the edit before it; and the table placed just before.
  int64_t tableReach = std::numeric_limits<int64_t>::max();
  int64_t lastTable = std::numeric_limits<int64_t>::max();
  int64_t lastCell = std::numeric_limits<int64_t>::max();
  for (const json& request : lowered) {
    check(request.is_object() && request.size() == 1, "a request without exactly one kind");
    const std::string kind = request.begin().key();
    const json& body = request.begin().value();
    const int64_t end = doc.EndIndex();  // after the body's final newline
    bool bulletAlone = false;
    if (kind == "insertText" && table.holds(body.at("location").at("index").get<int64_t>())) {
      const int64_t at = body.at("location").at("index").get<int64_t>();
      check(table.cellParagraphStart(at), "a cell's text not at its paragraph's start");
      check(at < lastCell, "cells not filled last first");
      lastCell = at;
    } else if (kind == "insertText") {
      check(!body.contains("endOfSegmentLocation"), "an insertion at the segment's end");
      int64_t at = body.at("location").at("index").get<int64_t>();
      check(!body.at("location").contains("segmentId") || body.at("location").at("segmentId") == "",
            "an insertion outside the body segment");
      check(at >= 1 && at <= end - 1, "an insertion outside the body");
      check(at <= anchor, "an edit above the one before it");
      check(!body.at("text").get<std::string>().empty(), "an insertion of no text");
      anchor = at;
      tableReach = at + skrib::Utf16Length(body.at("text").get<std::string>());
      lastTable = std::numeric_limits<int64_t>::max();
    } else if (kind == "insertTable") {
      const int64_t at = body.at("location").at("index").get<int64_t>();
      check(at >= 1 && at <= end - 1, "a table outside the body");
      check(at <= tableReach, "a table below the text inserted before it");
      check(at <= lastTable, "the tables of one insertion not last first");
      lastTable = at;
      anchor = std::min(anchor, at);
      table = NewTable{at + 1, body.at("rows").get<int64_t>(), body.at("columns").get<int64_t>()};
      check(table.rows >= 1 && table.columns >= 1, "a table without rows or columns");
      lastCell = std::numeric_limits<int64_t>::max();
    } else if (kind == "pinTableHeaderRows") {
      // A new table's header, or that of a table edited in place, before
      // whatever comes after it.
      const int64_t at = body.at("tableStartLocation").at("index").get<int64_t>();
      check(at == table.start || at <= anchor, "a header pinned off its table");
    } else if (kind == "insertTableRow" || kind == "insertTableColumn" || kind == "deleteTableRow" ||
               kind == "deleteTableColumn") {
      // A table edited in place: its rows and columns first, by index.
      const int64_t at = body.at("tableCellLocation").at("tableStartLocation").at("index").get<int64_t>();
      check(at >= 1 && at <= anchor, "a table edit above the one before it");
    } else if (kind == "deleteContentRange") {
      Range r = rangeOf(body);
      check(r.start >= 1 && r.start < r.end && r.end <= end - 1, "a deletion outside the body, empty, or of its final newline");
      check(r.start <= anchor, "an edit above the one before it");
      anchor = r.start;
      tableReach = r.start;
      lastTable = std::numeric_limits<int64_t>::max();
    } else if (kind == "updateParagraphStyle" || kind == "updateTextStyle" || kind == "deleteParagraphBullets" ||
               kind == "createParagraphBullets") {
      Range r = rangeOf(body);
      check(r.start >= 1 && r.start < r.end && r.end <= end, "a style range outside the body, or empty");
      // Requests that style an insertion follow it; an edit in place also
      // restyles text it keeps, wherever that lies, so only a bullet request
      // (which moves positions by taking leading tabs) is held to its
      // insertion. A lone empty item written into a new Doc inserts nothing:
      // it takes over the Doc's empty paragraph, and its bullet, standing
      // alone on that newline, is the edit; it must move nothing.
      if (kind == "createParagraphBullets" && r.start < anchor) {
        check(r.end == r.start + 1, "bullets before their insertion");
        bulletAlone = true;
        anchor = r.start;
      }
      if (kind == "createParagraphBullets") {
        if (previousKind == kind) check(r.start < lastBullet, "bullet groups not last first");
        lastBullet = r.start;
      }
    } else {
      fail("a request of an unknown kind");
    }
    previousKind = kind;

    auto applied = emu::ApplyBatchUpdate(doc, json{{"requests", json::array({request})}}, modes, ids);
    if (!applied) {
      std::fprintf(stderr, "%s\nrefused: %s\n", request.dump().c_str(), applied.error().message.c_str());
      fail("the service refuses a request");
    }
    if (bulletAlone) check(doc.EndIndex() == end, "bullets before their insertion take a tab");
    if (kind == "insertTable") checkTableMade(doc, table);
  }
}

// The characters a request list deletes and inserts, in UTF-16 code units.
int64_t charsTouched(const std::vector<json>& lowered) {
  int64_t n = 0;
  for (const json& request : lowered) {
    if (request.contains("deleteContentRange")) {
      Range r = rangeOf(request["deleteContentRange"]);
      n += r.end - r.start;
    } else if (request.contains("insertText")) {
      n += skrib::Utf16Length(request["insertText"].at("text").get<std::string>());
    }
  }
  return n;
}

// Writes `markdown` into `doc` as the engine would (edits made against the
// Doc as the service serves it, lowered, applied request by request with
// every check above) and returns the written Doc; nothing when the edits
// are refused.
std::optional<emu::Document> write(emu::Document doc, std::string_view markdown, emu::Modes modes) {
  const google::Document before = served(doc);
  auto requests = md::MarkdownToRequests(markdown, before);
  if (!requests) {
    const std::string& where = requests.error().Location;
    skrib::fuzz::locationNumber(where, where.starts_with("Doc") ? "Doc paragraph " : "file line ");
    return std::nullopt;
  }
  checkBlockEdits(*requests, int(before.Blocks().size()));
  auto lowered = google::lower(before, *requests);
  if (!lowered) fail("edits made for a Doc do not lower: " + lowered.error().message());
  auto whole = google::lower(before, *requests, google::LowerOptions{.inPlace = false});
  if (!whole) fail("edits made for a Doc do not lower as whole blocks: " + whole.error().message());
  check(charsTouched(*lowered) <= charsTouched(*whole),
        "an edit in place deletes and inserts more than replacing the blocks would");
  applyChecked(doc, *lowered, modes);
  return doc;
}

// The Markdown a written Doc reads back as.
std::string readBack(const emu::Document& doc) {
  auto markdown = md::DocToMarkdown(served(doc));
  if (!markdown) fail("the written Doc is refused: " + markdown.error().Error());
  return std::move(*markdown);
}

void reportMismatch(const std::string& wanted, const std::string& got, std::string_view what) {
  std::fprintf(stderr, "wanted %s\ngot    %s\n", skrib::Quote(wanted).c_str(), skrib::Quote(got).c_str());
  fail(what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [markdown, docJson] = skrib::fuzz::splitInput<2>(data, size);
  // The service leaves open which neighbour inserted text takes its style
  // from and which paragraph style survives a merge; the edits must hold
  // under every choice.
  const emu::Modes modes{size % 2 ? emu::InsertStyleMode::kAfter : emu::InsertStyleMode::kBefore,
                         size / 2 % 2 ? emu::MergeStyleMode::kSecond : emu::MergeStyleMode::kFirst};
  const emu::Document doc = docFromJson(docJson);

  // The engine only ever writes canonical text (the canonical local file,
  // or a merge of canonical blocks). Other text must still give edits that
  // the service takes, but what it reads back as is not settled.
  auto canonical = md::Canonicalize(markdown);
  if (!canonical) {
    write(doc, markdown, modes);
    return 0;
  }
  std::optional<emu::Document> edited = write(doc, *canonical, modes);
  if (!edited) return 0;
  // Editing a Doc that holds anything must give what writing the text into
  // a new Doc gives: the edits landed where they belong.
  const std::optional<std::string> wanted = md::detail::asReadFromDoc(*canonical);
  if (!wanted) fail("canonical text does not parse");
  std::optional<emu::Document> fresh = write(emu::NewDocument("fuzz", "Fuzz", "r0"), *canonical, modes);
  if (!fresh) {
    // A placeholder stands for a piece of the Doc it was read from: a new
    // Doc has none, so the text goes only into a Doc holding the pieces,
    // which must keep them where the text has them.
    if (canonical->find("\u27e6") == std::string::npos) fail("text that edits a Doc is refused for a new Doc");
    const std::string editedText = readBack(*edited);
    if (editedText != *wanted) reportMismatch(*wanted, editedText, "the edited Doc does not read back as the Markdown");
    return 0;
  }
  const std::string freshText = readBack(*fresh), editedText = readBack(*edited);
  if (editedText != freshText) reportMismatch(freshText, editedText, "the edited Doc reads otherwise than a new Doc of the text");
  if (freshText != *wanted) reportMismatch(*wanted, freshText, "the written Doc does not read back as the Markdown");
  return 0;
}
