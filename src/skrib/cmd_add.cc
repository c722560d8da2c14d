#include "skrib/cmd_add.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>

#include <fmt/format.h>

#include "api/api.h"
#include "auth/auth.h"
#include "base/atomic_file.h"
#include "base/bounded_read.h"
#include "base/context.h"
#include "base/flags.h"
#include "base/text.h"
#include "config/clean_path.h"
#include "google/client.h"
#include "mdconv/mdconv.h"
#include "skrib/command_flags.h"
#include "skrib/command_help.h"
#include "skrib/daemon_words.h"
#include "skrib/commands.h"
#include "skrib/doc_ref.h"
#include "skrib/forget_pair.h"
#include "skrib/link_checks.h"
#include "skrib/must_creds.h"
#include "skrib/output.h"
#include "skrib/plain_errors.h"
#include "skrib/restart_if_running.h"
#include "skrib/stop_run.h"
#include "state/state.h"
#include "syncengine/linked_file.h"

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
  const bool* noBrowser =
      flags.Bool("no-browser", false, "with --pick: print the picker's address instead of opening a browser");
  const std::string* api = flags.String("api", "", "override API base", "URL");
  const bool* force =
      flags.Bool("force", false, "link even when the file or the Doc is linked already (replaces the file's link)");
  const bool* verbose = flags.Bool("verbose", false, "show the full error of a failed call");
  requireAPIBase(flags, "api", api, true);
  flags.Require("doc", [doc]() -> Result<void> {
    if (doc->empty()) return Ok();
    if (auto ref = parseDocRef(*doc); !ref) return Fail(ref.error());
    return Ok();
  });
  describe(flags);

  addArgs out;
  if (auto parsed = flags.ParseInterspersed(args); !parsed) return Fail(parsed.error());
  out.files = flags.Args();
  out.doc = *doc;
  out.create = *create;
  out.title = *title;
  out.pick = *pick;
  out.api = *api;
  out.force = *force;
  out.verbose = *verbose;
  out.noBrowser = *noBrowser;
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
  std::string url;    // left out of the registration when empty
  std::string title;  // may be empty
  std::optional<google::Document> content;  // as read; none for a new Doc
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

std::string linkAddress(const state::Link& link) { return google::DocEditURL(link.DocID); }

// Refuses linking over an existing link unless forced: a second Doc for one
// file would leave the first unsynced without a word, and one Doc for two
// files is rarely meant.
std::optional<std::string> alreadyLinked(const existingLinks& found, const std::string& fileArg,
                                         const std::string& docID) {
  if (found.sameFile) {
    const state::Link& old = *found.sameFile;
    if (old.DocID == docID) return fileArg + " is already linked to that Doc";
    return fileArg + " is already linked to " + docLabel(old.DocTitle, old.DocID) + " (" + linkAddress(old) +
           ") — to link it to another Doc instead, add --force; to stop syncing it, run: skrib remove " + fileArg;
  }
  if (found.sameDoc) {
    return "that Doc is already linked to " + found.sameDoc->LocalPath +
           " — to sync it with this file too, add --force";
  }
  return std::nullopt;
}

// A snapshot under the new pair's ID that belongs to another file or Doc
// would be taken as the agreed text of this one: the first sync would then
// merge against a stranger's base instead of treating the pair as new.
Result<void> forgetForeignSnapshot(const std::string& syncID, const std::string& path, const std::string& docID) {
  auto snap = state::Load(syncID);
  if (!snap) return Fail(snap.error());
  if (!*snap || ((*snap)->LocalPath == path && (*snap)->DocID == docID)) return Ok();
  auto removed = state::RemoveSnapshot(syncID);
  if (!removed) return Fail(removed.error());
  return Ok();
}

