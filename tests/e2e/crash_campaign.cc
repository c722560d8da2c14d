// The crash campaign: the real `skrib run` against the emulator, killed with
// SIGKILL at random moments of its pushes, pulls and merges, with edits made
// in the files and in the Docs between kills; some Doc writes are held back
// by the emulator so that they land after the kill. Afterwards no file may be
// torn, empty or missing, every snapshot must be whole, every edit made on
// either side must be in the file, the Doc or a backup, and the pairs must
// converge.
//
// Seeded and reproducible in its choices: SKRIB_CRASH_SEED (default 13) and
// SKRIB_CRASH_KILLS (default 120; `make soak` runs more).
#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <random>

#include "e2e/daemon_harness.h"
#include "testutil/random_draw.h"

namespace skrib::e2e {
namespace {

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

// A held-back Doc write lands at least this late; the kills spread over at
// least kShortestPassMs, which must be longer.
constexpr int kShortestHoldMs = 50;
constexpr int kShortestPassMs = 200;
static_assert(kShortestHoldMs < kShortestPassMs);

struct Pair {
  std::string name, doc, id, path;
};

class CrashCampaign : public ::testing::Test {
 protected:
  // Hundreds of starts in a few minutes would meet the per-minute quotas,
  // which are not what this campaign is about.
  Emulator emu_{{"--write-quota", "0", "--read-quota", "0"}};
  Device dev_{emu_, "crash"};
  std::mt19937 rng_{static_cast<unsigned>(EnvInt("SKRIB_CRASH_SEED", 13))};

  bool Chance(double p) { return std::uniform_real_distribution<>(0, 1)(rng_) < p; }
  int Between(int lo, int hi) { return testutil::DrawBetween(rng_, lo, hi); }

  // Everything a pair's words may be kept in: the file, the Doc and every
  // backup beside the file.
  std::string Everywhere(const Pair& p) {
    std::string all = ReadAll(p.path) + emu_.Markdown(p.doc);
    for (const auto& name : Names(dev_.files())) {
      if (name.starts_with(p.name + ".bak")) all += ReadAll(dev_.files() + "/" + name);
    }
    return all;
  }
};

TEST_F(CrashCampaign, NoEditIsLostAndThePairsConverge) {
  const int kills = EnvInt("SKRIB_CRASH_KILLS", 120);
  std::vector<Pair> pairs;
  for (const std::string name : {"a.md", "b.md"}) {
    Pair p{name, emu_.CreateDoc("Middle one\nMiddle two"), "", dev_.path(name)};
    p.id = dev_.Link(name, "", p.doc);
    pairs.push_back(p);
  }
  dev_.RunOnce();

  // How long a start and a first pass take here: the kills fall inside it.
  auto timed = dev_.Run();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(timed->WaitForOutput("watching ", 120s)) << timed->Err();
  const int measuredMs =
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                           .count());
  // A fast machine can finish the pass before a held-back write could be
  // told apart from an ordinary one: the kills then spread over at least
  // this long, past the pass's end into the idle loop, which is a moment to
  // be killed at too.
  const int passMs = std::max(measuredMs, kShortestPassMs);
  timed->Signal(SIGKILL);
  timed->Wait(20s);

  std::vector<std::pair<const Pair*, std::string>> edits;
  int pendingAtKill = 0;
  int tempsAtKill = 0;
  for (int k = 0; k < kills; ++k) {
    for (const auto& p : pairs) {
      if (Chance(0.6)) {
        // The user's edit goes first in the file, a colleague's last in the
        // Doc: a merge keeps both.
        const std::string token = "L" + std::to_string(k) + p.name;
        const std::string text = token + " typed locally\n\n" + ReadAll(p.path);
        if (Chance(0.5)) {
          WriteInPlace(p.path, text);
        } else {
          SaveByRename(p.path, text);
        }
        edits.emplace_back(&p, token);
      }
      if (Chance(0.6)) {
        const std::string token = "D" + std::to_string(k) + p.name;
        emu_.Append(p.doc, token + " typed in the Doc");
        edits.emplace_back(&p, token);
      }
    }
    // Some writes are held back so they land after the kill, their reply
    // never read.
    emu_.Call("DELETE", "/emulator/faults");
    if (Chance(0.3)) {
      emu_.Fault(json{{"route", "docs.batchUpdate"}, {"delay_ms", Between(kShortestHoldMs, passMs)}});
    }
    auto child = dev_.Run();
    std::this_thread::sleep_for(std::chrono::milliseconds(Between(0, passMs * 3 / 2)));
    child->Signal(SIGKILL);
    child->Wait(20s);
    // How often a kill fell between a Doc write and its outcome, or inside a
    // file write.
    for (const auto& p : pairs) {
      json snapshot = json::parse(dev_.Snapshot(p.id), nullptr, false);
      if (!snapshot.is_discarded() && !snapshot.value("pending_hash", "").empty()) ++pendingAtKill;
    }
    for (const std::string& dir : {dev_.files(), dev_.home() + "/skrib/state"}) {
      for (const auto& name : Names(dir)) tempsAtKill += name.find(".tmp-") != std::string::npos;
    }
  }
  emu_.Call("DELETE", "/emulator/faults");
  // A held-back write still on its way lands before the last passes.
  std::this_thread::sleep_for(std::chrono::milliseconds(passMs + 200));

  dev_.RunOnce();
  auto last = dev_.RunOnce();

  int found = 0;
  int torn = 0;
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.name);
    const std::string file = ReadAll(p.path);
    const std::string canonical = Canonical(file);
    if (file == "<missing>" || file.empty() || canonical.starts_with("Unsupported")) ++torn;
    EXPECT_EQ(canonical, emu_.Markdown(p.doc));
    // All in step: the last run has nothing to say of the pair.
    EXPECT_TRUE(LinesFor(last.out, p.name).empty()) << last.out;
    EXPECT_TRUE(LinesFor(last.err, p.name).empty()) << last.err;
    json snapshot = json::parse(dev_.Snapshot(p.id), nullptr, false);
    ASSERT_FALSE(snapshot.is_discarded()) << dev_.Snapshot(p.id);
    EXPECT_EQ(canonical, snapshot.value("base_md", "<none>"));
    EXPECT_EQ("", snapshot.value("pending_hash", ""));
  }
  for (const auto& [p, token] : edits) {
    if (Everywhere(*p).find(token) != std::string::npos) {
      ++found;
    } else {
      ADD_FAILURE() << "edit " << token << " is nowhere";
    }
  }
  for (const std::string& dir : {dev_.files(), dev_.home() + "/skrib/state"}) {
    for (const auto& name : Names(dir)) EXPECT_EQ(std::string::npos, name.find(".tmp-")) << dir << "/" << name;
  }
  EXPECT_EQ(0, torn);
  std::cout << "crash campaign: seed " << EnvInt("SKRIB_CRASH_SEED", 13) << ", kills " << kills << ", edits made "
            << edits.size() << ", edits found " << found << ", torn files " << torn << "; Doc writes pending at a kill "
            << pendingAtKill << ", temporary files left by a kill " << tempsAtKill << ", pass " << measuredMs << " ms (kills spread over " << passMs << " ms)"
            << std::endl;
  RecordProperty("kills", kills);
  RecordProperty("edits_made", static_cast<int>(edits.size()));
  RecordProperty("edits_found", found);
  RecordProperty("torn_files", torn);
}

}  // namespace
}  // namespace skrib::e2e
