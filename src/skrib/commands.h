// The command functions that the dispatch table (dispatch.cc) calls. Each
// receives the arguments after its command word and returns the process's
// exit status (output.h); only main() ends the process. Each checks its
// whole command line first (command_flags.h): --help prints its help, and a
// bad flag, value or argument is misuse, before anything is done.
#pragma once

#include <string>
#include <vector>

namespace skrib::cli {

using Args = std::vector<std::string>;

// Prints the version line "skrib <version>" on standard output.
int cmdVersion(const Args& args);

// The sync daemon (run.cc): flags --api and --interval; runs until a stop
// signal. An interval below one second is misuse.
int cmdRun(const Args& args);

// One pass over the named pairs, or all, then exit (cmd_sync.cc): files;
// flags --dry-run and --verbose.
int cmdSync(const Args& args);

// The difference between a linked file and its Doc (cmd_diff.cc):
// <file.md>; flag --verbose.
int cmdDiff(const Args& args);

// Moves a linked file and keeps its sync (cmd_mv.cc): <old.md> <new.md>;
// flag --verbose.
int cmdMv(const Args& args);

// Signs this computer in through the browser (cmd_login.cc): flags --api
// and --no-browser.
int cmdLogin(const Args& args);

// Checks the stored sign-in by vending a Google access token
// (cmd_token.cc).
int cmdToken(const Args& args);

// Links a file to a Google Doc (cmd_add.cc): <file.md> and one of --doc,
// --create [--title], --pick; flag --api.
int cmdAdd(const Args& args);

// The pairs linked on this computer with their status (cmd_list.cc): flags
// --json and --verbose.
int cmdList(const Args& args);

// Unlinks one file on this computer (cmd_remove.cc): <file.md>; flag
// --verbose. Also `unlink`.
int cmdRemove(const Args& args);

// Signs this computer out (cmd_logout.cc): flag --verbose.
int cmdLogout(const Args& args);

// install, uninstall, start, stop, restart or status of the background
// service (cmd_service.cc); receives the command word in front of the other
// arguments.
int cmdServiceControl(const Args& args);

}  // namespace skrib::cli
