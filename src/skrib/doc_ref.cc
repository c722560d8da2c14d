#include "skrib/doc_ref.h"

#include <cctype>
#include <vector>

#include "base/text.h"
#include "google/client.h"

namespace skrib::cli {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool isIDChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

bool isID(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!isIDChar(c)) return false;
  }
  return true;
}

// The host of the editor origin in use, lower case: tests and the local
// emulator serve the editor elsewhere than docs.google.com.
std::string editorHost() {
  std::string url = google::DocEditURL("x");
  size_t start = url.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  return lower(url.substr(start, url.find('/', start) - start));
}

std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    if (!part.empty()) out.push_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

// What a Google address that is not a Doc points at, by its first path
// segment; empty when it is none of the known kinds.
std::string otherGoogleKind(std::string_view host, const std::vector<std::string_view>& path) {
  std::string_view first = path.empty() ? std::string_view() : path[0];
  if (host == "drive.google.com") {
    if (first == "drive" && path.size() > 1 && path[path.size() - 2] == "folders") return "a Google Drive folder";
    return "a Google Drive file";
  }
  if (host == "sheets.google.com" || first == "spreadsheets") return "a Google Sheets spreadsheet";
  if (host == "slides.google.com" || first == "presentation") return "a Google Slides presentation";
  if (host == "forms.google.com" || first == "forms") return "a Google Forms form";
  if (first == "drawings") return "a Google Drawings drawing";
  return "";
}

}  // namespace

Result<docRef> parseDocRef(std::string_view text) {
  const std::string_view given = TrimSpace(text);
  if (isID(given)) return docRef{std::string(given), ""};

  // An address: a scheme is optional, as people paste "docs.google.com/...".
  std::string_view rest = given;
  const size_t scheme = rest.find("://");
  if (scheme != std::string_view::npos) {
    const std::string s = lower(rest.substr(0, scheme));
    if (s != "http" && s != "https") return Fail("not a Google Docs document ID or address");
    rest.remove_prefix(scheme + 3);
  }
  const size_t hostEnd = rest.find_first_of("/?#");
  const std::string host = lower(rest.substr(0, hostEnd));
  if (host.empty() || host.find_first_of(" \t") != std::string::npos || host.find('.') == std::string::npos) {
    return Fail("not a Google Docs document ID or address");
  }
  std::string_view path = hostEnd == std::string_view::npos ? std::string_view() : rest.substr(hostEnd);
  path = path.substr(0, path.find_first_of("?#"));
  const std::vector<std::string_view> parts = segments(path);

  const bool docsHost = host == "docs.google.com" || host == editorHost();
  if (!docsHost) {
    if (host.ends_with("google.com")) {
      std::string kind = otherGoogleKind(host, parts);
      if (!kind.empty()) return Fail("that is " + kind + ", not a Google Docs document");
    }
    return Fail(host + " is not Google Docs; give the Doc's address from docs.google.com or its ID");
  }
  // /document/d/<id>/..., or /document/u/<n>/d/<id>/... when signed in to
  // several accounts.
  size_t at = 0;
  if (parts.size() > at && parts[at] == "document") {
    ++at;
    if (parts.size() > at + 1 && parts[at] == "u") at += 2;
    if (parts.size() > at + 1 && parts[at] == "d") {
      std::string_view id = parts[at + 1];
      if (id == "e" && parts.size() > at + 2) {
        return Fail("that is the address of a published copy; give the Doc's own address (…/document/d/<id>/edit)");
      }
      if (isID(id)) return docRef{std::string(id), scheme == std::string_view::npos ? "" : std::string(given)};
    }
  }
  std::string kind = otherGoogleKind(host, parts);
  if (!kind.empty()) return Fail("that is " + kind + ", not a Google Docs document");
  return Fail("not the address of a Google Docs document (…/document/d/<id>/…)");
}

}  // namespace skrib::cli
