// Link reference definitions ("[label]: url") by label, for the reference
// forms of a link: "[text][label]", "[text][]" and "[text]".
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace skrib::mdconv {

// Labels match as Markdown matches them: without regard to case (ASCII),
// with every run of white space taken as one space and none at either end.
std::string normalizeLabel(std::string_view label);

class LinkDefinitions {
 public:
  // The first definition of a label holds; later ones are ignored.
  void add(std::string_view label, std::string url);
  // The target defined for `label`, or nullptr.
  const std::string* find(std::string_view label) const;
  bool empty() const { return urls_.empty(); }

 private:
  std::unordered_map<std::string, std::string> urls_;
};

}  // namespace skrib::mdconv
