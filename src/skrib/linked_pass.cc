#include "skrib/linked_pass.h"

#include <chrono>

#include "skrib/forget_pair.h"
#include "state/state.h"

namespace skrib::cli {

syncengine::Outcome reconcileLinked(const api::Sync& pair, const std::function<syncengine::Outcome()>& pass) {
  // A remove holds the lock only while it deletes two files.
  auto lock = state::PairLock::Take(pair.ID, std::chrono::seconds(30));
  if (!lock) return {std::string(syncengine::kStatusError), "could not lock the pair: " + lock.error().message()};
  auto linked = state::IsLinked(pair.ID);
  if (linked && !*linked) return {std::string(syncengine::kStatusPaused), std::string(kUnlinkedDetail)};
  return pass();
}

}  // namespace skrib::cli
