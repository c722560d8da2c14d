#include "skrib/usage.h"

#include <iostream>

namespace skrib::cli {

void usage() {
  // `token` and `version` are deliberately only in the first line.
  std::cerr << "usage: skrib <login|add|run|install|start|stop|status|token|version> [flags]\n"
               "  add <file.md> --doc <docId|url>    link an existing Google Doc\n"
               "  add <file.md> --create [--title T] create a new Doc to sync with\n"
               "  add <file.md> --pick               choose an existing Doc in the browser\n"
               "  install                            run as a background service (auto-starts on login)\n"
               "  uninstall | start | stop | restart | status\n"
               "  run [--interval 20s]               watch + sync in the foreground (Ctrl-C to stop)\n"
            << std::flush;
}

}  // namespace skrib::cli
