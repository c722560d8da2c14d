#include "skrib/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <optional>
#include <thread>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "api/api.h"
#include "base/atomic_file.h"
#include "base/flags.h"
#include "base/large_buffer.h"
#include "config/config.h"
#include "platform/http_retry.h"
#include "platform/ticker.h"
#include "platform/waiter.h"
#include "platform/wakeup.h"
#include "skrib/api_reporter.h"
#include "skrib/command_flags.h"
#include "skrib/commands.h"
#include "skrib/daemon_words.h"
#include "skrib/doc_watch.h"
#include "skrib/failure_notes.h"
#include "skrib/feed_position.h"
#include "skrib/folder_watches.h"
#include "skrib/follow_rename.h"
#include "skrib/link_checks.h"
#include "skrib/linked_pairs.h"
#include "skrib/linked_pass.h"
#include "skrib/output.h"
#include "skrib/plain_errors.h"
#include "skrib/report_on_change.h"
#include "skrib/run_lock.h"
#include "skrib/service_config.h"
#include "skrib/stamped_lines.h"
#include "state/state.h"
#include "syncengine/google_docs.h"

namespace skrib::cli {

const char kNotLoggedIn[] = "not logged in — run: skrib login";
const Error ErrLoopEndedShown("the sync loop ended");

namespace {

// The same pairs in the same order: what the backend says of their status
// does not count.
bool samePairs(const std::vector<api::Sync>& a, const std::vector<api::Sync>& b) {
  return std::ranges::equal(a, b, [](const api::Sync& x, const api::Sync& y) {
    return x.ID == y.ID && x.LocalPath == y.LocalPath && x.GoogleDocID == y.GoogleDocID;
  });
}

// What the loop has told of each pair (by sync ID), kept over the loop's
// restarts so a problem already told is not told again.
struct toldPairs {
  explicit toldPairs(changeReports::Clock::duration heartbeat) : reports(heartbeat) {}
  std::map<std::string, std::string> problems;  // the problem line shown last; absent: none
  changeReports reports;                        // what the backend was told of each pair
};

// The reconciles the loop hands out, and the moves of renamed files, run by
// a few worker threads. Outcomes come back through `finished`, whose
// descriptor wakes the loop.
class workerPool {
 public:
  struct Done {
    size_t pair;
    syncengine::Outcome outcome;
    std::optional<Result<state::Link>> moved;  // set for a move, which is no pass
  };
  using Work = std::function<syncengine::Outcome(size_t pair)>;
  using Move = std::function<Result<state::Link>(size_t pair, const std::string& to)>;

  workerPool(size_t workers, Work work, Move move, platform::Wakeup finished)
      : work_(std::move(work)), move_(std::move(move)), finished_(std::move(finished)) {
    for (size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { serve(); });
  }
  ~workerPool() { Close(); }

  // The pair's pass, or with `moveTo` the move of its file's pair there.
  void Run(size_t pair, std::optional<std::string> moveTo = std::nullopt) {
    {
      std::lock_guard lock(mu_);
      jobs_.push_back({pair, std::move(moveTo)});
    }
    cv_.notify_one();
  }
  // Outcomes that have come back since the last call.
  std::vector<Done> Take() {
    finished_.Clear();
    std::lock_guard lock(mu_);
    return std::exchange(done_, {});
  }
  int fd() const { return finished_.fd(); }
  size_t size() const { return threads_.size(); }
  // Waits for the reconciles under way (cancel their context first to make
  // that quick); queued ones are dropped.
  void Close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
      jobs_.clear();
    }
    cv_.notify_all();
    for (auto& t : threads_) {
      if (t.joinable()) t.join();
    }
  }

 private:
  void serve() {
    for (;;) {
      job next;
      {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return closed_ || !jobs_.empty(); });
        if (closed_) return;
        next = std::move(jobs_.front());
        jobs_.pop_front();
      }
      Done done{next.pair, {}, std::nullopt};
      if (next.moveTo) {
        done.moved = move_(next.pair, *next.moveTo);
      } else {
        done.outcome = work_(next.pair);
      }
      {
        std::lock_guard lock(mu_);
        done_.push_back(std::move(done));
      }
      finished_.Set();
    }
  }

  struct job {
    size_t pair = 0;
    std::optional<std::string> moveTo;
  };
  Work work_;
  Move move_;
  platform::Wakeup finished_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<job> jobs_;
  std::vector<Done> done_;
  bool closed_ = false;
  std::vector<std::thread> threads_;
};

