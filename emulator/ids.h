// Where new identifiers come from. The emulator's are random; tests use a
// counter so that expected documents can be written by hand.
#pragma once

#include <cstddef>
#include <string>

namespace skrib::emulator {

class IdSource {
 public:
  virtual ~IdSource() = default;
  virtual std::string NewListId() = 0;       // "kix." + 12 characters
  virtual std::string NewObjectId() = 0;     // an inline object's ID
  virtual std::string NewDocumentId() = 0;   // 44 of [A-Za-z0-9_-]
  virtual std::string NewRevisionId() = 0;   // opaque
  virtual std::string NewNamedRangeId() = 0;  // "kix." + 12 characters
  virtual std::string NewHeadingId() = 0;     // "h." + 12 characters
};

// `n` random bytes from the system's secure source, as lower-case hex.
std::string RandomHex(size_t n);

class RandomIds : public IdSource {
 public:
  std::string NewListId() override;
  std::string NewObjectId() override;
  std::string NewDocumentId() override;
  std::string NewRevisionId() override;
  std::string NewNamedRangeId() override;
  std::string NewHeadingId() override;
};

// Deterministic IDs: "kix.list1", "kix.obj1", "doc1", "rev1", "kix.range1", "h.heading1", ...
class CountingIds : public IdSource {
 public:
  std::string NewListId() override { return "kix.list" + std::to_string(++lists_); }
  std::string NewObjectId() override { return "kix.obj" + std::to_string(++objects_); }
  std::string NewDocumentId() override { return "doc" + std::to_string(++docs_); }
  std::string NewRevisionId() override { return "rev" + std::to_string(++revisions_); }
  std::string NewNamedRangeId() override { return "kix.range" + std::to_string(++ranges_); }
  std::string NewHeadingId() override { return "h.heading" + std::to_string(++headings_); }

 private:
  int lists_ = 0, objects_ = 0, docs_ = 0, revisions_ = 0, ranges_ = 0, headings_ = 0;
};

}  // namespace skrib::emulator
