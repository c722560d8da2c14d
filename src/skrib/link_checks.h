// What `add` finds out before it links, so the user hears of a problem when
// linking rather than from a failing pair later: the Doc can be read (and
// what it is called), the file or the Doc is not linked already, and what
// the first sync will do with the two texts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "google/client.h"
#include "google/document.h"
#include "state/state.h"

namespace skrib::cli {

// A Doc as `add` reads it once: its content and its title.
struct readDoc {
  google::Document doc;
  std::string title;
};

// Reads the Doc with every tab, as the daemon will, together with its title.
Result<readDoc> readDocForLink(const Context& ctx, const google::Client& client, const std::string& docID);

// The link of this computer that already holds `path`, and one that already
// holds `docID` for another file; either may be absent.
struct existingLinks {
  std::optional<state::Link> sameFile;
  std::optional<state::Link> sameDoc;
};
existingLinks findExisting(const std::vector<state::Link>& links, const std::string& path, const std::string& docID);

// The link of another path that leads to the same file as `path` (whose
// symbolic links resolve to `realFile`); none when there is none.
std::optional<state::Link> linkOfSameFile(const std::vector<state::Link>& links, const std::string& path,
                                          const std::string& realFile);

// How a link is named to the user: 📄 "title", or the quoted Doc ID when the
// title is not known.
std::string docLabel(const std::string& title, const std::string& docID);

// What the user should know before the first sync, as lines to print:
// `warnings` for standard error (a side the dialect cannot carry, so the
// pair will not sync until it is changed), `notes` for standard output (the
// first sync replaces the file's text with the Doc's, after a backup).
// `fileArg` is the file as the user named it; `doc` is null for a new,
// empty Doc.
struct firstSyncNotes {
  std::vector<std::string> warnings;
  std::vector<std::string> notes;
};
firstSyncNotes noteFirstSync(const std::string& fileArg, const std::string& fileText, const google::Document* doc);

}  // namespace skrib::cli
