#include "skrib/doc_watch.h"

#include <fmt/format.h>

#include "base/duration.h"

namespace skrib::cli {

namespace {
// The first position is worth a short wait before the first pass, not more:
// without it, the first look starts afresh and looks at every Doc instead.
constexpr auto kPrimeWait = std::chrono::seconds(5);
// A sign-in without Drive access may be given one later (the backend asks
// for its scopes at sign-in); trying again costs one call an hour.
constexpr auto kRetryFeedEvery = std::chrono::hours(1);
}  // namespace

docWatch::docWatch(const Context& ctx, std::unique_ptr<docFeed> feed, const std::vector<api::Sync>& pairs,
                   pollPace::Timing timing, std::string signIn, platform::Wakeup answered)
    : ctx_(ctx),
      feed_(std::move(feed)),
      pairs_(pairs),
      pace_(pairs.size(), timing, Clock::now()),
      signIn_(std::move(signIn)),
      answered_(std::move(answered)) {
  if (feed_) thread_ = std::thread([this] { serve(); });
}

docWatch::~docWatch() {
  {
    std::lock_guard lock(mu_);
    closing_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void docWatch::Prime() {
  if (!feed_ || pairs_.empty()) return;
  auto loaded = loadFeedPosition();
  if (loaded && loaded->signIn == signIn_ && !loaded->pageToken.empty()) {
    saved_ = *loaded;
    pageToken_ = loaded->pageToken;
    seen_ = loaded->seen;
    return;
  }
  auto [ctx, cancel] = WithTimeout(ctx_, kPrimeWait);
  auto start = feed_->StartPageToken(ctx);
  cancel();
  if (start) {
    // Saved once the first pass has reconciled every pair.
    pageToken_ = *start;
    unsaved_ = *start;
    for (size_t i = 0; i < pairs_.size(); ++i) awaiting_.insert(i);
    return;
  }
  failure_ = start.error();
  if (start.error().Is(google::ErrNoDriveAccess)) {
    mode_ = Mode::kNoFeed;
    retryFeedAt_ = Clock::now() + kRetryFeedEvery;
  }
}

bool docWatch::lookedAlone(size_t pair) const { return !byFeed() || !seen_.contains(pairs_[pair].GoogleDocID); }

std::optional<docWatch::Clock::time_point> docWatch::NextDue(Clock::time_point now) const {
  if (!feed_ || busy_ || pairs_.empty()) return std::nullopt;
  std::optional<Clock::time_point> due;
  auto sooner = [&due](Clock::time_point at) {
    if (!due || at < *due) due = at;
  };
  if (byFeed()) sooner(pace_.FeedDue(now));
  if (!byFeed() && retryFeedAt_) sooner(*retryFeedAt_);
  for (size_t i = 0; i < pairs_.size(); ++i) {
    if (lookedAlone(i)) sooner(pace_.PairDue(i, now));
  }
  return due;
}

void docWatch::Poll(Clock::time_point now) {
  if (!feed_ || busy_ || pairs_.empty()) return;
  checkRequest request;
  request.askFeed = byFeed() ? now >= pace_.FeedDue(now) : retryFeedAt_ && now >= *retryFeedAt_;
  for (size_t i = 0; i < pairs_.size(); ++i) {
    if (lookedAlone(i) && now >= pace_.PairDue(i, now)) request.lookAt.push_back(i);
  }
  if (!request.askFeed && request.lookAt.empty()) return;
  if (request.askFeed) {
    pace_.FeedAsked(now);
    if (!byFeed()) retryFeedAt_ = now + kRetryFeedEvery;
  }
  for (size_t i : request.lookAt) pace_.PairAsked(i, now);
  request.pageToken = pageToken_;
  busy_ = true;
  {
    std::lock_guard lock(mu_);
    asked_ = std::move(request);
  }
  cv_.notify_all();
}

void docWatch::serve() {
  for (;;) {
    checkRequest request;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return closing_ || asked_; });
      if (closing_) return;
      request = std::move(*asked_);
      asked_.reset();
    }
    checkResult result = runCheck(ctx_, *feed_, pairs_, request);
    {
      std::lock_guard lock(mu_);
      answer_ = std::move(result);
    }
    answered_.Set();
  }
}

std::vector<size_t> docWatch::Take(Clock::time_point now) {
  answered_.Clear();
  std::optional<checkResult> r;
  {
    std::lock_guard lock(mu_);
    r = std::exchange(answer_, std::nullopt);
  }
  if (!r) return {};
  busy_ = false;
  if (r->slowDownUntil) {
    pace_.SlowDown(now + std::chrono::duration_cast<Clock::duration>(*r->slowDownUntil -
                                                                    std::chrono::system_clock::now()));
  } else if (!r->failure) {
    pace_.WentThrough();
  }
  if (r->failure) failure_ = r->failure;
  switch (r->feed) {
    case checkResult::Feed::kWorks:
      if (!byFeed()) {
        mode_ = Mode::kFeed;
        news_ = Describe();
      }
      retryFeedAt_.reset();
      pageToken_ = r->pageToken;
      unsaved_ = r->pageToken;
      break;
    case checkResult::Feed::kNoAccess:
      if (byFeed()) {
        mode_ = Mode::kNoFeed;
        news_ = Describe();
      }
      retryFeedAt_ = now + kRetryFeedEvery;
      break;
    case checkResult::Feed::kNotAsked:
    case checkResult::Feed::kFailed: break;
  }
  seen_.insert(r->shown.begin(), r->shown.end());
  for (const std::string& gone : r->removed) seen_.erase(gone);
  for (size_t i : r->changed) {
    pace_.Changed(i, now);
    awaiting_.insert(i);
  }
  if (awaiting_.empty()) save();
  std::vector<size_t> reconcile = r->changed;
  for (size_t i : r->unreadable) {
    if (!failing_.contains(i)) reconcile.push_back(i);
  }
  return reconcile;
}

void docWatch::Reconciled(size_t pair, bool failed) {
  // The reconcile read the Doc: as good as a look.
  pace_.PairAsked(pair, Clock::now());
  if (failed) {
    failing_.insert(pair);
  } else {
    failing_.erase(pair);
    awaiting_.erase(pair);
  }
  if (awaiting_.empty()) save();
}

void docWatch::save() {
  if (!unsaved_) return;
  feedPosition position{*unsaved_, signIn_, seen_};
  if (position == saved_ || saveFeedPosition(position)) {
    saved_ = std::move(position);
    unsaved_.reset();
  }
}

std::string docWatch::Describe() const {
  const pollPace::Timing& t = pace_.timing();
  std::string how = byFeed() ? "checking Google Drive's changes feed for Doc edits"
                             : "checking each Doc's revision for edits (this sign-in gives no Google Drive access)";
  return fmt::format("{} every {} while a pair is active, else every {}", how,
                     FormatDuration(std::chrono::duration_cast<Duration>(t.active)),
                     FormatDuration(std::chrono::duration_cast<Duration>(t.slowest)));
}

std::optional<std::string> docWatch::News() { return std::exchange(news_, std::nullopt); }

std::optional<Error> docWatch::Failure() { return std::exchange(failure_, std::nullopt); }

}  // namespace skrib::cli
