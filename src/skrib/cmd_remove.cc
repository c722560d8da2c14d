// `skrib remove <file>` (also `unlink`): this computer stops syncing a pair.
// The file and the Doc stay exactly as they are; the pair's link and sync
// state go, and the dashboard shows it paused with the reason.
#include <chrono>
#include <iostream>

#include "base/context.h"
#include "base/flags.h"
#include "skrib/cmd_add.h"
#include "skrib/command_flags.h"
#include "skrib/command_help.h"
#include "skrib/commands.h"
#include "skrib/forget_pair.h"
#include "skrib/link_checks.h"
#include "skrib/must_creds.h"
#include "skrib/one_linked_file.h"
#include "skrib/output.h"
#include "skrib/plain_errors.h"
#include "skrib/restart_if_running.h"
#include "state/state.h"

namespace skrib::cli {

int cmdRemove(const Args& args) {
  FlagSet flags("remove");
  const bool* verbose = flags.Bool("verbose", false, "show the full error of a failed call");
  describe(flags);
  auto named = oneLinkedFile(flags, args, "remove failed");
  if (!named) return named.error();
  const std::string& fileArg = named->fileArg;
  const state::Link& link = named->link;

  {
    // A pass of the pair under way finishes first; any later one finds the
    // pair gone, so its snapshot does not come back.
    auto lock = state::PairLock::Take(link.SyncID, std::chrono::minutes(2));
    if (!lock) return fail("remove failed", lock.error());
    if (auto forgot = forgetLocally(link); !forgot) return fail("remove failed", forgot.error());
    lock->RemoveFile();
  }
  done("unlinked " + fileArg + " from " + docLabel(link.DocTitle, link.DocID) +
       "; the file and the Doc stay as they are");
  // A stopping service reports its pairs as paused by the stop; the report
  // below comes after it, so the dashboard keeps the reason.
  restartIfRunning("to stop syncing it.");

  auto creds = signedInCreds();
  Result<void> told = creds ? reportUnlinked(Context::Background(), creds->APIBase, creds->DeviceToken, link.SyncID)
                            : Result<void>(std::unexpected(creds.error()));
  if (!told) return failPlainly("the dashboard was not told", told.error(), *verbose);
  return kExitOK;
}

}  // namespace skrib::cli
