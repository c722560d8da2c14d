// What a failure means to the person at the keyboard. The layers below say
// what happened on the wire ("vend failed: 401 Unauthorized", "GET <url>:
// 404 Not Found: {...}"), which is right for a log and useless as advice;
// the commands and the daemon show the plain sentence and the next step
// instead, and keep the raw text for --verbose.
//
// All wording lives here so that a command and the daemon say the same thing
// about the same failure.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "mdconv/model.h"

namespace skrib::cli {

struct plainError {
  // The plain sentence: "the Doc was not found, or it is not shared with
  // this Google account". For a failure not recognised, the raw message.
  std::string what;
  // What helps, as a command to run or a thing to do; empty when nothing
  // but waiting does.
  std::string next;
  // A rate-limited call: when the service may take calls again, and that
  // time as the clock text shown to the user ("14:05").
  std::optional<std::chrono::system_clock::time_point> retryAt;
  std::string retryClock;
  // False when `what` is the raw message itself.
  bool recognised = false;

  // "<what> — <next>", or `what` alone.
  std::string text() const;

  bool operator==(const plainError&) const = default;
};

// The plain form of `error`, judged by the identities in its chain first
// (signed out, revoked, rate-limited, read-only, time-out, lost connection)
// and then by the shape of its message (a status from the backend, from
// token vending or from the Docs API).
plainError explain(const Error& error);

// The same judgement on a message alone, for failures that have been kept
// as text (a pair's status detail).
plainError explainText(std::string_view message);

// A file or Doc that holds something the Markdown dialect cannot carry.
plainError explainUnsupported(const mdconv::Unsupported& refusal);

// The raw message, for --verbose, when it says more than the plain text;
// empty otherwise.
std::string rawDetail(const Error& error, const plainError& plain);

// Prints "<prefix>: <plain text>" on standard error; with `verbose`, and
// when there is a raw detail, one more line "  detail: <raw message>".
// Returns kExitFailure.
int failPlainly(std::string_view prefix, const Error& error, bool verbose);

}  // namespace skrib::cli
