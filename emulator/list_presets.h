// The bullet presets of createParagraphBullets and the nine nesting levels
// each one gives a new list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/doc_model.h"

namespace skrib::emulator {

inline constexpr int kListLevels = 9;

// The list definition a preset makes, or nothing for an unknown preset.
std::optional<ListDef> MakeList(std::string_view preset);

// The preset whose levels equal `levels`, or "" when none does (a list read
// from Docs JSON that no preset makes).
std::string InferPreset(const std::vector<NestingLevel>& levels);

}  // namespace skrib::emulator
