// The Docs JSON decoder and the Doc reader on arbitrary bytes as the body of
// a documents.get reply.
//
// Properties, for any bytes: decoding and reading never crash; a decode
// error says so; a refusal is located at a Doc paragraph group that exists.
// For a Doc that the reader accepts, its Markdown cuts into exactly as many
// blocks as Document::Blocks() finds, block k of the Markdown being the
// rendering of the node read from Doc block k (the correspondence every
// edit of a Doc is placed by).
//
// The same bytes are also read the way the service would hand such a Doc
// back: normalised by the emulator (positions recomputed, newlines only at
// paragraph ends, a leading section break) and written as the service writes
// documents. For that Doc the reader's Markdown must be canonical, and
// writing that same Markdown back into the Doc must need no edit at all.
//
// Decoding the bytes as a stream that hands them over a few at a time, as a
// reply comes off the network, gives the same Doc or the same error.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <streambuf>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "blocks/blocks.h"
#include "emulator/doc_json.h"
#include "fuzz_check.h"
#include "json_depth.h"
#include "google/document.h"
#include "mdconv/doc.h"
#include "mdconv/mdconv.h"
#include "mdconv/render.h"

using skrib::fuzz::check;
namespace md = skrib::mdconv;
namespace google = skrib::google;

namespace {

// `text` handed over `piece` bytes at a time.
class Pieces : public std::streambuf {
 public:
  Pieces(std::string_view text, size_t piece) : text_(text), piece_(piece) {}

 protected:
  int_type underflow() override {
    if (at_ >= text_.size()) return traits_type::eof();
    char* p = const_cast<char*>(text_.data()) + at_;
    size_t n = std::min(piece_, text_.size() - at_);
    at_ += n;
    setg(p, p, p + n);
    return traits_type::to_int_type(*p);
  }

 private:
  std::string_view text_;
  size_t piece_;
  size_t at_ = 0;
};

void checkStreamed(std::string_view bytes, const skrib::Result<google::Document>& whole) {
  Pieces pieces(bytes, 1 + bytes.size() % 7);
  std::istream in(&pieces);
  auto streamed = google::ParseDocument(in);
  check(streamed.has_value() == whole.has_value(), "the streamed decode and the whole one disagree");
  if (!whole) {
    check(streamed.error().message() == whole.error().message(), "the streamed decode fails differently");
    return;
  }
  check(streamed->RevisionID == whole->RevisionID && streamed->TabCount == whole->TabCount &&
            streamed->Lists.size() == whole->Lists.size() && streamed->Blocks().size() == whole->Blocks().size(),
        "the streamed decode reads another Doc");
  auto a = md::DocToMarkdown(*streamed), b = md::DocToMarkdown(*whole);
  check(a.has_value() == b.has_value() && (!a || *a == *b), "the streamed decode reads another Doc");
}

size_t elementCount(const google::Document& doc) { return doc.Body ? doc.Body->Content.size() : 0; }

void checkRefusal(const md::Unsupported& u, const google::Document& doc) {
  check(!u.Reason.empty(), "a refusal without a reason");
  // Only the first tab is read: nothing is refused for the others.
  size_t group = skrib::fuzz::locationNumber(u.Location, "Doc paragraph ");
  check(group >= 1 && group <= elementCount(doc), "a refusal located past the end of the Doc");
}

// Reads `doc`; returns its Markdown, or nothing when the reader refuses it.
std::optional<std::string> readAndMatchBlocks(const google::Document& doc) {
  const std::vector<google::DocBlock> docBlocks = doc.Blocks();
  auto markdown = md::DocToMarkdown(doc);
  auto read = md::detail::readDoc(doc);
  check(markdown.has_value() == read.has_value(), "DocToMarkdown and readDoc disagree");
  if (!markdown) {
    checkRefusal(markdown.error(), doc);
    check(read.error() == markdown.error(), "DocToMarkdown and readDoc refuse differently");
    return std::nullopt;
  }
  const auto mdBlocks = skrib::blocks::Split(*markdown);
  check(mdBlocks.size() == docBlocks.size(), "the Markdown does not have one block per Doc block");
  check(read->size() == docBlocks.size(), "the reader does not have one node per Doc block");
  for (size_t k = 0; k < docBlocks.size(); ++k) {
    const md::detail::DocNode& node = (*read)[k];
    check(node.elements.data() == docBlocks[k].data() && node.elements.size() == docBlocks[k].size(),
          "a node was read from other elements than its Doc block");
    check(mdBlocks[k].Text == md::renderNode(node.node), "a Markdown block is not its node's rendering");
  }
  return std::move(*markdown);
}

void checkServiceShaped(const nlohmann::json& json) {
  auto normalised = skrib::emulator::ParseDocument(json);
  if (!normalised) return;
  const std::string served = skrib::emulator::RenderDocument(*normalised).dump();
  auto doc = google::ParseDocument(served);
  check(doc.has_value(), "a Doc as the service writes it does not decode");
  std::optional<std::string> markdown = readAndMatchBlocks(*doc);
  if (!markdown) return;
  auto canonical = md::Canonicalize(*markdown);
  check(canonical.has_value(), "the Markdown of a Doc is refused as Markdown");
  check(*canonical == *markdown, "the Markdown of a Doc is not canonical");
  auto requests = md::MarkdownToRequests(*markdown, *doc);
  if (requests) check(requests->empty(), "writing a Doc's own Markdown into it asks for edits");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto doc = google::ParseDocument(bytes);
  checkStreamed(bytes, doc);
  if (!doc) {
    check(doc.error().message().starts_with("decode document: "), "a decode error does not say so");
    return 0;
  }
  readAndMatchBlocks(*doc);

  if (skrib::fuzz::jsonDepth(bytes) > skrib::fuzz::kEmulatorMaxDepth) return 0;
  const nlohmann::json json = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  check(!json.is_discarded(), "the decoder accepted JSON that does not parse");
  checkServiceShaped(json);
  return 0;
}
