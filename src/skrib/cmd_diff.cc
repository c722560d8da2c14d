// `skrib diff <file.md>`: what differs between a linked file and its Doc,
// as a unified diff of their Markdown (the Doc's as skrib reads it, the
// file's in the canonical form, so layout alone shows no difference). It
// reads both sides and writes nothing.
#include <unistd.h>

#include <iostream>

#include "base/atomic_file.h"
#include "base/context.h"
#include "base/flags.h"
#include "mdconv/mdconv.h"
#include "skrib/cmd_add.h"
#include "skrib/command_flags.h"
#include "skrib/command_help.h"
#include "skrib/commands.h"
#include "skrib/link_checks.h"
#include "skrib/must_creds.h"
#include "skrib/one_linked_file.h"
#include "skrib/output.h"
#include "skrib/plain_errors.h"
#include "skrib/unified_diff.h"
#include "state/state.h"
#include "syncengine/google_docs.h"

namespace skrib::cli {

int cmdDiff(const Args& args) {
  FlagSet flags("diff");
  const bool* verbose = flags.Bool("verbose", false, "show the full error of a failed call");
  describe(flags);
  auto named = oneLinkedFile(flags, args, "diff failed");
  if (!named) return named.error();
  const std::string& fileArg = named->fileArg;
  const state::Link& link = named->link;

  auto text = ReadFile(link.LocalPath);
  if (!text) return fail("diff failed", text.error());
  auto local = mdconv::Canonicalize(*text);
  if (!local) {
    std::cerr << fileArg << " cannot sync: " << explainUnsupported(mdconv::QuotePlace(local.error(), *text)).text() << std::endl;
    return kExitFailure;
  }
  const config::Credentials creds = mustCreds();
  auto docs = syncengine::NewGoogleDocs(creds.APIBase, creds.DeviceToken);
  auto doc = docs->GetDocument(Context::Background(), link.DocID);
  if (!doc) return failPlainly("diff failed", doc.error(), *verbose);
  auto remote = mdconv::DocToMarkdown(*doc);
  if (!remote) {
    std::cerr << "the Doc cannot sync: " << explainUnsupported(mdconv::QuotePlace(remote.error(), *doc)).text() << std::endl;
    return kExitFailure;
  }
  std::string diff = unifiedDiff(*remote, *local, "Doc " + docLabel(link.DocTitle, link.DocID), fileArg,
                                 ::isatty(STDOUT_FILENO) == 1);
  if (diff.empty()) {
    std::cout << "no difference: " << fileArg << " and its Doc hold the same Markdown" << std::endl;
  } else {
    std::cout << diff << std::flush;
  }
  return kExitOK;
}

}  // namespace skrib::cli
