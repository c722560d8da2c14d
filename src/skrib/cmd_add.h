// `skrib add <file.md>`: links one local file to one Google Doc (an existing
// one by ID or URL, a new one, or one picked in the browser) by registering
// the pair with the backend.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace skrib::cli::detail {

// The flags of `add` and its file arguments.
struct addArgs {
  std::string doc;    // --doc: a Doc ID or a Docs URL
  bool create = false;
  std::string title;  // --title, with --create only
  bool pick = false;
  std::string api;    // --api: overrides the stored base for this command
  bool force = false;  // --force: link over an existing link
  bool verbose = false;
  bool noBrowser = false;  // --no-browser, with --pick only
  std::vector<std::string> files;
};

// Flags and file arguments in any order: parsing stops at a non-flag, which
// is taken as a file, and resumes after it. Fails when the flag parser
// refused an argument, having written the error and the flag list to
// `flagOutput`, or with ErrHelp after writing the help to `helpOutput`.
Result<addArgs> parseAddArgs(const std::vector<std::string>& args, std::ostream& helpOutput,
                             std::ostream& flagOutput);

// The title of a Doc made for `path`: its last element without the
// extension (from the last "."), so "notes.old.md" gives "notes.old",
// "README" stays whole and ".md" gives "".
std::string titleFromPath(std::string_view path);

// `path` made absolute against the current folder and cleaned; symbolic
// links are not resolved. Fails only when the current folder is unknown.
Result<std::string> absolutePath(std::string_view path);

}  // namespace skrib::cli::detail