// One loop over a fixed pair list; it ends with the new list when the
// links or the backend's list change. Its phases:
//   1. enter every pair in the path table and watch each parent folder once;
//   2. reconcile every pair; once each has had its first reconcile, start the
//      poll timer and print the watching line;
//   3. wait for whichever comes first, repeatedly:
//        stop request   -> notice, paused + offline reports, end;
//        revocation     -> the revocation line, end without reports;
//        timer tick     -> list the pairs again (without Doc looks, also
//                          reconcile every pair);
//        a Doc look due -> ask Google which Docs changed (docWatch, on its
//                          own thread); its answer reconciles those pairs;
//        watcher event  -> a create, write or rename of a linked path
//                          reconciles that pair once the saves settle; a
//                          change in the links folder lists the pairs again
//                          shortly; anything else is ignored;
//        list due       -> list the pairs; a different list ends the loop
//                          (the reconciles under way finish) with it;
//        watcher error  -> print it; lost events reconcile every pair;
//        watcher closed -> end;
//        a reconcile    -> its line; a failure schedules its retry, and a
//                          pair in error is tried again at the idle pace
//                          at the latest;
//        a retry or a settled save falling due -> that pair's reconcile, or,
//                          when its file was renamed within its folder,
//                          the move of the pair to the new name (its line;
//                          the links then change and the loop ends).
// Reconciles run on a small worker pool (pairSchedule says which may start),
// and every wait is a poll on descriptors, so the idle loop sleeps.
class daemonLoop {
 public:
  daemonLoop(const Context& ctx, std::string apiBase, std::string deviceToken, std::vector<api::Sync> pairs,
             Duration interval, const DaemonParts& parts, toldPairs& told)
      : ctx_(ctx),
        apiBase_(std::move(apiBase)),
        deviceToken_(std::move(deviceToken)),
        pairs_(std::move(pairs)),
        interval_(interval),
        out_(*parts.out),
        err_(*parts.err),
        parts_(parts),
        told_(told),
        schedule_(pairs_, parts.timing) {}

