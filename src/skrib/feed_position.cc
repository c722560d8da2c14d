#include "skrib/feed_position.h"

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "blocks/blocks.h"
#include "config/config.h"

namespace skrib::cli {

namespace {

Result<std::string> positionPath() {
  auto base = config::baseDir();
  if (!base) return Fail(base.error());
  return *base + "/skrib/doc_changes.json";
}

}  // namespace

std::string signInDigest(const std::string& deviceToken) { return blocks::hashID("sign-in " + deviceToken); }

Result<feedPosition> loadFeedPosition() {
  auto path = positionPath();
  if (!path) return Fail(path.error());
  auto text = ReadFile(*path);
  if (!text) {
    if (IsNotExist(text.error())) return feedPosition{};
    return Fail(text.error());
  }
  auto j = nlohmann::json::parse(*text, nullptr, false);
  if (!j.is_object()) return Fail(*path + ": not a JSON object");
  feedPosition p;
  try {
    p.pageToken = j.value("page_token", std::string());
    p.signIn = j.value("sign_in", std::string());
    for (const auto& id : j.value("seen_doc_ids", nlohmann::json::array())) p.seen.insert(id.get<std::string>());
  } catch (const nlohmann::json::exception&) {
    return Fail(*path + ": a value of the wrong type");
  }
  return p;
}

Result<void> saveFeedPosition(const feedPosition& position) {
  auto path = positionPath();
  if (!path) return Fail(path.error());
  if (auto r = MakeDirs(path->substr(0, path->rfind('/')), 0700); !r) return Fail(r.error());
  nlohmann::ordered_json j = {{"page_token", position.pageToken},
                              {"sign_in", position.signIn},
                              {"seen_doc_ids", position.seen}};
  return WriteFileAtomic(*path, j.dump(2), {.mode = 0600});
}

}  // namespace skrib::cli
