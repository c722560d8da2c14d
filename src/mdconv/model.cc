#include "mdconv/model.h"

namespace skrib::mdconv {

std::string Unsupported::Error() const { return "Unsupported: " + Reason + " (" + Location + ")"; }

std::string loc(int line) { return "file line " + std::to_string(line); }

std::string docLoc(int group) { return "Doc paragraph " + std::to_string(group); }

}  // namespace skrib::mdconv