  // Ends with nothing when the daemon is to end, or with the backend's new
  // list when the pairs to sync have changed.
  Result<std::optional<std::vector<api::Sync>>> Run() {
    using Ended = std::optional<std::vector<api::Sync>>;
    auto revoked = platform::Wakeup::Create();
    if (!revoked) return Fail(revoked.error());
    auto stop = platform::Wakeup::Create();
    if (!stop) return Fail(stop.error());
    auto finished = platform::Wakeup::Create();
    if (!finished) return Fail(finished.error());
    auto onStop = ctx_.OnDone([&stop] { stop->Set(); });

    notingDocs docs(parts_.newDocs(apiBase_, deviceToken_), notes_);
    apiReporter reporter(apiBase_, deviceToken_, *revoked, &notes_);
    engine_ = syncengine::Engine{&docs, &reporter, nullptr};
    engine_.Writes = &ownWrites_;

    auto watcher = parts_.newWatcher();
    if (!watcher) return FailWrap("watcher: %w", watcher.error());
    struct closeOnExit {
      platform::Watcher& w;
      ~closeOnExit() { w.Close(); }
    } closer{**watcher};
    watches_.emplace(**watcher);
    watchFolders();
    for (size_t i = 0; i < pairs_.size(); ++i) fileIDs_[i] = regularFileID(pairs_[i].LocalPath);

    // Nothing writes the pairs' files yet: what a killed run left half
    // written can go.
    syncengine::RemoveLeftovers(pairs_);

    // Reconciles run on a context of their own, so a revocation can end the
    // ones under way as a stop request does.
    auto [work, cancelWork] = WithCancel(ctx_);
    workerPool pool(std::max<size_t>(1, std::min(parts_.workers, pairs_.size())),
                    [this, work = work](size_t i) {
                      return reconcileLinked(pairs_[i], [&] {
                        return reconcileAndReport(work, engine_, told_.reports, pairs_[i]);
                      });
                    },
                    [this, work = work](size_t i, const std::string& to) {
                      return followRename(work, apiBase_, deviceToken_, pairs_[i].ID, to);
                    },
                    std::move(*finished));
    auto answered = platform::Wakeup::Create();
    if (!answered) return Fail(answered.error());
    pollPace::Timing pace = parts_.pace;
    pace.slowest = std::chrono::duration_cast<pollPace::Duration>(interval_);
    watch_ = std::make_unique<docWatch>(work, parts_.newFeed ? parts_.newFeed(apiBase_, deviceToken_) : nullptr,
                                        pairs_, pace, signInDigest(deviceToken_), std::move(*answered));
    watch_->Prime();
    auto shutdown = [&, cancelWork = cancelWork] {
      cancelWork();
      pool.Close();
    };
    size_t busy = 0;
    std::vector<bool> firstDone(pairs_.size(), false);
    size_t firstLeft = pairs_.size();
    for (size_t i = 0; i < pairs_.size(); ++i) schedule_.Trigger(i);

    std::optional<platform::Ticker> ticker;
    struct stopOnExit {
      std::optional<platform::Ticker>& t;
      ~stopOnExit() {
        if (t) t->Stop();
      }
    } stopper{ticker};

    enum { kStop, kRevoked, kTick, kWatch, kFinished, kDocs };
    platform::Waiter waiter;
    waiter.Add(watch_->fd(), kDocs);
    waiter.Add(stop->fd(), kStop);
    waiter.Add(revoked->fd(), kRevoked);
    waiter.Add((*watcher)->fd(), kWatch);
    waiter.Add(pool.fd(), kFinished);
    // Once every pair has had its first reconcile: the poll timer, and the
    // line that says the daemon is at work.
    auto startPolling = [&]() -> Result<void> {
      if (firstLeft > 0 || ticker) return Ok();
      // With Doc looks of their own, the tick only lists the pairs again.
      auto started = platform::Ticker::Start(watch_->On() ? std::max<Duration>(interval_, kListEvery) : interval_);
      if (!started) return Fail(started.error());
      ticker.emplace(std::move(*started));
      waiter.Add(ticker->fd(), kTick);
      if (pairs_.empty()) {
        out_ << "no linked files yet — run: skrib add <file.md> (--create | --pick | --doc <url>); this daemon picks "
                "it up"
             << std::endl;
      } else if (watch_->On()) {
        watch_->News();  // said here
        out_ << "watching " << pairs_.size() << " file(s); " << watch_->Describe()
             << ". Stop with Ctrl-C or `skrib stop`." << std::endl;
      } else {
        out_ << "watching " << pairs_.size() << " file(s); polling Google every " << FormatDuration(interval_)
             << ". Stop with Ctrl-C or `skrib stop`." << std::endl;
      }
      return Ok();
    };
    if (auto r = startPolling(); !r) {
      shutdown();
      return Fail(r.error());
    }
    for (;;) {
      auto now = pairSchedule::Clock::now();
      if (!ctx_.Done()) {
        for (size_t i : schedule_.Start(now, pool.size() - busy)) {
          // Moved away: the next loop syncs the pair under its new name.
          if (moved_[i]) {
            schedule_.Finished(i, false, std::nullopt, now);
            continue;
          }
          ++busy;
          pool.Run(i, renamedTo(i));
        }
        watch_->Poll(now);
      }
      std::optional<pairSchedule::Clock::time_point> due = schedule_.NextDue();
      if (auto look = watch_->NextDue(now); look && (!due || *due > *look)) due = look;
      if (watches_->AnyLost() && (!due || *due > nextRewatch_)) due = nextRewatch_;
      if (listAt_ && (!due || *due > *listAt_)) due = listAt_;
      std::optional<std::chrono::milliseconds> timeout;
      if (due) {
        timeout = std::max(std::chrono::milliseconds(0),
                           std::chrono::ceil<std::chrono::milliseconds>(*due - pairSchedule::Clock::now()));
      }
      auto ready = waiter.Wait(timeout);
      if (!ready) {
        shutdown();
        return Fail(ready.error());
      }
      std::set<int> is(ready->begin(), ready->end());
      if (is.contains(kStop) || ctx_.Done()) {
        // At a terminal the line starts below the ^C the terminal echoed; in
        // a log it would be an empty stamped line.
        out_ << (parts_.outAtTerminal ? "\n" : "") << "stopping; notifying server (syncs paused + device offline)…"
             << std::endl;
        shutdown();
        std::vector<api::Sync> going;
        for (size_t i = 0; i < pairs_.size(); ++i) {
          if (!moved_[i]) going.push_back(pairs_[i]);
        }
        reportGoingDown(apiBase_, deviceToken_, going);
        return Ended();
      }
      if (is.contains(kRevoked)) {
        // The reconciles under way finish (their reports are refused too);
        // nothing new starts.
        pool.Close();
        err_ << "\n" << api::ErrDeviceRevoked.message() << "; stopping sync." << std::endl;
        return FailWrap(api::ErrDeviceRevoked.message(), ErrLoopEndedShown);
      }
      if (is.contains(kFinished)) {
        for (auto& done : pool.Take()) {
          --busy;
          settle(done);
          if (!firstDone[done.pair]) {
            firstDone[done.pair] = true;
            --firstLeft;
          }
        }
        if (auto r = startPolling(); !r) {
          shutdown();
          return Fail(r.error());
        }
      }
      if (is.contains(kTick) && ticker && ticker->Take()) {
        if (!watch_->On()) triggerAll();
        listAt_ = pairSchedule::Clock::now();
      }
      if (is.contains(kDocs)) {
        for (size_t i : watch_->Take(pairSchedule::Clock::now())) schedule_.Trigger(i);
        // Said after the watching line, which says it first.
        if (auto news = watch_->News(); news && ticker) out_ << "now " << *news << std::endl;
        if (auto failure = watch_->Failure(); failure && parts_.verbose && !ctx_.Done()) {
          err_ << "could not check the Docs for edits: " << failure->message() << std::endl;
        }
      }
      if (watches_->AnyLost() && pairSchedule::Clock::now() >= nextRewatch_) {
        for (const std::string& folder : watches_->Retry()) rewatched(folder);
        nextRewatch_ = pairSchedule::Clock::now() + kRewatchEvery;
      }
      if (is.contains(kWatch)) {
        platform::WatchItem item = (*watcher)->Next();
        switch (item.kind) {
          case platform::WatchItem::Kind::kNone: break;
          case platform::WatchItem::Kind::kClosed:
            shutdown();
            return Fail("the file watcher stopped");
          case platform::WatchItem::Kind::kEvent: onEvent(item.event); break;
          case platform::WatchItem::Kind::kError:
            err_ << "watch error: " << item.error->message() << std::endl;
            // The kernel dropped events: any linked file may have changed
            // unseen, and so may the links.
            if (item.error->Is(platform::ErrEventsLost)) {
              triggerAll();
              listAt_ = pairSchedule::Clock::now();
            }
            break;
        }
      }
      if (listAt_ && pairSchedule::Clock::now() >= *listAt_ && !ctx_.Done()) {
        listAt_.reset();
        auto listed = listAgain(*revoked);
        if (listed) {
          // The reconciles under way finish; the next loop starts every pair
          // afresh.
          pool.Close();
          for (auto& done : pool.Take()) settle(done);
          return Ended(std::move(*listed));
        }
      }
    }
  }