int misuseOfAdd(std::string_view what) {
  std::cerr << what << "\nsee: skrib add --help" << std::endl;
  return kExitUsage;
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
  // A flag that would be ignored is refused: the user meant something by it.
  if (!a.title.empty() && !a.create) return misuseOfAdd("--title applies only with --create");
  if (a.noBrowser && !a.pick) return misuseOfAdd("--no-browser applies only with --pick");
  const std::string& fileArg = a.files.front();

  const config::Credentials creds = mustCreds();
  const std::string apiBase = a.api.empty() ? creds.APIBase : a.api;

  auto path = detail::absolutePath(fileArg);
  if (!path) return fail("bad path", path.error());
  auto linkable = linkableFile(*path);
  if (!linkable) return fail("cannot link", linkable.error());
  if (!*linkable) {
    std::cerr << "file not found: " << *path << std::endl;
    return kExitFailure;
  }
  // The pair is bound to the file the path leads to now: should the path
  // later lead elsewhere, that file is never synced as this one.
  const std::optional<std::string> realFile = state::RealFile(*path);
  if (!realFile) return fail("cannot link", ErrnoError("open", *path, ENOENT));
  auto fileText = ReadRegularFile(*realFile, syncengine::kMaxLinkedFileBytes);
  if (!fileText) return fail("cannot link", fileText.error());
  auto links = state::LoadLinks();
  if (!links) return fail("cannot link", links.error());
  // Two pairs on one file would carry edits from one Doc to the other
  // through it; --force does not change that.
  if (auto other = linkOfSameFile(*links, *path, *realFile)) {
    std::cerr << "cannot link: " << fileArg << " is the same file as " << other->LocalPath << ", which is linked to "
              << docLabel(other->DocTitle, other->DocID) << " — one file syncs with one Doc; to stop syncing it there: skrib remove "
              << shellWord(other->LocalPath) << std::endl;
    return kExitFailure;
  }

  const google::Client docs = google::NewClient(apiBase, creds.DeviceToken);
  chosenDoc doc;
  if (!a.doc.empty()) {
    // Checked as a flag value already.
    const docRef ref = *parseDocRef(a.doc);
    doc.id = ref.id;
    doc.url = ref.url;
  } else if (a.pick) {
    auto picked = a.noBrowser ? auth::PickDoc(Context::Background(), apiBase, auth::NoBrowser{})
                              : auth::PickDoc(Context::Background(), apiBase);
    if (!picked) return fail("pick failed", picked.error());
    doc = {picked->DocID, google::DocEditURL(picked->DocID), picked->Name, std::nullopt};
    done(fmt::format("selected {}", docLabel(picked->Name, picked->DocID)));
  }
  // Before a Doc is made for it: a refusal must leave nothing behind.
  const existingLinks found = findExisting(*links, *path, doc.id);
  if (auto refusal = alreadyLinked(found, fileArg, doc.id); refusal && !a.force) {
    std::cerr << "cannot link: " << *refusal << std::endl;
    return kExitFailure;
  }

  if (a.create) {
    // Checked before the Doc is made: a file that cannot sync would leave an
    // empty Doc behind and a pair that never syncs.
    if (auto local = mdconv::Canonicalize(*fileText); !local) {
      std::cerr << "cannot link: " << fileArg << " cannot sync: " << explainUnsupported(mdconv::QuotePlace(local.error(), *fileText)).text()
                << "; no Doc was created" << std::endl;
      return kExitFailure;
    }
    const std::string title = a.title.empty() ? detail::titleFromPath(*path) : a.title;
    auto created = docs.CreateDoc(Context::Background(), title);
    if (!created) return failPlainly("create doc failed", created.error(), a.verbose);
    doc = {*created, google::DocEditURL(*created), title, std::nullopt};
    done(fmt::format("created 📄 {} → {}", Quote(title), doc.url));
  } else {
    // Read once: a Doc that cannot be opened is refused now, not found
    // failing at the first sync.
    auto read = readDocForLink(Context::Background(), docs, doc.id);
    if (!read) return failPlainly("cannot link", read.error(), a.verbose);
    doc.title = read->title;
    doc.content = std::move(read->doc);
  }

  // A Doc made above stays in the user's Drive if this fails.
  auto linked = api::CreateSync(Context::Background(), apiBase, creds.DeviceToken, *path, doc.id, doc.url);
  if (!linked) return failPlainly("add failed", linked.error(), a.verbose);
  if (auto forgot = forgetForeignSnapshot(linked->ID, *path, doc.id); !forgot) {
    return fail("add failed", Error::Wrap("could not clear an old sync state: %w", forgot.error()));
  }
  // The daemon syncs only what is recorded here, whatever the backend lists.
  if (auto saved = state::SaveLink({linked->ID, *path, doc.id, doc.title, *realFile}); !saved) {
    return fail("add failed", Error::Wrap("could not record the link on this computer: %w", saved.error()));
  }
  done(fmt::format("linked {} → {}", fileArg, docLabel(doc.title, doc.id)));

  if (found.sameFile && found.sameFile->DocID != doc.id) {
    const state::Link& old = *found.sameFile;
    hint("replaced its link to " + docLabel(old.DocTitle, old.DocID) +
         ": that Doc stays in your Drive and no longer syncs with " + fileArg);
    if (old.SyncID != linked->ID) {
      // The old pair is no longer this computer's; the dashboard says why,
      // and the daemon skips it without a warning.
      if (auto r = state::RememberRemoved(old); !r) hint("could not remember the old pair: " + r.error().message());
      if (auto r = state::RemoveSnapshot(old.SyncID); !r) hint("could not remove its old sync state: " + r.error().message());
      if (auto r = reportUnlinked(Context::Background(), apiBase, creds.DeviceToken, old.SyncID); !r) {
        hint("the dashboard still shows the old link: " + explain(r.error()).text());
      }
    }
  }
  const firstSyncNotes notes = noteFirstSync(fileArg, *fileText, doc.content ? &*doc.content : nullptr);
  for (const std::string& line : notes.warnings) std::cerr << line << "\n";
  std::cerr << std::flush;
  for (const std::string& line : notes.notes) hint(line);

  if (!restartIfRunning()) {
    // A run in a terminal watches the links and takes the pair up itself.
    if (runIsActive()) {
      hint("the running skrib run syncs it from now on");
    } else {
      hint("start syncing with: skrib install   (or run in the foreground: skrib run)");
    }
  }
  return kExitOK;
}

}  // namespace skrib::cli
