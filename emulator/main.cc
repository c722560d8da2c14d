// skrib-emulator: the backend and the Google Docs API on one loopback
// origin, for demos and end-to-end tests. Prints its base URL as the first
// line of standard output and serves until interrupted.
#include <signal.h>

#include <iostream>

#include "base/flags.h"
#include "emulator/server.h"

using namespace skrib;
using namespace skrib::emulator;

int main(int argc, char** argv) {
  FlagSet flags("skrib-emulator");
  std::string* port = flags.String("port", "0", "TCP port on 127.0.0.1 (0 picks a free one)");
  std::string* state = flags.String("state", "", "file that keeps the emulator's data across restarts");
  bool* auto_approve = flags.Bool("auto-approve", false, "sign-in and picker pages redirect at once");
  std::string* pick_doc = flags.String("pick-doc", "", "with --auto-approve, the Doc ID the picker takes (default: newest)");
  std::string* insert_style = flags.String("insert-style", "before", "style of inserted text: before or after");
  std::string* merge_style = flags.String("merge-style", "first", "style kept when paragraphs merge: first or second");
  std::string* lifetime = flags.String("token-lifetime", "3600", "expires_in of vended access tokens, in seconds");
  std::string* write_quota = flags.String("write-quota", "60", "Docs write requests per minute (0: no limit)");
  std::string* read_quota = flags.String("read-quota", "300", "Docs read requests per minute (0: no limit)");
  std::string* drive_scope =
      flags.String("drive-scope", "drive.file", "Drive scope of vended tokens: drive, drive.file or none");
  std::string* drive_quota = flags.String("drive-quota", "12000", "Drive queries per minute (0: no limit)");
  bool* log = flags.Bool("log", false, "print each API call (method, path, status) on standard error");
  std::vector<std::string> args(argv + 1, argv + argc);
  if (auto ok = flags.Parse(args); !ok) return ok.error().Is(ErrHelp) ? 0 : 2;

  ServerOptions options;
  options.state_path = *state;
  options.log_requests = *log;
  options.settings.auto_approve = *auto_approve;
  options.settings.pick_doc = *pick_doc;
  auto insert = ParseInsertStyleMode(*insert_style);
  auto merge = ParseMergeStyleMode(*merge_style);
  if (!insert || !merge) {
    std::cerr << "skrib-emulator: --insert-style takes before or after, --merge-style first or second\n";
    return 2;
  }
  options.settings.modes = Modes{*insert, *merge};
  if (*drive_scope != "drive" && *drive_scope != "drive.file" && *drive_scope != "none") {
    std::cerr << "skrib-emulator: --drive-scope takes drive, drive.file or none\n";
    return 2;
  }
  options.settings.drive_scope = *drive_scope;
  try {
    options.port = std::stoi(*port);
    options.settings.token_lifetime = std::stoll(*lifetime);
    options.settings.write_quota = std::stoll(*write_quota);
    options.settings.read_quota = std::stoll(*read_quota);
    options.settings.drive_quota = std::stoll(*drive_quota);
  } catch (const std::exception&) {
    std::cerr << "skrib-emulator: --port, --token-lifetime and the quotas take whole numbers\n";
    return 2;
  }

  // Signals are taken by one waiting thread, so they are blocked before the
  // server starts its workers.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  auto server = EmulatorServer::Start(std::move(options));
  if (!server) {
    std::cerr << "skrib-emulator: " << server.error().message() << "\n";
    return 1;
  }
  std::cout << (*server)->BaseUrl() << std::endl;
  int sig = 0;
  sigwait(&stop_signals, &sig);
  (*server)->Stop();
  return 0;
}