 private:
  void watchFolders() {
    std::set<std::string> tried;
    for (size_t i = 0; i < pairs_.size(); ++i) {
      const api::Sync& pair = pairs_[i];
      byPath_[pair.LocalPath] = i;
      // A linked symbolic link's file is saved in its own folder.
      if (!pair.RealPath.empty()) byPath_.emplace(pair.RealPath, i);
      for (const std::string& folder : {DirOf(pair.LocalPath), DirOf(pair.RealPath)}) {
        if (folder == "." || tried.contains(folder)) continue;
        if (auto r = watches_->Add(folder); !r) err_ << "watch " << folder << ": " << r.error().message() << std::endl;
        tried.insert(folder);
      }
    }
    // `skrib add` records a new pair there while this loop runs. The folder
    // is not made here: its absence is how links from before it existed are
    // recognised, so until `add` makes it, its parent is watched for it.
    auto links = state::LinksDir();
    if (!links) return;
    linksDir_ = *links;
    struct stat st;
    std::string watched = ::stat(links->c_str(), &st) == 0 ? *links : DirOf(*links);
    if (tried.contains(watched)) return;
    if (auto r = watches_->Add(watched); !r) err_ << "watch " << watched << ": " << r.error().message() << std::endl;
  }

  // The backend's list when the pairs this computer syncs are no longer
  // those of this loop; nothing when they are the same or the list cannot
  // be had now (the next poll tries again).
  std::optional<std::vector<api::Sync>> listAgain(platform::Wakeup& revoked) {
    auto list = api::ListSyncs(ctx_, apiBase_, deviceToken_);
    if (!list) {
      if (list.error().Is(api::ErrDeviceRevoked)) revoked.Set();
      if (parts_.verbose && !ctx_.Done()) err_ << "could not list syncs: " << list.error().message() << std::endl;
      return std::nullopt;
    }
    auto links = state::LoadLinks();
    if (!links) {
      if (parts_.verbose) err_ << "could not read this computer's links: " << links.error().message() << std::endl;
      return std::nullopt;
    }
    if (samePairs(selectLinkedPairs(list->Syncs, *links).kept, pairs_)) return std::nullopt;
    return std::move(list->Syncs);
  }

