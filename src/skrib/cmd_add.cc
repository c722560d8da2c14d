#include "skrib/cmd_add.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include <fmt/format.h>

#include "api/api.h"
#include "auth/auth.h"
#include "base/context.h"
#include "base/flags.h"
#include "base/text.h"
#include "config/clean_path.h"
#include "google/client.h"
#include "skrib/command_flags.h"
#include "skrib/command_help.h"
#include "skrib/commands.h"
#include "skrib/must_creds.h"
#include "skrib/output.h"
#include "skrib/restart_if_running.h"
#include "state/state.h"

namespace skrib::cli {

namespace detail {

Result<addArgs> parseAddArgs(const std::vector<std::string>& args, std::ostream& helpOutput,
                             std::ostream& flagOutput) {
  FlagSet flags("add", helpOutput, flagOutput);
  const std::string* doc = flags.String("doc", "", "Google Doc ID or URL to link", "<docId|url>");
  const bool* create = flags.Bool("create", false, "create a new Google Doc to sync with (instead of --doc)");
  const std::string* title =
      flags.String("title", "", "title for the new Doc (with --create; defaults to the file name)", "T");
  const bool* pick = flags.Bool("pick", false, "choose an existing Google Doc in the browser (Google Picker)");
  const std::string* api = flags.String("api", "", "override API base", "URL");
  requireAPIBase(flags, "api", api, true);
  describe(flags);

  addArgs out;
  if (auto parsed = flags.ParseInterspersed(args); !parsed) return Fail(parsed.error());
  out.files = flags.Args();
  out.doc = *doc;
  out.create = *create;
  out.title = *title;
  out.pick = *pick;
  out.api = *api;
  return out;
}

std::string titleFromPath(std::string_view path) {
  std::string_view name = path.substr(path.rfind('/') + 1);
  size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

Result<std::string> absolutePath(std::string_view path) {
  if (StartsWith(path, "/")) return config::CleanPath(path);
  std::string cwd(4096, '\0');
  while (!getcwd(cwd.data(), cwd.size())) {
    if (errno != ERANGE) return Fail(std::string("getwd: ") + std::strerror(errno));
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(std::strlen(cwd.c_str()));
  return config::CleanPath(cwd + "/" + std::string(path));
}

}  // namespace detail

namespace {

// The Doc a new pair links to.
struct chosenDoc {
  std::string id;
  std::string url;  // left out of the registration when empty
};

// False when nothing is at `path`; an error when what is there cannot be a
// linked Markdown file: anything but a regular file (a symbolic link is
// followed), or one of skrib's own files.
Result<bool> linkableFile(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) return Fail(Quote(path) + " is not a regular file");
  if (auto ok = state::CheckLinkPath(path); !ok) return Fail(ok.error());
  return true;
}

}  // namespace

int cmdAdd(const Args& args) {
  auto parsed = detail::parseAddArgs(args, std::cout, std::cerr);
  if (!parsed) return flagExit(parsed.error());
  const detail::addArgs& a = *parsed;
  if (a.files.size() != 1) {
    std::cerr << "usage: skrib add <file.md> (--doc <docId|url> | --create [--title T] | --pick)" << std::endl;
    return kExitUsage;
  }
  if (int(!a.doc.empty()) + int(a.create) + int(a.pick) != 1) {
    std::cerr << "provide exactly one of --doc <docId|url>, --create, or --pick" << std::endl;
    return kExitUsage;
  }

  const config::Credentials creds = mustCreds();
  const std::string apiBase = a.api.empty() ? creds.APIBase : a.api;

  auto path = detail::absolutePath(a.files.front());
  if (!path) return fail("bad path", path.error());
  auto linkable = linkableFile(*path);
  if (!linkable) return fail("cannot link", linkable.error());
  if (!*linkable) {
    std::cerr << "file not found: " << *path << std::endl;
    return kExitFailure;
  }

  chosenDoc doc;
  if (!a.doc.empty()) {
    // The Doc is first read by the daemon's first reconcile.
    doc.id = api::ParseDocID(a.doc);
    if (a.doc.find("://") != std::string::npos) doc.url = a.doc;
  } else if (a.create) {
    const std::string title = a.title.empty() ? detail::titleFromPath(*path) : a.title;
    auto created = google::NewClient(apiBase, creds.DeviceToken).CreateDoc(Context::Background(), title);
    if (!created) return fail("create doc failed", created.error());
    doc = {*created, google::DocEditURL(*created)};
    done(fmt::format("created 📄 {} → {}", Quote(title), doc.url));
  } else {
    auto picked = auth::PickDoc(Context::Background(), apiBase);
    if (!picked) return fail("pick failed", picked.error());
    doc = {picked->DocID, google::DocEditURL(picked->DocID)};
    done(fmt::format("selected 📄 {}", Quote(picked->Name.empty() ? picked->DocID : picked->Name)));
  }

  // A Doc made above stays in the user's Drive if this fails.
  auto linked = api::CreateSync(Context::Background(), apiBase, creds.DeviceToken, *path, doc.id, doc.url);
  if (!linked) return fail("add failed", linked.error());
  // The daemon syncs only what is recorded here, whatever the backend lists.
  if (auto saved = state::SaveLink({linked->ID, *path, doc.id}); !saved) {
    return fail("add failed", Error::Wrap("could not record the link on this computer: %w", saved.error()));
  }
  done(fmt::format("linked {} → 📄 {}", *path, linked->GoogleDocID));

  if (!restartIfRunning()) hint("start syncing with: skrib install   (or run in the foreground: skrib run)");
  return kExitOK;
}

}  // namespace skrib::cli
