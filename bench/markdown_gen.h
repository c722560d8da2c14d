// Synthetic Markdown in the synced dialect for the benchmarks: a seeded mix
// of headings, wrapped paragraphs with inline markup, lists with nesting,
// fenced code, quotes and pipe tables. Blocks are separated by one blank line
// and hold none, so each is one block of the splitter; paragraphs wrap and
// tables go unpadded as people write them, so canonicalising has work to do.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace skrib::bench {

// Appends instead of operator+ chains, which trip a false -Wrestrict in g++ 12
// at -O2.
template <class... Parts>
std::string cat(const Parts&... parts) {
  std::string s;
  (s += ... += parts);
  return s;
}

inline std::string word(std::mt19937& rng) {
  static constexpr const char* kWords[] = {
      "sync",  "block", "merge", "draft",  "review", "notes", "plan",   "team",
      "doc",   "file",  "local", "remote", "change", "text",  "update", "agenda",
      "owner", "date",  "goal",  "risk",   "status", "next",  "step",   "link"};
  return kWords[rng() % std::size(kWords)];
}

inline std::string sentence(std::mt19937& rng, int words) {
  std::string s;
  for (int i = 0; i < words; ++i) {
    if (i) s += ' ';
    switch (rng() % 12) {
      case 0: s += cat("**", word(rng), "**"); break;
      case 1: s += cat("*", word(rng), "*"); break;
      case 2: s += cat("`", word(rng), "()`"); break;
      case 3: s += cat("[", word(rng), "](https://example.com/", word(rng), ")"); break;
      default: s += word(rng);
    }
  }
  return s;
}

// One block; `n` makes most blocks distinct, while a few shapes repeat
// (equal blocks are common in real notes and matter to the merge).
inline std::string dialectBlock(std::mt19937& rng, size_t n) {
  const std::string tag = std::to_string(n);
  switch (rng() % 10) {
    case 0:
      return cat(std::string(1 + rng() % 3, '#'), " Section ", tag, " ", word(rng));
    case 1:
    case 2:
    case 3:
      return cat(sentence(rng, 10), " ", tag, "\n", sentence(rng, 8), ".");
    case 4: {
      return cat("- ", sentence(rng, 4), " ", tag, "\n  - ", sentence(rng, 5), "\n- ",
                 sentence(rng, 3));
    }
    case 5:
      return cat("1. ", sentence(rng, 5), "\n1. ", sentence(rng, 4), " ", tag);
    case 6:
      return cat("```go\nfunc step", tag, "() error {\n\treturn nil\n}\n```");
    case 7:
      return cat("> ", sentence(rng, 7), "\n> ", word(rng), " ", tag);
    case 8:
      return cat("| Owner | Item  |\n| ----- | ----- |\n| ", word(rng), " | ", tag, " |");
    default:
      return rng() % 2 ? "Done." : "## Notes";
  }
}

inline std::vector<std::string> dialectBlocks(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) out.push_back(dialectBlock(rng, i));
  return out;
}

inline std::string joinBlocks(const std::vector<std::string>& blocks) {
  std::string s;
  for (const auto& b : blocks) {
    if (!s.empty()) s += "\n\n";
    s += b;
  }
  if (!s.empty()) s += '\n';
  return s;
}

// A dialect text of about `bytes` bytes (a little over).
inline std::string dialectText(size_t bytes, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s;
  for (size_t i = 0; s.size() < bytes; ++i) {
    if (!s.empty()) s += "\n\n";
    s += dialectBlock(rng, i);
  }
  s += '\n';
  return s;
}

// `blocks` with `edits` scattered block edits: rewrites, insertions and
// deletions at random places.
inline std::vector<std::string> scatterEdits(std::vector<std::string> blocks, int edits,
                                             uint32_t seed, const std::string& side) {
  std::mt19937 rng(seed);
  for (int e = 0; e < edits && !blocks.empty(); ++e) {
    const size_t at = rng() % blocks.size();
    const std::string fresh = cat(side, " edit ", std::to_string(e), ": ", sentence(rng, 8));
    switch (rng() % 3) {
      case 0: blocks[at] = fresh; break;
      case 1: blocks.insert(blocks.begin() + at, fresh); break;
      default: blocks.erase(blocks.begin() + at);
    }
  }
  return blocks;
}

}  // namespace skrib::bench
