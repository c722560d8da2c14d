#include "skrib/usage.h"

#include <iostream>

namespace skrib::cli {

void usage(std::ostream& to) {
  // The first line names every command, so none has to be found by trial.
  to << "usage: skrib <login|add|list|remove|mv|diff|sync|run|stop|install|uninstall|start|restart|status|token|logout|"
        "version|help> [flags]\n"
        "  add <file.md> --doc <docId|url>    link an existing Google Doc\n"
        "  add <file.md> --create [--title T] create a new Doc to sync with\n"
        "  add <file.md> --pick               choose an existing Doc in the browser\n"
        "  install                            run as a background service (auto-starts on login)\n"
        "  uninstall | start | restart | status\n"
        "  mv <old.md> <new.md>               move a linked file; it keeps its Doc and sync\n"
        "  diff <file.md>                     what differs between the file and its Doc\n"
        "  sync [file.md…] [--dry-run]        one pass over the pairs, then exit; --dry-run writes nothing\n"
        "  run [--interval 1m]                watch + sync in the foreground (Ctrl-C to stop)\n"
        "  stop                               stop the service, or a run in a terminal\n"
        "  login [--api URL] [--no-browser]   sign this computer in through the browser\n"
        "  token                              check the saved sign-in\n"
        "  list [--json]                      what is linked on this computer, and its status\n"
        "  remove <file.md>                   stop syncing a file (also: unlink); file and Doc stay\n"
        "  logout                             sign this computer out\n"
        "  version                            print the version\n"
        "  help dialect                       the Markdown that skrib syncs\n"
        "  <command> --help                   what a command does, and all its flags\n"
     << std::flush;
}

void usage() { usage(std::cerr); }

}  // namespace skrib::cli
