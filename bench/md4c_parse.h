// What the Canonicalize benches share: md4c parsing a text with its
// pipe-table extension and nothing done per event (the baseline), and the
// CPU time of the calling thread.
#pragma once

#include <md4c.h>
#include <time.h>

#include <string>

namespace skrib::bench {

inline double threadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

inline bool md4cParse(const std::string& text) {
  MD_PARSER callbacks{};
  callbacks.flags = MD_FLAG_TABLES;
  callbacks.enter_block = [](MD_BLOCKTYPE, void*, void*) { return 0; };
  callbacks.leave_block = [](MD_BLOCKTYPE, void*, void*) { return 0; };
  callbacks.enter_span = [](MD_SPANTYPE, void*, void*) { return 0; };
  callbacks.leave_span = [](MD_SPANTYPE, void*, void*) { return 0; };
  callbacks.text = [](MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; };
  return md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &callbacks, nullptr) == 0;
}

}  // namespace skrib::bench
