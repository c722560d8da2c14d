#include "emulator/batch_update.h"

#include "emulator/appliers.h"
#include "emulator/locations.h"
#include "emulator/named_ranges.h"
#include "emulator/tables.h"

namespace skrib::emulator {

Json ApiError::Body() const { return {{"error", {{"code", code}, {"message", message}, {"status", status}}}}; }

ApiError InvalidArgument(std::string message) { return ApiError{400, "INVALID_ARGUMENT", std::move(message)}; }

namespace {

constexpr const char* kKinds[] = {"insertText",        "deleteContentRange",     "updateParagraphStyle",
                                  "updateTextStyle",   "createParagraphBullets", "deleteParagraphBullets",
                                  "createNamedRange",  "deleteNamedRange",       "insertTable",
                                  "insertTableRow",    "insertTableColumn",      "deleteTableRow",
                                  "deleteTableColumn", "pinTableHeaderRows"};

// Kinds of the real API that the program never sends and the emulator does
// not model; named so that the refusal says what happened.
constexpr const char* kOtherKinds[] = {
    "replaceAllText",   "insertInlineImage", "insertPageBreak",
    "deletePositionedObject", "updateTableColumnProperties", "updateTableCellStyle", "updateTableRowStyle",
    "replaceImage",     "updateDocumentStyle", "mergeTableCells",      "unmergeTableCells", "createHeader",
    "createFooter",     "createFootnote",     "replaceNamedRangeContent", "updateSectionStyle",
    "insertSectionBreak", "deleteHeader",     "deleteFooter"};

bool In(const char* const* names, size_t n, const std::string& key) {
  for (size_t i = 0; i < n; ++i) {
    if (key == names[i]) return true;
  }
  return false;
}

Result<Range> ParseRange(const Json& req) {
  if (!req.contains("range") || !req["range"].is_object()) return Fail("The range must be specified.");
  const Json& r = req["range"];
  if (auto ok = CheckSegment(r); !ok) return Fail(ok.error());
  auto start = IndexField(r, "startIndex");
  if (!start) return Fail(start.error());
  auto end = IndexField(r, "endIndex");
  if (!end) return Fail(end.error());
  return Range{*start, *end};
}

std::string StringField(const Json& req, const char* key) {
  return req.contains(key) && req[key].is_string() ? req[key].get<std::string>() : "";
}

// The reply of one request: {} for every kind but createNamedRange.
Result<Json> ApplyOne(Document& doc, const std::string& kind, const Json& req, Modes modes, IdSource& ids);

Result<Json> ApplyNamedRangeRequest(Document& doc, const std::string& kind, const Json& req, IdSource& ids) {
  if (kind == "deleteNamedRange") {
    if (auto ok = ApplyDeleteNamedRange(doc, StringField(req, "namedRangeId"), StringField(req, "name")); !ok) {
      return Fail(ok.error());
    }
    return Json::object();
  }
  auto range = ParseRange(req);
  if (!range) return Fail(range.error());
  auto id = ApplyCreateNamedRange(doc, StringField(req, "name"), *range, ids);
  if (!id) return Fail(id.error());
  return Json{{"createNamedRange", {{"namedRangeId", *id}}}};
}

Result<void> ApplyContentRequest(Document& doc, const std::string& kind, const Json& req, Modes modes, IdSource& ids) {
  if (!req.is_object()) return Fail("The request must be an object.");
  if (kind == "insertText") {
    auto index = InsertionIndex(doc, req);
    if (!index) return Fail(index.error());
    if (req.contains("text") && !req["text"].is_string()) return Fail("Invalid value at 'text'");
    std::string text = req.contains("text") ? req["text"].get<std::string>() : "";
    return ApplyInsertText(doc, *index, text, modes.insert_style);
  }
  auto range = ParseRange(req);
  if (!range) return Fail(range.error());
  if (kind == "deleteContentRange") return ApplyDeleteContentRange(doc, *range, modes.merge_style);
  if (kind == "updateParagraphStyle") {
    auto fields = ParseParagraphFields(req.contains("fields") ? req["fields"] : Json());
    if (!fields) return Fail(fields.error());
    auto style = ParseParagraphStyle(req.contains("paragraphStyle") ? req["paragraphStyle"] : Json::object(), true);
    if (!style) return Fail(style.error());
    return ApplyUpdateParagraphStyle(doc, *range, *style, *fields);
  }
  if (kind == "updateTextStyle") {
    auto fields = ParseTextFields(req.contains("fields") ? req["fields"] : Json());
    if (!fields) return Fail(fields.error());
    auto style = ParseTextStyle(req.contains("textStyle") ? req["textStyle"] : Json::object(), true);
    if (!style) return Fail(style.error());
    return ApplyUpdateTextStyle(doc, *range, *style, *fields);
  }
  if (kind == "createParagraphBullets") {
    const Json preset = req.contains("bulletPreset") ? req["bulletPreset"] : Json();
    if (!preset.is_string()) return Fail("A bulletPreset must be specified.");
    return ApplyCreateParagraphBullets(doc, *range, preset.get<std::string>(), ids);
  }
  return ApplyDeleteParagraphBullets(doc, *range);
}

Result<Json> ApplyOne(Document& doc, const std::string& kind, const Json& req, Modes modes, IdSource& ids) {
  if (!req.is_object()) return Fail("The request must be an object.");
  if (kind == "createNamedRange" || kind == "deleteNamedRange") return ApplyNamedRangeRequest(doc, kind, req, ids);
  if (IsTableRequest(kind)) {
    if (auto ok = ApplyTableRequest(doc, kind, req, modes); !ok) return Fail(ok.error());
    return Json::object();
  }
  if (auto ok = ApplyContentRequest(doc, kind, req, modes, ids); !ok) return Fail(ok.error());
  return Json::object();
}

}  // namespace

std::expected<Json, ApiError> ApplyBatchUpdate(Document& doc, const Json& body, Modes modes, IdSource& ids) {
  if (!body.is_object()) return std::unexpected(InvalidArgument("Invalid JSON payload received. Expected an object."));
  for (auto& [key, value] : body.items()) {
    if (key != "requests" && key != "writeControl") {
      return std::unexpected(
          InvalidArgument("Invalid JSON payload received. Unknown name \"" + key + "\": Cannot find field."));
    }
  }
  if (body.contains("writeControl")) {
    const Json& wc = body["writeControl"];
    if (!wc.is_object()) return std::unexpected(InvalidArgument("Invalid value at 'write_control'"));
    if (wc.contains("requiredRevisionId") && wc.contains("targetRevisionId")) {
      return std::unexpected(InvalidArgument(
          "Invalid value at 'write_control' (oneof), oneof field 'control' is already set. Cannot set "
          "'targetRevisionId'"));
    }
    // Checked before any request: a stale revision means the caller's view
    // of the document is out of date, whatever the requests are.
    if (wc.contains("requiredRevisionId") && wc["requiredRevisionId"] != doc.revision) {
      return std::unexpected(ApiError{
          400, "FAILED_PRECONDITION",
          "The required revision ID does not match the latest revision of the document. The document was "
          "modified after the revision was read."});
    }
    if (wc.contains("targetRevisionId") && wc["targetRevisionId"] != doc.revision) {
      return std::unexpected(InvalidArgument(
          "targetRevisionId: the emulator does not merge against later edits; send the latest revision or "
          "requiredRevisionId."));
    }
  }
  if (!body.contains("requests") || !body["requests"].is_array() || body["requests"].empty()) {
    return std::unexpected(InvalidArgument("Must specify at least one request."));
  }

  Document work = doc;
  KeptPositions positions(work);
  Json replies = Json::array();
  const Json& requests = body["requests"];
  for (size_t i = 0; i < requests.size(); ++i) {
    const Json& r = requests[i];
    std::string at = "requests[" + std::to_string(i) + "]";
    if (!r.is_object() || r.empty()) {
      return std::unexpected(InvalidArgument("Invalid requests[" + std::to_string(i) + "]: the request is empty."));
    }
    std::string kind;
    for (auto& [key, value] : r.items()) {
      if (!In(kKinds, std::size(kKinds), key) && !In(kOtherKinds, std::size(kOtherKinds), key)) {
        return std::unexpected(InvalidArgument("Invalid JSON payload received. Unknown name \"" + key + "\" at '" +
                                               at + "': Cannot find field."));
      }
      if (!kind.empty()) {
        return std::unexpected(InvalidArgument("Invalid value at '" + at +
                                               "' (oneof), oneof field 'request' is already set. Cannot set '" +
                                               key + "'"));
      }
      kind = key;
    }
    if (!In(kKinds, std::size(kKinds), kind)) {
      return std::unexpected(
          InvalidArgument("Invalid " + at + "." + kind + ": the emulator does not model this request kind."));
    }
    auto reply = ApplyOne(work, kind, r[kind], modes, ids);
    if (!reply) return std::unexpected(InvalidArgument("Invalid " + at + "." + kind + ": " + reply.error().message()));
    replies.push_back(std::move(*reply));
  }
  // The service documents its limit (about 1.02 million characters) but not
  // its answer to a batch that crosses it: this refusal, all or nothing like
  // any other, is a model of that answer, not a copy of it.
  if (work.EndIndex() > kMaxDocumentLength && work.EndIndex() > doc.EndIndex()) {
    return std::unexpected(InvalidArgument("The document would exceed the maximum length of " +
                                           std::to_string(kMaxDocumentLength) + " characters."));
  }
  DropUnusedLists(work);
  AssignHeadingIds(work, ids);
  doc = std::move(work);
  return replies;
}

}  // namespace skrib::emulator
