// The emulator's cost on large Docs, measured from outside the process as
// the program meets it: skrib-emulator (beside this binary) is started on
// 127.0.0.1, and fed the batch updates skrib makes for a first push into an
// empty Doc and for a one-block edit of a large Doc. Prints each figure
// beside its goal: the emulator's CPU seconds per call (from /proc), the
// wall time of a documents.get, the peak memory it takes per byte of text,
// and the time of a small reply on a kept-alive connection.
//
//   bench_emulator [--emulator PATH] [--push-bytes N] [--edit-bytes N]
//
// Flags of Google Benchmark, which `make bench` passes to every bench_*
// program, are ignored.
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "blocks/blocks.h"
#include "google/document.h"
#include "google/lower.h"
#include "markdown_gen.h"
#include "mdconv/mdconv.h"

extern char** environ;

namespace {

using Json = nlohmann::json;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "bench_emulator: %s\n", what.c_str());
  std::exit(1);
}

class Emulator {
 public:
  explicit Emulator(const std::string& path) {
    int out[2];
    if (pipe(out) != 0) Die("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = {path, "--port", "0", "--write-quota", "0", "--read-quota", "0"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) Die("cannot start " + path);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    const std::string prefix = "http://127.0.0.1:";
    if (!line.starts_with(prefix)) Die("the emulator printed no base URL");
    port_ = std::stoi(line.substr(prefix.size()));
  }
  ~Emulator() {
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
  }

  int port() const { return port_; }

  // User plus system CPU seconds so far.
  double CpuSeconds() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // Fields after the command name, which sits in parentheses.
    std::istringstream rest(all.substr(all.rfind(')') + 2));
    std::vector<std::string> f;
    for (std::string s; rest >> s;) f.push_back(s);
    return double(std::stoll(f[11]) + std::stoll(f[12])) / double(sysconf(_SC_CLK_TCK));
  }

  // A line of /proc/<pid>/status in bytes ("VmRSS", "VmHWM").
  int64_t Memory(const std::string& key) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with(key + ":")) return std::stoll(line.substr(key.size() + 1)) * 1024;
    }
    Die("no " + key + " in /proc status");
  }

 private:
  pid_t pid_ = 0;
  int port_ = 0;
};

struct Timed {
  httplib::Result result;
  double cpu = 0, wall = 0;
};

class Docs {
 public:
  Docs(const Emulator& emulator) : emulator_(emulator), http_("127.0.0.1", emulator.port()) {
    http_.set_read_timeout(3600);
    http_.set_write_timeout(3600);
    http_.set_keep_alive(true);
    auto approved = http_.Post("/cli/approve?cb=http%3A%2F%2F127.0.0.1%3A9%2Fcb&did=bench&label=bench");
    if (!approved || approved->status != 303) Die("sign-in failed");
    std::string location = approved->get_header_value("Location");
    std::string device = location.substr(location.find("token=") + 6);
    auto token = http_.Post("/api/token", {{"Authorization", "Bearer " + device}}, "", "application/json");
    if (!token || token->status != 200) Die("no access token");
    headers_ = {{"Authorization", "Bearer " + Json::parse(token->body)["access_token"].get<std::string>()}};
  }

  std::string Create() { return Json::parse(Check(Post("/v1/documents", "{}")).body)["documentId"]; }
  Timed Get(const std::string& id) {
    return Measure([&] { return http_.Get(("/v1/documents/" + id).c_str(), headers_); });
  }
  Timed Post(const std::string& path, const std::string& body) {
    return Measure([&] { return http_.Post(path.c_str(), headers_, body, "application/json"); });
  }

  static const httplib::Response& Check(const Timed& t) {
    if (!t.result) Die("request failed: " + httplib::to_string(t.result.error()));
    if (t.result->status != 200) Die("status " + std::to_string(t.result->status) + ": " + t.result->body.substr(0, 500));
    return *t.result;
  }

 private:
  template <class F>
  Timed Measure(F call) {
    double cpu = emulator_.CpuSeconds();
    auto start = std::chrono::steady_clock::now();
    Timed t{call()};
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.cpu = emulator_.CpuSeconds() - cpu;
    return t;
  }

  const Emulator& emulator_;
  httplib::Client http_;
  httplib::Headers headers_;
};

