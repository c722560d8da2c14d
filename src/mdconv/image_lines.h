// Lines that hold nothing but images: the badges at the top of a README, a
// logo, a screenshot on a line of its own. A Doc cannot hold an image from
// Markdown (it needs a public address and has no alt text), yet refusing
// every file that shows a badge would refuse most READMEs. So a paragraph
// made only of such lines stays in the local file, like front matter: it
// never reaches the Doc and a Doc edit never touches it. An image among
// text is still refused.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "mdconv/link_definitions.h"

namespace skrib::mdconv::detail {

// The labels the images of `line` refer to ("![alt][label]", "![alt][]",
// "![alt]", or a link "[...][label]" around one), when the line holds one or
// more images and nothing else but spaces and tabs. Each image may be the
// text of a link, "[![alt](image)](target)", as badges are written. None
// when anything else is on the line. A reference counts only where its
// label is defined, so the caller checks the labels.
std::optional<std::vector<std::string_view>> imageLineLabels(std::string_view line);

// A heading's text and the images that end it, "# name [![ci](...)](...)",
// as READMEs put badges beside their title. The images stay in the local
// file like a line of images; the Doc's heading holds the text before them.
struct HeadingImages {
  std::string_view text;               // the heading's text without them
  std::string_view images;             // empty when the text ends in no image
  std::vector<std::string_view> labels;  // as imageLineLabels gives them
};
HeadingImages splitHeadingImages(std::string_view text);

// Whether every label is defined: a reference to an undefined label is no
// image but text.
bool allDefined(const std::vector<std::string_view>& labels, const LinkDefinitions* links);

}  // namespace skrib::mdconv::detail
