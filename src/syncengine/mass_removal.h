// A write of Doc content into the file that would take most of the file's
// text away (someone cleared the Doc, or it came back empty) is done, as
// two-way sync must, but never without the file's text kept first.
#pragma once

#include <string>
#include <string_view>

namespace skrib::syncengine {

// True when writing `next` over the file's canonical text `local` removes
// all of it, or more than half of its blocks with at most half as many
// blocks left: an edit that only changes blocks does not count.
bool removesMost(std::string_view local, std::string_view next);

// The detail of a pass that did: "the Doc lost most of its text; the file's
// earlier text is in notes.md.bak".
std::string lostMostDetail(const std::string& localPath);

}  // namespace skrib::syncengine