  // A folder is watched again after it was gone: its files may have come
  // back before the watch did.
  void rewatched(const std::string& folder) {
    for (size_t i = 0; i < pairs_.size(); ++i) {
      struct stat st;
      if (DirOf(pairs_[i].LocalPath) == folder && ::stat(pairs_[i].LocalPath.c_str(), &st) == 0) {
        schedule_.Saved(i, pairSchedule::Clock::now());
      }
    }
  }

  void onEvent(const platform::WatchEvent& event) {
    for (const std::string& folder : watches_->Handle(event)) rewatched(folder);
    if (!linksDir_.empty() && (DirOf(event.path) == linksDir_ || event.path == linksDir_)) {
      // A link is written whole and then renamed into place: a moment's wait
      // lists once for the lot.
      if (!listAt_) listAt_ = pairSchedule::Clock::now() + kListSettle;
      return;
    }
    if (!event.Has(platform::kOpCreate) && !event.Has(platform::kOpWrite) && !event.Has(platform::kOpRename)) return;
    auto it = byPath_.find(event.path);
    if (it == byPath_.end()) return;
    // Which file it is now, for finding it again should it be renamed.
    if (auto id = regularFileID(pairs_[it->second].LocalPath)) fileIDs_[it->second] = id;
    // The engine's own write of the file is already in agreement.
    if (!ownWrites_.Consume(pairs_[it->second].LocalPath)) {
      schedule_.Saved(it->second, pairSchedule::Clock::now());
      watch_->Changed(it->second, pairSchedule::Clock::now());
    }
  }

  // A line waiting for its turn; no stream: nothing to say.
  struct heldLine {
    std::ostream* to = nullptr;
    std::string text;
    void print() const {
      if (to) *to << text << std::endl;
    }
  };

  // Prints the pair's line; in the first pass, once the lines of the pairs
  // before it are out.
  void show(size_t i, const heldLine& line) {
    if (firstPrinted_ < pairs_.size()) {
      if (!firstLines_[i]) {
        firstLines_[i] = line;
        while (firstPrinted_ < pairs_.size() && firstLines_[firstPrinted_]) firstLines_[firstPrinted_++]->print();
      } else {
        laterLines_.push_back(line);
      }
      if (firstPrinted_ == pairs_.size()) {
        for (const heldLine& later : std::exchange(laterLines_, {})) later.print();
      }
    } else {
      line.print();
    }
  }

  // What the pair's outcome says: something done, a problem not told
  // before, a return from a problem, or nothing.
  heldLine tell(const api::Sync& pair, const syncengine::Outcome& o, const std::optional<Error>& cause) {
    struct stat st;
    bool gone = o.status == syncengine::kStatusError && ::stat(pair.LocalPath.c_str(), &st) != 0 && errno == ENOENT;
    auto shown = told_.problems.find(pair.ID);
    pairNews news = tellOutcome(o, pair.LocalPath, cause, gone, shown != told_.problems.end());
    std::string head = "• " + BaseOf(pair.LocalPath) + ": ";
    switch (news.kind) {
      case pairNews::Kind::kQuiet: return {};
      case pairNews::Kind::kDone:
        if (shown != told_.problems.end()) told_.problems.erase(shown);
        return {&out_, head + news.text};
      case pairNews::Kind::kProblem: break;
    }
    if (shown != told_.problems.end() && shown->second == news.text) return {};
    told_.problems[pair.ID] = news.text;
    std::string text = head + news.text;
    if (parts_.verbose && news.raw != news.text) text += "\n  detail: " + news.raw;
    return {&err_, text};
  }

