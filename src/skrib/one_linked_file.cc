#include "skrib/one_linked_file.h"

#include <iostream>

#include "skrib/cmd_add.h"
#include "skrib/command_flags.h"
#include "skrib/link_checks.h"
#include "skrib/output.h"

namespace skrib::cli {

std::expected<namedLink, int> oneLinkedFile(FlagSet& flags, const Args& args, std::string_view failPrefix) {
  if (auto parsed = flags.ParseInterspersed(args); !parsed) return std::unexpected(flagExit(parsed.error()));
  const std::string usage = "skrib " + flags.name() + " <file.md>";
  if (flags.Args().size() != 1) {
    (void)flags.Misuse(flags.Args().empty() ? "which file? usage: " + usage : "one file at a time: " + usage);
    return std::unexpected(kExitUsage);
  }
  const std::string fileArg = flags.Args().front();
  auto path = detail::absolutePath(fileArg);
  if (!path) return std::unexpected(fail("bad path", path.error()));
  auto links = state::LoadLinks();
  if (!links) return std::unexpected(fail(failPrefix, links.error()));
  const existingLinks found = findExisting(*links, *path, "");
  if (!found.sameFile) {
    std::cerr << "not linked on this computer: " << *path << std::endl;
    hint("skrib list shows what is linked");
    return std::unexpected(kExitFailure);
  }
  return namedLink{fileArg, *found.sameFile};
}

}  // namespace skrib::cli
