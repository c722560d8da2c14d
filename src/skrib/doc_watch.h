// How the daemon notices edits made in the Docs: looks at Google (see
// doc_check.h) run on a thread of their own at the pace pollPace sets, and
// their answers come back through a descriptor the loop waits on. The
// feed's position is saved only once every pair it flagged has been
// reconciled, so a daemon stopped in between lists those changes again.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api/api.h"
#include "base/context.h"
#include "platform/wakeup.h"
#include "skrib/doc_check.h"
#include "skrib/feed_position.h"
#include "skrib/poll_pace.h"

namespace skrib::cli {

class docWatch {
 public:
  using Clock = pollPace::Clock;

  // `feed` may be null: then Docs are never looked at (every pass is the
  // caller's). `signIn` is signInDigest of the device token.
  docWatch(const Context& ctx, std::unique_ptr<docFeed> feed, const std::vector<api::Sync>& pairs,
           pollPace::Timing timing, std::string signIn, platform::Wakeup answered);
  ~docWatch();

  bool On() const { return feed_ != nullptr; }
  // Before the first pass: the saved position, or else a new one (waiting
  // a few seconds at most), so no edit made during the first pass is missed.
  void Prime();
  int fd() const { return answered_.fd(); }

  // When a look falls due; nothing while one is under way (its answer wakes
  // the loop) or when Docs are not looked at.
  std::optional<Clock::time_point> NextDue(Clock::time_point now) const;
  // Starts the look that is due, unless one is under way.
  void Poll(Clock::time_point now);
  // The answer of the last look, once: the pairs to reconcile, those whose
  // Doc changed and those whose Doc could not be read (unless already
  // failing, and so retried by the schedule on its own).
  std::vector<size_t> Take(Clock::time_point now);

  // The pair's file was saved: it is active for a while, and the reconcile
  // coming reads its Doc, so its own look can wait a pace.
  void Changed(size_t pair, Clock::time_point now) {
    pace_.Changed(pair, now);
    pace_.PairAsked(pair, now);
  }
  // A reconcile of the pair ended; `failed`: a call failed and it will be
  // tried again.
  void Reconciled(size_t pair, bool failed);

  // How Doc edits are noticed, for the daemon's watching line.
  std::string Describe() const;
  // A change of that since it was last said, once.
  std::optional<std::string> News();
  // The last look's failure, for --verbose; once.
  std::optional<Error> Failure();

 private:
  bool byFeed() const { return mode_ == Mode::kFeed; }
  // Pairs whose Doc the feed cannot be relied on to show.
  bool lookedAlone(size_t pair) const;
  void save();
  void serve();

  enum class Mode { kFeed, kNoFeed };

  Context ctx_;
  std::unique_ptr<docFeed> feed_;
  const std::vector<api::Sync>& pairs_;
  pollPace pace_;
  std::string signIn_;
  platform::Wakeup answered_;

  Mode mode_ = Mode::kFeed;
  std::optional<Clock::time_point> retryFeedAt_;  // without access: when to try the feed again
  std::string pageToken_;                          // where the next look reads the feed from
  std::optional<std::string> unsaved_;             // a position waiting for its reconciles
  std::set<size_t> awaiting_;                      // pairs flagged since the last save
  std::set<size_t> failing_;                       // pairs whose last reconcile failed: retried on their own
  std::set<std::string> seen_;                     // Docs the feed has shown
  feedPosition saved_;
  std::optional<std::string> news_;
  std::optional<Error> failure_;

  // The look thread's side, under mu_.
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<checkRequest> asked_;
  std::optional<checkResult> answer_;
  bool busy_ = false;
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace skrib::cli