  // The file's new name when the pair's file was renamed within its folder
  // and the old name has not come back (see follow_rename.h). A pair bound
  // to a file behind a symbolic link is left as it is.
  std::optional<std::string> renamedTo(size_t i) const {
    const api::Sync& pair = pairs_[i];
    if (!fileIDs_[i] || (!pair.RealPath.empty() && pair.RealPath != pair.LocalPath)) return std::nullopt;
    return renamedWithinFolder(pair.LocalPath, *fileIDs_[i]);
  }

  void settle(const workerPool::Done& done) {
    if (done.moved) {
      finishMove(done.pair, *done.moved);
    } else {
      finish(done.pair, done.outcome);
    }
  }

  // A move's line. A move that failed is tried again after a backoff, as a
  // failed pass is.
  void finishMove(size_t i, const Result<state::Link>& moved) {
    const api::Sync& pair = pairs_[i];
    const std::string head = "• " + BaseOf(pair.LocalPath) + ": ";
    const auto now = pairSchedule::Clock::now();
    if (moved) {
      moved_[i] = true;
      told_.problems.erase(pair.ID);
      show(i, {&out_, head + "moved to " + BaseOf(moved->LocalPath) + "; it still syncs with " +
                          docLabel(moved->DocTitle, moved->DocID)});
      schedule_.Finished(i, false, std::nullopt, now);
      // The new link lists the pairs again anyway; this does not wait for
      // its event.
      if (!listAt_) listAt_ = now;
      return;
    }
    heldLine line;
    if (!ctx_.Done()) {
      const plainError plain = explain(moved.error());
      std::string text = "renamed, but the move could not be recorded: " + plain.text();
      if (auto shown = told_.problems.find(pair.ID); shown == told_.problems.end() || shown->second != text) {
        told_.problems[pair.ID] = text;
        line = {&err_, head + text};
        if (std::string raw = rawDetail(moved.error(), plain); parts_.verbose && !raw.empty()) {
          line.text += "\n  detail: " + raw;
        }
      }
    }
    show(i, line);
    if (!ctx_.Done()) schedule_.Finished(i, true, std::nullopt, now);
  }

  void triggerAll() {
    for (size_t i = 0; i < pairs_.size(); ++i) schedule_.Trigger(i);
  }

  // The pair's news (that of the first pass in list order), and its retry
  // when a call to Google or the backend failed. A failure of the pair's own
  // (a missing file, a construct the dialect lacks) waits for the user.
  void finish(size_t i, const syncengine::Outcome& o) {
    const api::Sync& pair = pairs_[i];
    std::string name = BaseOf(pair.LocalPath);
    failureNote docs = notes_.Take(pair.GoogleDocID);
    failureNote report = notes_.Take(pair.ID);
    // A reconcile cut short by the stop has nothing to tell.
    heldLine line = ctx_.Done() && o.status == syncengine::kStatusError ? heldLine{} : tell(pair, o, docs.last);
    show(i, line);
    if (auto id = regularFileID(pair.LocalPath)) fileIDs_[i] = id;
    if (ctx_.Done()) return;
    bool failed = report.failed || (o.status == syncengine::kStatusError && docs.failed) || o.readAgain;
    std::optional<std::chrono::system_clock::time_point> asked = docs.retryAt;
    if (report.retryAt && (!asked || *asked < *report.retryAt)) asked = report.retryAt;
    std::optional<pairSchedule::Clock::time_point> notBefore;
    if (asked) notBefore = pairSchedule::Clock::now() + (*asked - std::chrono::system_clock::now());
    const auto now = pairSchedule::Clock::now();
    auto retry = schedule_.Finished(i, failed, notBefore, now);
    if (o.status == syncengine::kStatusError && watch_->On()) {
      // Without a pass over every pair each tick, what ends a failure and is
      // announced neither by Google nor by the file watcher (edit access
      // given, room made on the disk) is met at the idle pace.
      auto by = now + std::chrono::duration_cast<pairSchedule::Duration>(interval_);
      if (notBefore && *notBefore > by) by = *notBefore;
      schedule_.RunBy(i, by);
      if (!retry || *retry > by) retry = by;
    }
    watch_->Reconciled(i, failed);
    if (report.reportFailed && retry) {
      auto at = std::chrono::system_clock::now() + (*retry - pairSchedule::Clock::now());
      err_ << "report " << name << ": " << report.reportFailed->message() << "; will retry at "
           << platform::ClockText(at) << std::endl;
    }
  }