// The batch update skrib sends to bring the Doc `id`, as read now, to
// `markdown`.
std::string BatchFor(Docs& docs, const std::string& id, const std::string& markdown) {
  const std::string body = Docs::Check(docs.Get(id)).body;
  auto doc = skrib::google::ParseDocument(body);
  if (!doc) Die("cannot read the Doc: " + doc.error().message());
  auto requests = skrib::mdconv::MarkdownToRequests(markdown, *doc);
  if (!requests) Die("the text cannot be pushed");
  auto lowered = skrib::google::lower(*doc, *requests);
  if (!lowered) Die("lowering failed: " + lowered.error().message());
  return Json{{"requests", *lowered}, {"writeControl", {{"requiredRevisionId", Json::parse(body)["revisionId"]}}}}
      .dump();
}

std::string CanonicalText(size_t bytes) {
  auto text = skrib::mdconv::Canonicalize(skrib::bench::dialectText(bytes, 7));
  if (!text) Die("the generated text is refused");
  return *text;
}

void Row(const std::string& what, double value, const char* unit, const std::string& goal) {
  std::printf("%-52s %12.3f %-6s goal %s\n", what.c_str(), value, unit, goal.c_str());
  std::fflush(stdout);
}

std::string Size(size_t bytes) {
  return bytes % (1 << 20) == 0 ? std::to_string(bytes >> 20) + " MB" : std::to_string(bytes >> 10) + " KB";
}

}  // namespace

int main(int argc, char** argv) {
  std::string emulator_path = (std::filesystem::canonical("/proc/self/exe").parent_path() / "skrib-emulator").string();
  size_t push_bytes = 1 << 20, edit_bytes = 5 << 20;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&] {
      if (i + 1 >= argc) Die(a + " needs a value");
      return std::string(argv[++i]);
    };
    if (a == "--emulator") {
      emulator_path = value();
    } else if (a == "--push-bytes") {
      push_bytes = std::stoull(value());
    } else if (a == "--edit-bytes") {
      edit_bytes = std::stoull(value());
    } else if (!a.starts_with("--benchmark")) {
      Die("unknown flag " + a);
    }
  }

  Emulator emulator(emulator_path);
  Docs docs(emulator);

  // A small reply on a kept-alive connection: a send stall shows as tens
  // of milliseconds.
  {
    std::string id = docs.Create();
    std::string text = CanonicalText(1500);
    Docs::Check(docs.Post("/v1/documents/" + id + ":batchUpdate", BatchFor(docs, id, text)));
    std::vector<double> walls;
    size_t reply = 0;
    for (int i = 0; i < 21; ++i) {
      Timed t = docs.Get(id);
      reply = Docs::Check(t).body.size();
      walls.push_back(t.wall);
    }
    std::sort(walls.begin(), walls.end());
    Row("documents.get, " + std::to_string(reply / 1024) + " KB reply, median wall", walls[walls.size() / 2] * 1e3,
        "ms", "a few ms (no send stall)");
  }

  int64_t idle = emulator.Memory("VmRSS");
  {
    std::string text = CanonicalText(push_bytes);
    std::string id = docs.Create();
    std::string batch = BatchFor(docs, id, text);
    Timed t = docs.Post("/v1/documents/" + id + ":batchUpdate", batch);
    Docs::Check(t);
    Row("first push of " + Size(push_bytes) + ", emulator CPU", t.cpu, "s", "< 5 s at 1 MB");
    docs.Post("/v1/documents/" + id + ":batchUpdate", "{}");  // keeps the connection warm
  }

  std::string text = CanonicalText(edit_bytes);
  std::string id = docs.Create();
  Timed pushed = docs.Post("/v1/documents/" + id + ":batchUpdate", BatchFor(docs, id, text));
  Docs::Check(pushed);
  Row("first push of " + Size(edit_bytes) + ", emulator CPU", pushed.cpu, "s", "linear in size");
  Timed got = docs.Get(id);
  Row("documents.get of the " + Size(edit_bytes) + " Doc (" + std::to_string(Docs::Check(got).body.size() >> 20) +
          " MB reply), wall",
      got.wall, "s", "fast");
  Row("documents.get of the " + Size(edit_bytes) + " Doc, emulator CPU", got.cpu, "s", "fast");
  std::string edit = BatchFor(docs, id, skrib::bench::oneBlockChanged(text));
  Timed edited = docs.Post("/v1/documents/" + id + ":batchUpdate", edit);
  Docs::Check(edited);
  Row("one-block edit in the " + Size(edit_bytes) + " Doc, emulator CPU", edited.cpu, "s", "< 0.5 s at 5 MB");
  Row("one-block edit in the " + Size(edit_bytes) + " Doc, wall", edited.wall, "s", "< 0.5 s at 5 MB");
  double per_byte = double(emulator.Memory("VmHWM") - idle) / double(text.size());
  Row("emulator peak memory per byte of text (" + Size(edit_bytes) + " Doc)", per_byte, "B", "< 300 B");
  return 0;
}
