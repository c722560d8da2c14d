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

#include "blocks/blocks.h"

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

// Text shaped like a project changelog: release headings, "Added" and
// "Fixed" sections and bulleted entries, some with a code span or a link.
// `strayPercent` of the entries hold one marker character that opens
// nothing because nothing closes it, as real entries do ("max_buffer",
// "n * 2", "Vec<T>"); such an entry holds no other marker of its kind.
inline std::string changelogText(size_t bytes, uint32_t seed, int strayPercent) {
  static constexpr const char* kStrays[] = {"max_buffer", "n * 2", "Vec<T>", "~1.2", "*", "_", "a < b",
                                            "the_next_step"};
  static constexpr const char* kSections[] = {"Added", "Fixed", "Changed"};
  std::mt19937 rng(seed);
  std::string s = "# Changelog\n";
  for (size_t release = 0; s.size() < bytes; ++release) {
    s += cat("\n## ", std::to_string(9 - release % 10), ".", std::to_string(release), ".", std::to_string(rng() % 9),
             " (2024-", std::to_string(1 + rng() % 12), "-", std::to_string(10 + rng() % 18), ")\n");
    for (const char* section : kSections) {
      s += cat("\n### ", section, "\n\n");
      const int entries = 3 + static_cast<int>(rng() % 8);
      for (int e = 0; e < entries; ++e) {
        s += "- ";
        const int words = 5 + static_cast<int>(rng() % 9);
        const bool stray = static_cast<int>(rng() % 100) < strayPercent;
        const int strayAt = stray ? 1 + static_cast<int>(rng() % (words - 1)) : -1;
        for (int w = 0; w < words; ++w) {
          if (w) s += ' ';
          if (w == strayAt) {
            s += kStrays[rng() % std::size(kStrays)];
          } else if (rng() % 9 == 0) {
            s += cat("`", word(rng), "()`");
          } else if (rng() % 17 == 0) {
            s += cat("[#", std::to_string(rng() % 5000), "](https://example.com/pull/", std::to_string(rng() % 5000),
                     ")");
          } else {
            s += word(rng);
          }
        }
        s += '\n';
      }
    }
  }
  return s;
}

// Text shaped like a project README: sections of prose, option and
// compatibility tables (unpadded, some with aligned columns), install
// commands and bulleted notes.
inline std::string readmeText(size_t bytes, uint32_t seed) {
  static constexpr const char* kDelimiters[] = {"---", ":---", "---:", ":---:"};
  std::mt19937 rng(seed);
  std::string s = "# skrib-demo\n\nKeeps notes in step. See the tables below.\n";
  for (size_t section = 0; s.size() < bytes; ++section) {
    s += cat("\n## ", word(rng), " ", std::to_string(section), "\n\n", sentence(rng, 12), "\n", sentence(rng, 9),
             ".\n\n");
    const size_t columns = 2 + rng() % 4;
    const bool aligned = rng() % 2;
    std::string header = "|", delimiter = "|";
    for (size_t c = 0; c < columns; ++c) {
      header += cat(" ", word(rng), " |");
      delimiter += cat(" ", aligned ? kDelimiters[rng() % std::size(kDelimiters)] : "---", " |");
    }
    s += cat(header, "\n", delimiter, "\n");
    const size_t rows = 3 + rng() % 10;
    for (size_t r = 0; r < rows; ++r) {
      s += '|';
      for (size_t c = 0; c < columns; ++c) {
        switch (rng() % 5) {
          case 0: s += cat(" `--", word(rng), "` |"); break;
          case 1: s += cat(" ", std::to_string(rng() % 10000), " |"); break;
          case 2: s += cat(" ", word(rng), " ", word(rng), " ", word(rng), " |"); break;
          default: s += cat(" ", word(rng), " |");
        }
      }
      s += '\n';
    }
    if (rng() % 2) {
      s += cat("\n```sh\nskrib add ", word(rng), ".md https://docs.example.com/d/", std::to_string(section),
               "\n```\n");
    } else {
      s += cat("\n- ", sentence(rng, 6), "\n- ", sentence(rng, 5), "\n");
    }
  }
  return s;
}

// Text written mostly outside ASCII: accented Latin, CJK and emoji words in
// headings, paragraphs, lists and quotes.
inline std::string nonAsciiText(size_t bytes, uint32_t seed) {
  static constexpr const char* kWords[] = {
      "José",   "naïve",  "café",     "Müller",  "garçon", "señor",  "Ångström", "Øresund", "Þór",   "Łódź",
      "文書",   "同期",   "変更",     "会議",    "予定",   "확인",   "회의",     "Привет",  "данные", "Ελλάδα",
      "🚀",     "✅",     "🎉",       "📝",      "ok",     "v2",     "→",        "—",       "«oui»",  "½"};
  std::mt19937 rng(seed);
  auto words = [&](int count) {
    std::string t;
    for (int w = 0; w < count; ++w) {
      if (w) t += ' ';
      const char* pick = kWords[rng() % std::size(kWords)];
      switch (rng() % 10) {
        case 0: t += cat("**", pick, "**"); break;
        case 1: t += cat("*", pick, "*"); break;
        default: t += pick;
      }
    }
    return t;
  };
  std::string s;
  for (size_t n = 0; s.size() < bytes; ++n) {
    if (!s.empty()) s += "\n\n";
    switch (rng() % 5) {
      case 0: s += cat("## ", words(3), " ", std::to_string(n)); break;
      case 1: s += cat("- ", words(6), "\n- ", words(5), "\n  - ", words(4)); break;
      case 2: s += cat("> ", words(8), "\n> ", words(6)); break;
      default: s += cat(words(12), "\n", words(10), " ", std::to_string(n), ".");
    }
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

// `text` with its middle block replaced by one short paragraph: the smallest
// edit that still costs a whole block.
inline std::string oneBlockChanged(const std::string& text) {
  auto blocks = skrib::blocks::Split(text);
  blocks[blocks.size() / 2].Text = "A changed paragraph.";
  std::string out;
  for (const auto& b : blocks) out += (out.empty() ? "" : "\n\n") + b.Text;
  return out + "\n";
}

}  // namespace skrib::bench
