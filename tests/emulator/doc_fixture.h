// Small helpers for the emulator's document tests: build a document from
// plain paragraphs or from Docs JSON, apply a batch, and read back the body
// as the API would render it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/text.h"
#include "emulator/batch_update.h"
#include "emulator/doc_json.h"
#include "emulator/doc_model.h"

namespace skrib::emulator::testing {

inline Json J(std::string_view s) { return Json::parse(s); }

// The section break every body opens with, as JSON text.
inline constexpr std::string_view kSectionBreak =
    R"({"endIndex":1,"sectionBreak":{"sectionStyle":{"columnSeparatorStyle":"NONE",)"
    R"("contentDirection":"LEFT_TO_RIGHT","sectionType":"CONTINUOUS"}}})";
// The paragraph style of a plain paragraph, as JSON text.
inline constexpr std::string_view kNormal = R"({"namedStyleType":"NORMAL_TEXT","direction":"LEFT_TO_RIGHT"})";

// The expected body content: the section break followed by `rest`, a
// comma-separated list of structural elements in which "$N" stands for
// kNormal.
inline Json Body(std::string_view rest) {
  std::string s(rest);
  for (size_t at; (at = s.find("$N")) != std::string::npos;) s.replace(at, 2, kNormal);
  return J("[" + std::string(kSectionBreak) + "," + s + "]");
}

inline std::u32string U32(std::string_view utf8) {
  std::u32string out;
  while (!utf8.empty()) {
    DecodedRune r = DecodeRune(utf8);
    utf8.remove_prefix(r.size);
    out += r.rune;
  }
  return out;
}

// A document of plain paragraphs (each given without its newline).
inline Document Plain(std::initializer_list<std::string_view> paragraphs) {
  Document doc;
  doc.id = "doc";
  doc.revision = "rev0";
  doc.body.push_back(Element{SectionBreak{}});
  for (std::string_view p : paragraphs) doc.body.push_back(Element{MakeParagraph(U32(p))});
  return doc;
}

// A document from Docs JSON ("body", "lists", ...); fails the test when the
// JSON does not parse.
inline Document FromJson(std::string_view json) {
  auto doc = ParseDocument(J(json));
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().message());
  if (!doc) return Plain({});
  doc->id = "doc";
  doc->revision = "rev0";
  return std::move(*doc);
}

inline Json Content(const Document& doc) { return RenderDocument(doc)["body"]["content"]; }

// Applies {"requests": <requests>} and returns the error reply or nothing.
inline std::optional<ApiError> Apply(Document& doc, std::string_view requests, Modes modes = {}) {
  CountingIds ids;
  auto r = ApplyBatchUpdate(doc, J(R"({"requests":)" + std::string(requests) + "}"), modes, ids);
  if (r) return std::nullopt;
  return r.error();
}

// Applies and fails the test on an error reply.
inline void MustApply(Document& doc, std::string_view requests, Modes modes = {}) {
  auto err = Apply(doc, requests, modes);
  ASSERT_FALSE(err.has_value()) << err->message;
}

}  // namespace skrib::emulator::testing
