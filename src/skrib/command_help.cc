/*
 * Keeps the commands' help in one constant table and hands the matching entry to a command's flag
 * set. A command names its `FlagSet` after its command word and passes it to `describe`, directly
 * or through `parseFlags`, before it parses. `describe` looks the name up with `findHelp` and sets
 * the usage and description; for service commands it adds a shared note on the way. The table
 * never changes at run time, so pointers into it stay valid for the whole run.
 */
#include "skrib/command_help.h"

#include <string>

namespace skrib::cli {

namespace {

// Stored once and joined to the service commands' descriptions in `describe`, so the table rows
// must not repeat it. It has no newline at its end, like the descriptions.
constexpr std::string_view kServiceNote =
    "The background service is a launchd agent (~/Library/LaunchAgents/skrib.plist)\n"
    "on macOS and a systemd user unit (skrib.service, driven by systemctl --user)\n"
    "on Linux; it writes to ~/skrib.out.log and ~/skrib.err.log.";

// Each row gives word, synopsis and description, in the field order of `commandHelp`. The word
// must equal the name the command gives its `FlagSet`, as "mv" does in `cmdMv`; otherwise
// `describe` finds no row and the command has no usage text. Words must also be unique, because
// the lookup stops at the first match. Line breaks are part of the strings and are set by hand.
// Limits and defaults quoted here, such as the interval's, are plain text: a change in the code
// that applies them has to be repeated in the row.
constexpr commandHelp kHelp[] = {
    {"login", "usage: skrib login [--api URL] [--no-browser]",
     "Signs this computer in. skrib opens your browser at the backend's sign-in\n"
     "page (and prints the address, in case no browser opens), waits up to three\n"
     "minutes for you to approve, then saves the device token in\n"
     "skrib/credentials.json in your configuration folder. The backend is --api,\n"
     "else $SKRIB_API_BASE, else the public one. Signing in again keeps this\n"
     "computer's device ID. A sign-in that fails or that you cancel leaves the\n"
     "saved one as it was."},
    {"token", "usage: skrib token",
     "Checks the saved sign-in: the backend vends a short-lived Google access token\n"
     "and skrib prints only its length and lifetime, never the token."},
    {"add",
     "usage: skrib add <file.md> --doc <docId|url>       an existing Doc, by ID or its URL\n"
     "       skrib add <file.md> --create [--title T]    a new, empty Doc\n"
     "       skrib add <file.md> --pick                  a Doc you choose in the browser",
     "Links a local file to a Google Doc, with exactly one of the three choices;\n"
     "flags and the file may come in any order. --doc takes the Doc's ID or any\n"
     "address of it on docs.google.com; other sites and other kinds of Google\n"
     "file are refused. An existing Doc is read once, to check that this account\n"
     "can open it and to show its title. A file or a Doc linked already is\n"
     "refused unless --force (which links the file to the new Doc instead; the\n"
     "old Doc stays in your Drive). Neither the file nor the Doc is changed\n"
     "until the first sync; add says what that sync will do when both hold text,\n"
     "and when either holds Markdown that skrib cannot sync. A new Doc is titled\n"
     "--title, else after the file's name without its extension. When the\n"
     "background service is running, add restarts it so the new pair syncs at\n"
     "once."},
    {"list", "usage: skrib list [--json] [--all]",
     "Lists every pair linked on this computer: the file, the Doc's title and\n"
     "address, the status and its detail as the dashboard shows them, and the\n"
     "last sync. A table for people; --json gives the same for scripts; --all adds\n"
     "the pairs removed on this computer. When the\n"
     "backend cannot be asked (offline, signed out), the pairs are listed all the\n"
     "same, with the status unknown and the reason on the error stream."},
    {"remove", "usage: skrib remove <file.md>   (also: skrib unlink <file.md>)",
     "Stops syncing a file on this computer: its link and sync state are\n"
     "forgotten, and the dashboard shows the pair paused, \"unlinked on this\n"
     "computer\". The file and the Doc stay exactly as they are. A running\n"
     "background service is restarted without the pair."},
    {"logout", "usage: skrib logout",
     "Signs this computer out: the dashboard shows it offline, and the saved\n"
     "device token is deleted (the device ID stays). A running background\n"
     "service, or a skrib run in a terminal, is stopped first (it would go on\n"
     "syncing with the removed sign-in); start it again after skrib login.\n"
     "The links are kept, so the same pairs sync again after the next login."},
    {"run", "usage: skrib run [--interval DURATION] [--api URL] [--quiet] [--verbose]",
     "Syncs in the foreground: every linked pair once at start, and each local\n"
     "save within moments. Edits made in a Doc are found by asking Google which\n"
     "Docs changed (one Drive changes-feed call for all, else each Doc's revision):\n"
     "every 5s while a pair is active (its file or Doc changed in the last 3m),\n"
     "else every --interval (default 1m, at least 1s); Google asking to slow down\n"
     "slows it. Files linked with `skrib add` meanwhile are\n"
     "picked up without a restart. It prints a line when it pushes, pulls or\n"
     "merges, and problems on the error stream, each once; a line starts with its\n"
     "time when the output is not a terminal. One run per computer: a second one\n"
     "is refused. Ctrl-C stops it; the dashboard then shows the pairs as paused\n"
     "and the computer as offline."},
    {"mv", "usage: skrib mv <old.md> <new.md>",
     "Moves a linked file and keeps its sync: the new path syncs with the same\n"
     "Doc from the same agreed text, so nothing is pushed, pulled or backed up\n"
     "for the move. The old pair shows paused on the dashboard, \"moved to ...\".\n"
     "A file that exists at the new path is never overwritten."},
    {"diff", "usage: skrib diff <file.md>",
     "Shows what differs between a linked file and its Doc as a unified diff of\n"
     "Markdown: the Doc's as skrib reads it (lines starting with -) against the\n"
     "file's in the form skrib syncs (lines starting with +), in colour at a\n"
     "terminal. Layout alone (wrapping, list markers) shows no difference. It\n"
     "reads both sides and changes nothing."},
    {"sync", "usage: skrib sync [file.md…] [--dry-run] [--verbose]",
     "One pass over the named pairs (every pair linked on this computer when none\n"
     "is named), then exit: one line per pair, status 0 when every pair ended in\n"
     "sync, 1 otherwise. It refuses while a skrib run syncs this computer. With\n"
     "--dry-run it reads both sides and says what a pass would do to each pair\n"
     "(push, pull or merge, how many blocks, which backup) and writes nothing\n"
     "anywhere: no file, backup, Doc, snapshot or status report; it may run beside\n"
     "the daemon."},
    {"install", "usage: skrib install",
     "Installs `skrib run` as a per-user background service that starts at every\n"
     "login and again if it ends, and starts it now. SKRIB_CONFIG_HOME and\n"
     "SKRIB_API_BASE, when set, are written into the service, so it syncs what\n"
     "this shell sees. It refuses when the service is installed already: skrib\n"
     "restart applies a new binary, skrib uninstall removes it."},
    {"uninstall", "usage: skrib uninstall", "Stops the background service and removes its service file."},
    {"start", "usage: skrib start", "Starts the installed background service."},
    {"stop", "usage: skrib stop",
     "Stops the background service, or else a skrib run in a terminal (the process\n"
     "that holds the run lock); says so when nothing is running."},
    {"restart", "usage: skrib restart", "Stops the background service and starts it again."},
    {"status", "usage: skrib status",
     "Prints \"skrib service: running\" or \"skrib service: stopped\", then which\n"
     "backend this computer is signed in to, under which name, and since when;\n"
     "fails when the service is not installed."},
    {"version", "usage: skrib version   (also: skrib --version, skrib -v)", "Prints the version of skrib."},
};

// Decides which commands get `kServiceNote`. A new service command has to be added here as well as
// to the table, or its help appears without the note.
bool isServiceWord(std::string_view word) {
  return word == "install" || word == "uninstall" || word == "start" || word == "stop" || word == "restart" ||
         word == "status";
}

}  // namespace

// Matches exactly, including case. The result points into `kHelp`, so callers neither free it nor
// need to copy it.
const commandHelp* findHelp(std::string_view word) {
  // Aliases are turned into the word of their row before the search, so one row serves every
  // spelling. The entry returned then carries the row's word, not the one asked for: "-v" gives
  // the row "version", and "unlink" gives "remove".
  if (word == "--version" || word == "-v") word = "version";
  if (word == "unlink") word = "remove";
  // `h` has to be a reference: its address is returned, and the address of a loop copy would
  // dangle.
  for (const commandHelp& h : kHelp) {
    if (h.word == word) return &h;
  }
  return nullptr;
}

// Has to run before the flags are parsed, since `--help` is answered during the parse and needs
// the text by then.
void describe(FlagSet& flags) {
  // Built from the set's own name and set before the lookup, so a name without a row still gets
  // this pointer. A set named "mv" yields "see: skrib mv --help".
  flags.SeeAlso("see: skrib " + flags.name() + " --help");
  const commandHelp* h = findHelp(flags.name());
  if (!h) return;
  // A copy is needed because the table is constant and the note may be appended. For "stop" the
  // result is the row's text, a blank line and the note; for "sync" it is the row's text alone.
  std::string description(h->description);
  if (isServiceWord(h->word)) description += "\n\n" + std::string(kServiceNote);
  flags.Describe(std::string(h->synopsis), std::move(description));
}

}  // namespace skrib::cli