  const Context& ctx_;
  const std::string apiBase_;
  const std::string deviceToken_;
  const std::vector<api::Sync> pairs_;
  const Duration interval_;
  std::ostream& out_;
  std::ostream& err_;
  const DaemonParts& parts_;
  toldPairs& told_;
  static constexpr auto kRewatchEvery = std::chrono::seconds(1);
  static constexpr auto kListSettle = std::chrono::milliseconds(100);
  // Docs are looked at by docWatch; the backend's list is asked for again
  // this often (or at `interval`, when slower).
  static constexpr auto kListEvery = std::chrono::hours(1);
  std::unique_ptr<docWatch> watch_;
  std::string linksDir_;  // watched; empty: could not be
  std::optional<pairSchedule::Clock::time_point> listAt_;
  std::map<std::string, size_t> byPath_;  // unique: a later pair repeating a file was refused
  std::optional<folderWatches> watches_;
  // Lines of the first pass wait for those of the pairs before them.
  std::vector<std::optional<heldLine>> firstLines_ = std::vector<std::optional<heldLine>>(pairs_.size());
  size_t firstPrinted_ = 0;
  std::vector<heldLine> laterLines_;
  pairSchedule::Clock::time_point nextRewatch_{};
  // Each pair's file as last seen, to find it again under a new name.
  std::vector<std::optional<fileID>> fileIDs_ = std::vector<std::optional<fileID>>(pairs_.size());
  std::vector<bool> moved_ = std::vector<bool>(pairs_.size(), false);
  pairSchedule schedule_;
  failureNotes notes_;
  syncengine::Engine engine_;
  syncengine::OwnWrites ownWrites_;
};

// The pair list, asked for until the backend answers: a backend that is down
// or unreachable at start (after a reboot, before the network is up) must
// not leave a daemon that looks alive and does nothing. Nothing when the
// context ends first.
Result<std::optional<api::SyncList>> listSyncs(const Context& ctx, const std::string& apiBase,
                                               const std::string& token, const DaemonParts& parts) {
  const struct {
    std::chrono::milliseconds base, cap;
  } backoff{parts.listRetryBase, parts.listRetryCap};
  for (int failures = 0;; ++failures) {
    auto list = api::ListSyncs(ctx, apiBase, token);
    if (list) return std::optional<api::SyncList>(std::move(*list));
    if (list.error().Is(api::ErrDeviceRevoked)) return Fail(list.error());
    if (ctx.Done()) return std::optional<api::SyncList>();
    // Jitter over the upper half of the bound: never at once, never in step
    // with other devices.
    std::chrono::milliseconds bound = backoff.base;
    for (int i = 0; i < failures && bound < backoff.cap; ++i) bound *= 2;
    bound = std::min(bound, backoff.cap);
    auto wait = bound / 2 + platform::BackoffDelay(platform::RetryPolicy{.base = bound / 2, .cap = bound / 2}, 0);
    *parts.err << "could not list syncs: " << list.error().message() << "; retrying in "
               << FormatDuration(std::chrono::duration_cast<Duration>(std::chrono::ceil<std::chrono::seconds>(wait)))
               << std::endl;
    if (ctx.WaitFor(wait)) return std::optional<api::SyncList>();
  }
}

}  // namespace

DaemonParts realDaemonParts() {
  DaemonParts parts;
  parts.out = &std::cout;
  parts.err = &std::cerr;
  // The Docs client and the feed share one token source: one vend serves
  // both.
  parts.outAtTerminal = ::isatty(STDOUT_FILENO) == 1;
  auto tokens = std::make_shared<std::shared_ptr<google::TokenSource>>();
  parts.newDocs = [tokens](const std::string& apiBase, const std::string& deviceToken) {
    google::Client client = google::NewClient(apiBase, deviceToken);
    *tokens = client.Tokens;
    return std::unique_ptr<syncengine::DocClient>(std::make_unique<syncengine::GoogleDocs>(std::move(client)));
  };
  parts.newFeed = [tokens](const std::string& apiBase, const std::string& deviceToken) {
    google::Client client = google::NewClient(apiBase, deviceToken);
    if (*tokens && (*tokens)->APIBase == apiBase && (*tokens)->DeviceToken == deviceToken) client.Tokens = *tokens;
    return newGoogleFeed(std::move(client));
  };
  parts.newWatcher = platform::NewWatcher;
  return parts;
}

