#include "skrib/run.h"

#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "api/api.h"
#include "base/atomic_file.h"
#include "base/flags.h"
#include "config/config.h"
#include "platform/ticker.h"
#include "platform/waiter.h"
#include "platform/wakeup.h"
#include "skrib/api_reporter.h"
#include "skrib/command_flags.h"
#include "skrib/commands.h"
#include "skrib/linked_pairs.h"
#include "skrib/output.h"
#include "skrib/service_config.h"
#include "syncengine/google_docs.h"

namespace skrib::cli {

const char kNotLoggedIn[] = "not logged in — run: skrib login";

namespace {

// One loop over a fixed pair list. Its phases:
//   1. enter every pair in the path table and watch each parent folder once;
//   2. reconcile every pair in list order;
//   3. start the poll timer and print the watching line;
//   4. wait for whichever comes first, repeatedly:
//        stop request   -> notice, paused + offline reports, end;
//        revocation     -> the revocation line, end without reports;
//        timer tick     -> reconcile every pair in list order;
//        watcher event  -> a create, write or rename of a linked path
//                          reconciles that pair; anything else is ignored;
//        watcher error  -> print it; lost events reconcile every pair;
//        watcher closed -> end.
// Every wait is a poll on descriptors, so the idle loop sleeps.
class daemonLoop {
 public:
  daemonLoop(const Context& ctx, std::string apiBase, std::string deviceToken, std::vector<api::Sync> pairs,
             Duration interval, const DaemonParts& parts)
      : ctx_(ctx),
        apiBase_(std::move(apiBase)),
        deviceToken_(std::move(deviceToken)),
        pairs_(std::move(pairs)),
        interval_(interval),
        out_(*parts.out),
        err_(*parts.err),
        parts_(parts) {}

  Result<void> Run() {
    auto revoked = platform::Wakeup::Create();
    if (!revoked) return Fail(revoked.error());
    auto stop = platform::Wakeup::Create();
    if (!stop) return Fail(stop.error());
    auto onStop = ctx_.OnDone([&stop] { stop->Set(); });

    std::unique_ptr<syncengine::DocClient> docs = parts_.newDocs(apiBase_, deviceToken_);
    apiReporter reporter(apiBase_, deviceToken_, *revoked);
    engine_ = syncengine::Engine{docs.get(), &reporter, nullptr};

    auto watcher = parts_.newWatcher();
    if (!watcher) return FailWrap("watcher: %w", watcher.error());
    struct closeOnExit {
      platform::Watcher& w;
      ~closeOnExit() { w.Close(); }
    } closer{**watcher};

    watchFolders(**watcher);
    // Nothing writes the pairs' files yet: what a killed run left half
    // written can go.
    syncengine::RemoveLeftovers(pairs_);
    reconcileAll();

    auto ticker = platform::Ticker::Start(interval_);
    if (!ticker) return Fail(ticker.error());
    struct stopOnExit {
      platform::Ticker& t;
      ~stopOnExit() { t.Stop(); }
    } stopper{*ticker};

    out_ << "watching " << pairs_.size() << " file(s); polling Google every " << FormatDuration(interval_)
         << ". Stop with Ctrl-C or `skrib stop`." << std::endl;

    enum { kStop, kRevoked, kTick, kWatch };
    platform::Waiter waiter;
    waiter.Add(stop->fd(), kStop);
    waiter.Add(revoked->fd(), kRevoked);
    waiter.Add(ticker->fd(), kTick);
    waiter.Add((*watcher)->fd(), kWatch);
    for (;;) {
      auto ready = waiter.Wait();
      if (!ready) return Fail(ready.error());
      std::set<int> is(ready->begin(), ready->end());
      if (is.contains(kStop) || ctx_.Done()) {
        out_ << "\nstopping; notifying server (syncs paused + device offline)…" << std::endl;
        reportGoingDown(apiBase_, deviceToken_, pairs_);
        return Ok();
      }
      if (is.contains(kRevoked)) {
        err_ << "\n" << api::ErrDeviceRevoked.message() << "; stopping sync." << std::endl;
        return Ok();
      }
      if (is.contains(kTick) && ticker->Take()) reconcileAll();
      if (is.contains(kWatch)) {
        platform::WatchItem item = (*watcher)->Next();
        switch (item.kind) {
          case platform::WatchItem::Kind::kNone: break;
          case platform::WatchItem::Kind::kClosed: return Ok();
          case platform::WatchItem::Kind::kEvent: onEvent(item.event); break;
          case platform::WatchItem::Kind::kError:
            err_ << "watch error: " << item.error->message() << std::endl;
            // The kernel dropped events: any linked file may have changed
            // unseen.
            if (item.error->Is(platform::ErrEventsLost)) reconcileAll();
            break;
        }
      }
    }
  }

