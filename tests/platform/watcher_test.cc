/*
 * Runs a real Watcher on temporary folders, makes changes with plain system calls and checks which
 * events come out. MustWatch starts the watch, the test then changes files, and a Collector drains
 * the watcher until the wanted event arrives, sleeping on the watcher's descriptor in between. The
 * remaining tests cover refused folders and the lasting end of the stream after Close.
 */
#include "platform/watcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/waiter.h"
#include "testutil/temp_dir.h"

namespace skrib::platform {
namespace {

using namespace std::chrono_literals;

void WriteFile(const std::string& path, const std::string& data) {
  // O_TRUNC rewrites an existing file under the same name, so the one helper serves both as "new
  // file" and as "in-place save".
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A failed ASSERT returns only from this helper, not from the test that called it, and it needs
  // a void function.
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(static_cast<ssize_t>(data.size()), write(fd, data.data(), data.size()));
  close(fd);
}

std::string Describe(const std::vector<WatchEvent>& seen) {
  std::string out;
  for (const auto& e : seen) out += "  " + OpsString(e.ops) + " " + e.path + "\n";
  return out;
}

// Takes items until an event for `path` carrying all of `ops` arrives; the
// events taken are kept in `seen` for the failure message.
class Collector {
 public:
  // Holds only a reference, so the watcher must outlive the collector.
  explicit Collector(Watcher& w) : w_(w) { waiter_.Add(w.fd(), 0); }

  // Drains Next before it sleeps, and looks at the deadline only once the queue is empty, so
  // events already queued are found even with a tiny limit. Gives nullopt when time runs out, the
  // stream closes or the wait fails.
  std::optional<WatchEvent> Await(const std::string& path, unsigned ops, std::chrono::milliseconds limit = 5s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      WatchItem item = w_.Next();
      if (item.kind == WatchItem::Kind::kEvent) {
        seen.push_back(item.event);
        // Extra bits are allowed: an event with create and write satisfies a wait for create
        // alone, but not the other way round.
        if (item.event.path == path && (item.event.ops & ops) == ops) return item.event;
        continue;
      }
      if (item.kind == WatchItem::Kind::kError) {
        // The error fails the test, yet the loop goes on so that later events still reach `seen`.
        ADD_FAILURE() << "watch error: " << item.error->message();
        continue;
      }
      if (item.kind == WatchItem::Kind::kClosed) return std::nullopt;
      // The cast cuts towards zero, so with 0.6 ms left this is 0 and the wait ends rather than
      // spinning on zero timeouts.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) return std::nullopt;
      auto ready = waiter_.Wait(left);
      // Only a failed wait ends here. After any other return the loop drains again and the
      // deadline check decides.
      if (!ready) return std::nullopt;
    }
  }

  // Events taken so far for `path`.
  std::vector<WatchEvent> For(const std::string& path) const {
    // Looks only at what Await has already taken and reads nothing new from the watcher.
    std::vector<WatchEvent> out;
    for (const auto& e : seen) {
      if (e.path == path) out.push_back(e);
    }
    return out;
  }

  std::vector<WatchEvent> seen;

