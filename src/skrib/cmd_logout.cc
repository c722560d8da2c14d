// `skrib logout`: signs this computer out. The dashboard shows it offline,
// the saved device token is deleted, and a running background service or
// `skrib run` is stopped first, since it would go on syncing with the
// sign-in just removed. The links are
// kept: after the next `skrib login` the same pairs sync again.
#include <iostream>
#include <optional>

#include "api/api.h"
#include "base/context.h"
#include "base/flags.h"
#include "config/config.h"
#include "skrib/command_flags.h"
#include "skrib/commands.h"
#include "skrib/output.h"
#include "skrib/plain_errors.h"
#include "skrib/restart_if_running.h"
#include "skrib/stop_run.h"

namespace skrib::cli {

int cmdLogout(const Args& args) {
  FlagSet flags("logout");
  const bool* verbose = flags.Bool("verbose", false, "show the full error of a failed call");
  if (auto exit = parseFlags(flags, args)) return *exit;

  auto stored = config::Load();
  const bool signedIn = stored && stored->has_value() && !(*stored)->DeviceToken.empty();
  if (stored && !signedIn) {
    std::cout << "not logged in; nothing to sign out" << std::endl;
    return kExitOK;
  }

  auto stopped = stopIfRunning();
  if (!stopped) return fail("logout failed", Error::Wrap("could not stop the sync service: %w", stopped.error()));
  // A run in a terminal would go on syncing with the sign-in it read at
  // start, as the service would.
  auto stoppedRun = stopLockHolder();
  if (!stoppedRun) return fail("logout failed", stoppedRun.error());

  std::optional<Error> notTold;
  if (signedIn) {
    auto offline = api::ReportOffline(Context::Background(), (*stored)->APIBase, (*stored)->DeviceToken);
    if (!offline) notTold = offline.error();
  }
  // The device token goes; the device ID stays, so the next sign-in is the
  // same device on the dashboard rather than a new one beside a stale one.
  // A file that cannot be read is removed whole: signing out must not
  // depend on it.
  if (signedIn) {
    config::Credentials kept = **stored;
    kept.DeviceToken.clear();
    if (auto saved = config::Save(kept); !saved) return fail("logout failed", saved.error());
  } else if (auto removed = config::Remove(); !removed) {
    return fail("logout failed", removed.error());
  }
  auto path = config::Path();
  done("logged out; removed the saved sign-in from " + (path ? *path : std::string("credentials.json")));
  if (*stopped) hint("stopped the sync service; after skrib login, start it again with: skrib start");
  if (*stoppedRun) hint("stopped skrib run (process " + std::to_string(**stoppedRun) + ")");
  hint("links are kept: after skrib login they sync again (skrib list shows them)");
  if (notTold) return failPlainly("the dashboard was not told this computer is offline", *notTold, *verbose);
  return kExitOK;
}

}  // namespace skrib::cli
