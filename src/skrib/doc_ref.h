// What `add --doc` accepts: a Google Docs document, named by its ID or by
// any address the Docs editor shows for it. Everything else is refused here,
// with the reason, before anything is registered: a mistyped or wrong kind
// of link would otherwise surface only later, as a failing pair.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace skrib::cli {

struct docRef {
  std::string id;
  std::string url;  // the address as given; empty for a bare ID or an address without a scheme
};

// A bare ID (letters, digits, "_" and "-"), or an address on the Docs host
// (docs.google.com, or the editor origin in use) whose path is
// /document/d/<id> or /document/u/<n>/d/<id>, with or without a scheme, and
// with anything after the ID. Other hosts, and the other kinds of Google
// file (spreadsheets, presentations, forms, Drive files and folders), are
// refused with what they are.
Result<docRef> parseDocRef(std::string_view text);

}  // namespace skrib::cli
