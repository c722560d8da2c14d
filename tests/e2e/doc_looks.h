// What the sync tests share about the daemon's looks for Doc edits: telling
// them apart from the calls of reconciles, and waiting for what they bring.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "e2e/daemon_harness.h"

namespace skrib::e2e {

// Waits until `done` holds, at most `limit`; how long it took.
template <class F>
std::optional<std::chrono::steady_clock::duration> Within(std::chrono::steady_clock::duration limit, F done) {
  auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < limit) {
    if (done()) return std::chrono::steady_clock::now() - start;
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

// The emulator's calls of reconciles, without the looks between them.
inline json ReconcileCalls(Emulator& emu, const std::string& route = "") {
  json kept = json::array();
  for (const auto& call : emu.Calls(route)) {
    if (!IsLook(call)) kept.push_back(call);
  }
  return kept;
}

}  // namespace skrib::e2e
