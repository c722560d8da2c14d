// `skrib mv <old.md> <new.md>`: moves a linked file and keeps its sync (see
// move_pair.h). A file moved already by other means has its move recorded
// after the fact.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "base/context.h"
#include "base/flags.h"
#include "skrib/cmd_add.h"
#include "skrib/command_flags.h"
#include "skrib/command_help.h"
#include "skrib/commands.h"
#include "skrib/link_checks.h"
#include "skrib/move_pair.h"
#include "skrib/must_creds.h"
#include "skrib/output.h"
#include "skrib/plain_errors.h"
#include "skrib/restart_if_running.h"
#include "state/state.h"

namespace skrib::cli {

namespace {

int refuse(const std::string& why) {
  std::cerr << "cannot move: " << why << std::endl;
  return kExitFailure;
}

}  // namespace

int cmdMv(const Args& args) {
  FlagSet flags("mv");
  const bool* verbose = flags.Bool("verbose", false, "show the full error of a failed call");
  describe(flags);
  if (auto parsed = flags.ParseInterspersed(args); !parsed) return flagExit(parsed.error());
  if (flags.Args().size() != 2) {
    (void)flags.Misuse("usage: skrib mv <old.md> <new.md>");
    return kExitUsage;
  }
  const std::string oldArg = flags.Args()[0], newArg = flags.Args()[1];
  auto oldPath = detail::absolutePath(oldArg);
  if (!oldPath) return fail("bad path", oldPath.error());
  auto newPath = detail::absolutePath(newArg);
  if (!newPath) return fail("bad path", newPath.error());

  auto links = state::LoadLinks();
  if (!links) return fail("mv failed", links.error());
  // The third argument is left empty because only `sameFile` is read: the link whose file is the
  // old path, if there is one.
  const existingLinks found = findExisting(*links, *oldPath, "");
  if (!found.sameFile) return refuse(oldArg + " is not linked on this computer; move it with mv");
  // `old` stays the link as it was before the move; the register, commit and report steps below
  // all work from it.
  const state::Link old = *found.sameFile;
  struct stat st;
  // A file moved already (by mv, a file manager) has its move recorded
  // after the fact.
  const bool movedAlready = ::stat(oldPath->c_str(), &st) != 0 && errno == ENOENT &&
                            ::stat(newPath->c_str(), &st) == 0 && S_ISREG(st.st_mode);
  // When both paths are missing, `movedAlready` is false too, so the move is refused here with the
  // old path's ENOENT text. The same happens when the new path holds a directory. The new path is
  // tested with `lstat`, so even a dangling symlink there counts as existing.
  if (!movedAlready) {
    if (::stat(oldPath->c_str(), &st) != 0) return refuse(oldArg + ": " + std::strerror(errno));
    // Like git mv: nothing is overwritten.
    if (::lstat(newPath->c_str(), &st) == 0) return refuse(newArg + " exists already");
  }
  // Needed in both cases: a move recorded after the fact skips the test for an existing file, and
  // this keeps one path from getting two links.
  if (findExisting(*links, *newPath, "").sameFile) return refuse(newArg + " is linked already");
  if (auto ok = state::CheckLinkPath(*newPath); !ok) return refuse(ok.error().message());
  // Loaded before anything is registered or renamed, so an unreadable snapshot ends the command
  // with the file still in place.
  auto snapshot = state::Load(old.SyncID);
  if (!snapshot) return fail("mv failed", snapshot.error());

  const config::Credentials creds = mustCreds();
  // Registering comes before the rename, so a failure here leaves the file where it was. The
  // result is carried through the remaining steps, ending in either `abandonMove` or `commitMove`.
  auto moved = registerMove(Context::Background(), creds.APIBase, creds.DeviceToken, old, *snapshot, *newPath);
  if (!moved) return failPlainly("mv failed", moved.error(), *verbose);
  // `rename` replaces an existing target without asking, which is why the `lstat` test has to come
  // first. It also fails across file systems (EXDEV).
  if (!movedAlready && std::rename(oldPath->c_str(), newPath->c_str()) != 0) {
    // Saved first, since the calls inside `abandonMove` may change `errno` before the message is
    // built.
    int e = errno;
    abandonMove(*moved);
    return refuse(oldArg + " → " + newArg + ": " + std::strerror(e));
  }
  if (auto committed = commitMove(old, *moved); !committed) return fail("mv failed", committed.error());
  done("moved " + oldArg + " → " + newArg + "; it still syncs with " + docLabel(old.DocTitle, old.DocID));
  // Restarted only after the commit, so the service comes back to the new link, and before the
  // report, since a stopping service reports its own pairs as paused.
  restartIfRunning("to follow the move.");
  auto told = reportMoved(Context::Background(), creds.APIBase, creds.DeviceToken, old, *moved);
  // The move itself stands at this point; the failure status concerns only the report.
  if (!told) return failPlainly("the dashboard was not told of the move", told.error(), *verbose);
  return kExitOK;
}

}  // namespace skrib::cli
