#include "skrib/usage.h"

#include <iostream>

namespace skrib::cli {

void usage(std::ostream& to) {
  // The first seven lines are the ones scripts and older notes know; the
  // rest name what they leave out.
  to << "usage: skrib <login|add|run|install|start|stop|status|token|version> [flags]\n"
        "  add <file.md> --doc <docId|url>    link an existing Google Doc\n"
        "  add <file.md> --create [--title T] create a new Doc to sync with\n"
        "  add <file.md> --pick               choose an existing Doc in the browser\n"
        "  install                            run as a background service (auto-starts on login)\n"
        "  uninstall | start | stop | restart | status\n"
        "  run [--interval 20s]               watch + sync in the foreground (Ctrl-C to stop)\n"
        "  login [--api URL] [--no-browser]   sign this computer in through the browser\n"
        "  token                              check the saved sign-in\n"
        "  list [--json]                      what is linked on this computer, and its status\n"
        "  remove <file.md>                   stop syncing a file (also: unlink); file and Doc stay\n"
        "  logout                             sign this computer out\n"
        "  version                            print the version\n"
        "  <command> --help                   what a command does, and all its flags\n"
     << std::flush;
}

void usage() { usage(std::cerr); }

}  // namespace skrib::cli
