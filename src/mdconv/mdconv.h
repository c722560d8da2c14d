// Conversion between the Markdown dialect and Google Docs content. Every
// public operation returns its result or an Unsupported, and fails in no
// other way. The package keeps no state: conversions may run concurrently.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "mdconv/model.h"

namespace skrib::mdconv {

// Markdown text -> canonical Markdown text: one fixed layout, so that two
// texts differing only in layout compare equal.
std::expected<std::string, Unsupported> Canonicalize(std::string_view markdown);

}  // namespace skrib::mdconv