 private:
  Watcher& w_;
  Waiter waiter_;
};

std::unique_ptr<Watcher> MustWatch(const std::string& dir) {
  auto w = NewWatcher();
  EXPECT_TRUE(w.has_value()) << w.error().message();
  auto added = (*w)->Add(dir);
  EXPECT_TRUE(added.has_value()) << added.error().message();
  return std::move(*w);
}

// What editors and the engine do to a watched folder, and the event each
// must raise for the file concerned.
TEST(WatcherTest, ReportsEachKindOfChange) {
  struct Case {
    const char* name;
    std::vector<std::string> existing;  // files there before the watch starts
    std::function<void(const std::string& dir)> act;
    const char* path;  // relative to the folder
    unsigned ops;
  };
  const Case cases[] = {
      {"new file", {}, [](const std::string& d) { WriteFile(d + "/a.md", "# A\n"); }, "a.md", kOpCreate},
      {"in-place save", {"a.md"}, [](const std::string& d) { WriteFile(d + "/a.md", "new\n"); }, "a.md", kOpWrite},
      {"save by rename over the name", {"a.md"},
       [](const std::string& d) {
         // The swap file raises events of its own in the watched folder; Await passes over them
         // because their path differs. The rename then has to show up as a create of a.md, not as
         // a write.
         WriteFile(d + "/.a.md.swp", "new\n");
         ASSERT_EQ(0, rename((d + "/.a.md.swp").c_str(), (d + "/a.md").c_str()));
       },
       "a.md", kOpCreate},
      {"remove", {"a.md"}, [](const std::string& d) { ASSERT_EQ(0, unlink((d + "/a.md").c_str())); }, "a.md",
       kOpRemove},
      {"chmod", {"a.md"}, [](const std::string& d) { ASSERT_EQ(0, chmod((d + "/a.md").c_str(), 0600)); }, "a.md",
       kOpChmod},
      {"moved away", {"a.md"},
       [](const std::string& d) { ASSERT_EQ(0, rename((d + "/a.md").c_str(), (d + "/b.md").c_str())); }, "a.md",
       kOpRename},
      {"moved away, new name", {"a.md"},
       [](const std::string& d) { ASSERT_EQ(0, rename((d + "/a.md").c_str(), (d + "/b.md").c_str())); }, "b.md",
       kOpCreate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::TempDir dir;
    // Must come before the watch starts. Otherwise the setup's own create of a.md would satisfy
    // the "save by rename" case without the rename being noticed.
    for (const auto& f : c.existing) WriteFile(dir.path() + "/" + f, "old\n");
    auto w = MustWatch(dir.path());
    Collector events(*w);
    c.act(dir.path());
    const std::string want = dir.path() + "/" + c.path;
    EXPECT_TRUE(events.Await(want, c.ops)) << "no " << OpsString(c.ops) << " for " << want << "; saw:\n"
                                           << Describe(events.seen);
  }
}

TEST(WatcherTest, EventsOfOneFileNeverCarryAnotherPath) {
  testutil::TempDir dir;
  WriteFile(dir.path() + "/a.md", "a\n");
  WriteFile(dir.path() + "/b.md", "b\n");
  auto w = MustWatch(dir.path());
  Collector events(*w);
  WriteFile(dir.path() + "/b.md", "b2\n");
  // Absence cannot be waited for, so a last file marks the end: once its create has arrived, the
  // earlier write to b.md has been taken too, and an empty list for a.md means something.
  WriteFile(dir.path() + "/sentinel", "");
  ASSERT_TRUE(events.Await(dir.path() + "/sentinel", kOpCreate)) << Describe(events.seen);
  EXPECT_TRUE(events.For(dir.path() + "/a.md").empty()) << Describe(events.seen);
  EXPECT_FALSE(events.For(dir.path() + "/b.md").empty()) << Describe(events.seen);
}

TEST(WatcherTest, WatchesSeveralFoldersWithTheirOwnPaths) {
  testutil::TempDir one, two;
  auto w = MustWatch(one.path() + "/");  // a trailing slash does not double in paths
  ASSERT_TRUE(w->Add(two.path()).has_value());
  ASSERT_TRUE(w->Add(two.path()).has_value());  // twice is harmless
  Collector events(*w);
  // The same file name in both folders, so only the folder part can tell the two events apart.
  WriteFile(one.path() + "/x.md", "1\n");
  WriteFile(two.path() + "/x.md", "2\n");
  // Awaited in the order written. An event taken while waiting for another goes to `seen`, and a
  // later Await does not look there.
  EXPECT_TRUE(events.Await(one.path() + "/x.md", kOpCreate)) << Describe(events.seen);
  EXPECT_TRUE(events.Await(two.path() + "/x.md", kOpCreate)) << Describe(events.seen);
}

TEST(WatcherTest, RemovingTheWatchedFolderIsReportedForTheFolder) {
  testutil::TempDir dir;
  const std::string sub = dir.path() + "/notes";
  ASSERT_EQ(0, mkdir(sub.c_str(), 0700));
  // Watches the subfolder and not its parent, so the removal has to be reported by the folder's
  // own watch, under its path with no file name added.
  auto w = MustWatch(sub);
  Collector events(*w);
  ASSERT_EQ(0, rmdir(sub.c_str()));
  EXPECT_TRUE(events.Await(sub, kOpRemove)) << Describe(events.seen);
}

TEST(WatcherTest, AddRefusesWhatIsNotAFolder) {
  testutil::TempDir dir;
  WriteFile(dir.path() + "/file.md", "x\n");
  auto w = NewWatcher();
  ASSERT_TRUE(w.has_value());
  struct Case {
    std::string path;
    const char* error;
  } cases[] = {
      {dir.path() + "/missing", "No such file or directory"},
      {dir.path() + "/file.md", "Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto added = (*w)->Add(c.path);
    ASSERT_FALSE(added.has_value());
    EXPECT_EQ(c.error, added.error().message());
  }
}

TEST(WatcherTest, CloseEndsTheStreamForAWaitingLoop) {
  testutil::TempDir dir;
  auto w = MustWatch(dir.path());
  Waiter waiter;
  waiter.Add(w->fd(), 7);
  std::thread closer([&] {
    // Gives the main thread time to block in Wait. If Close still came first, the result would be
    // the same, because the end stays readable.
    std::this_thread::sleep_for(20ms);
    w->Close();
  });
  auto ready = waiter.Wait(10s);
  // Joined before the first ASSERT: an early return with the thread still joinable would end the
  // whole process through std::terminate.
  closer.join();
  ASSERT_TRUE(ready.has_value());
  EXPECT_EQ(std::vector<int>{7}, *ready);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(WatchItem::Kind::kClosed, w->Next().kind);
  // The end stays visible to every later wait, and nothing more is watched.
  EXPECT_EQ(std::vector<int>{7}, *waiter.Wait(0ms));
  // A change after the close must not surface as an event; Next keeps answering closed.
  WriteFile(dir.path() + "/late.md", "x\n");
  EXPECT_EQ(WatchItem::Kind::kClosed, w->Next().kind);
  auto added = w->Add(dir.path());
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ("watcher closed", added.error().message());
  w->Close();  // a second close is harmless
}

}  // namespace
}  // namespace skrib::platform
