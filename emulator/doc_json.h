// Documents as the Docs API writes them (documents.get), and documents read
// from Docs JSON into the model (the test-control API and the state file).
#pragma once

#include "base/error.h"
#include "emulator/doc_model.h"
#include "emulator/style_json.h"

namespace skrib::emulator {

struct RenderOptions {
  // includeTabsContent=true: the content sits in "tabs" instead of "body",
  // every tab with its own; without it, only the first tab is shown.
  bool tabs = false;
  // The service gives the revision only to those who may edit.
  bool revision = true;
  // Reported instead of the document's revision, when set.
  std::string reported_revision;
};

// The paragraph element key of a unit kind that is not text ("person",
// "pageBreak", ...).
std::string_view UnitKey(UnitKind kind);

// The document's JSON: positions recomputed from the model, runs split
// where the text style changes and merged where it does not, zero values
// left out.
Json RenderDocument(const Document& doc, RenderOptions options = {});
// RenderDocument's dump, written without building the whole tree: what
// documents.get sends.
std::string RenderDocumentText(const Document& doc, RenderOptions options = {});

// Reads "body" (or every tab of "tabs"), "lists" and "inlineObjects" into a
// document, normalised: positions in the input are ignored and
// recomputed, a missing leading section break is added, a paragraph
// without its closing newline gets one. Fails, naming the place, on what
// the model cannot hold (a newline inside a paragraph, a bullet of an
// undefined list, a table without a paragraph after it, an unknown
// element). Leaves id, title and revision to the caller.
Result<Document> ParseDocument(const Json& j);

}  // namespace skrib::emulator