Result<void> runDaemon(const Context& ctx, const std::string& apiOverride, Duration interval) {
  return runDaemon(ctx, apiOverride, interval, realDaemonParts());
}

Result<void> runDaemon(const Context& ctx, const std::string& apiOverride, Duration interval,
                       const DaemonParts& parts) {
  auto creds = config::Load();
  if (!creds) return Fail(creds.error());
  if (!creds->has_value() || (*creds)->DeviceToken.empty()) return Fail(kNotLoggedIn);
  const std::string apiBase = apiOverride.empty() ? (*creds)->APIBase : apiOverride;
  const std::string& token = (*creds)->DeviceToken;

  auto listed = listSyncs(ctx, apiBase, token, parts);
  if (!listed) return Fail(listed.error());
  if (!*listed) return Ok();  // stopped before the backend answered
  if (!(*listed)->Connected) {
    *parts.err << "warning: no Google account connected on the dashboard; syncs may error" << std::endl;
  }
  std::vector<api::Sync> syncs = std::move((*listed)->Syncs);
  toldPairs told(parts.heartbeat.value_or(changeReports::HeartbeatFor(interval)));
  for (;;) {
    // A refused pair is a problem like any other: its line goes with the
    // errors.
    auto linked = keepLinkedPairs(ctx, apiBase, token, syncs, *parts.err, *parts.err);
    if (!linked) return Fail(linked.error());
    daemonLoop loop(ctx, apiBase, token, std::move(*linked), interval, parts, told);
    auto ended = loop.Run();
    if (!ended) return Fail(ended.error());
    if (!*ended) return Ok();
    syncs = std::move(**ended);
  }
}

int cmdRun(const Args& args) {
  FlagSet flags("run");
  Duration* interval = flags.DurationFlag(
      "interval", std::chrono::duration_cast<Duration>(pollPace::kDefaults.slowest),
      "the slowest pace of Doc checks: every 5s while a pair is active, else this (local edits sync instantly); "
      "a pair in error is tried again at least this often",
      "DURATION");
  std::string* apiOverride = flags.String("api", "", "override API base", "URL");
  bool* quiet = flags.Bool("quiet", false, "print errors only");
  bool* verbose = flags.Bool("verbose", false, "add the raw transport detail to each error");
  // Faster than once a second only spends the account's request quota.
  requireAtLeast(flags, "interval", interval, std::chrono::seconds(1));
  requireAPIBase(flags, "api", apiOverride, true);
  if (auto exit = parseFlags(flags, args)) return *exit;

  // The daemon holds a large pair's texts for a reconcile, then idles.
  ReturnLargeBlocksOnFree();
  auto base = config::baseDir();
  if (!base) return fail("run", base.error());
  auto lock = runLock::Take(*base + "/skrib");
  if (!lock) return fail("run", lock.error());

  // A log file, a pipe: every line carries its time. The streams keep the
  // stamping to the process's end, so it is never freed under them.
  if (!::isatty(STDOUT_FILENO)) std::cout.rdbuf(new stampedLines(std::cout.rdbuf()));
  if (!::isatty(STDERR_FILENO)) std::cerr.rdbuf(new stampedLines(std::cerr.rdbuf()));
  static std::ostream nowhere(nullptr);
  DaemonParts parts = realDaemonParts();
  if (*quiet) parts.out = &nowhere;
  parts.verbose = *verbose;

  auto service = newService(*apiOverride, *interval, [parts](const Context& ctx, const std::string& api, Duration d) {
    return runDaemon(ctx, api, d, parts);
  });
  if (!service) return fail("service init", service.error());
  auto r = service->manager->Run(*service->adapter);
  if (!r) {
    std::cerr << r.error().message() << std::endl;
    return kExitFailure;
  }
  // The loop ended with an error (a revoked device, a watcher gone): exit 1,
  // so the service manager sees it and `skrib status` does not say running.
  if (service->adapter->ended() && service->adapter->failed()) return kExitFailure;
  if (!service->adapter->ended()) {
    // The loop overran the stop's wait: leave without running the exit
    // handlers under its feet.
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(kExitOK);
  }
  return kExitOK;
}

}  // namespace skrib::cli