 private:
  void watchFolders(platform::Watcher& watcher) {
    std::set<std::string> watched;
    for (const api::Sync& pair : pairs_) {
      byPath_[pair.LocalPath] = pair;
      std::string folder = DirOf(pair.LocalPath);
      if (watched.contains(folder)) continue;
      if (auto r = watcher.Add(folder); !r) err_ << "watch " << folder << ": " << r.error().message() << std::endl;
      watched.insert(folder);
    }
  }

  void onEvent(const platform::WatchEvent& event) {
    if (!event.Has(platform::kOpCreate) && !event.Has(platform::kOpWrite) && !event.Has(platform::kOpRename)) return;
    auto it = byPath_.find(event.path);
    if (it != byPath_.end()) reconcileStep(it->second);
  }

  // A stop request ends the pass: the rest would only fail on the cancelled
  // context and print an error line each.
  void reconcileAll() {
    for (const api::Sync& pair : pairs_) {
      if (ctx_.Done()) return;
      reconcileStep(pair);
    }
  }

  void reconcileStep(const api::Sync& pair) {
    std::lock_guard lock(reconcileMu_);
    syncengine::Outcome o = engine_.Reconcile(ctx_, pair);
    std::string name = BaseOf(pair.LocalPath);
    if (o.status == syncengine::kStatusSynced) {
      out_ << "• " << name << ": synced" << std::endl;
    } else {
      out_ << "• " << name << ": " << o.status << " — " << o.detail << std::endl;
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
  std::map<std::string, api::Sync> byPath_;  // a path listed twice keeps the later pair
  syncengine::Engine engine_;
  std::mutex reconcileMu_;
};

}  // namespace

DaemonParts realDaemonParts() {
  DaemonParts parts;
  parts.out = &std::cout;
  parts.err = &std::cerr;
  parts.newDocs = [](const std::string& apiBase, const std::string& deviceToken) {
    return syncengine::NewGoogleDocs(apiBase, deviceToken);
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

  auto list = api::ListSyncs(ctx, apiBase, token);
  if (!list) {
    if (list.error().Is(api::ErrDeviceRevoked)) return Fail(list.error());
    return FailWrap("could not list syncs: %w", list.error());
  }
  auto linked = keepLinkedPairs(ctx, apiBase, token, list->Syncs, *parts.out, *parts.err);
  if (!linked) return Fail(linked.error());
  list->Syncs = std::move(*linked);
  if (!list->Connected) {
    *parts.err << "warning: no Google account connected on the dashboard; syncs may error" << std::endl;
  }
  if (list->Syncs.empty()) {
    *parts.out << "no linked files yet — run: skrib add <file.md> (--create | --pick | --doc <url>), then restart"
               << std::endl;
    ctx.Wait();
    reportGoingDown(apiBase, token, {});
    return Ok();
  }
  daemonLoop loop(ctx, apiBase, token, std::move(list->Syncs), interval, parts);
  return loop.Run();
}

int cmdRun(const Args& args) {
  FlagSet flags("run");
  Duration* interval = flags.DurationFlag("interval", std::chrono::hours(1),
                                          "Google poll-interval backstop (local edits sync instantly)", "DURATION");
  std::string* apiOverride = flags.String("api", "", "override API base", "URL");
  // Every pass reads every Doc: faster than once a second only spends the
  // account's request quota.
  requireAtLeast(flags, "interval", interval, std::chrono::seconds(1));
  requireAPIBase(flags, "api", apiOverride, true);
  if (auto exit = parseFlags(flags, args)) return *exit;

  auto service = newService(*apiOverride, *interval);
  if (!service) return fail("service init", service.error());
  auto r = service->manager->Run(*service->adapter);
  if (!r) {
    std::cerr << r.error().message() << std::endl;
    return kExitFailure;
  }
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
