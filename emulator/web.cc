#include "emulator/web.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cctype>
#include <filesystem>

namespace skrib::emulator {

std::string HtmlEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string QueryEscape(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string WithQuery(const std::string& url, const std::vector<std::pair<std::string, std::string>>& params) {
  std::string out = url;
  char sep = url.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [k, v] : params) {
    out += sep;
    out += QueryEscape(k) + "=" + QueryEscape(v);
    sep = '&';
  }
  return out;
}

bool IsLoopbackCallback(std::string_view url) {
  std::string_view rest;
  for (std::string_view prefix : {"http://127.0.0.1:", "http://localhost:"}) {
    if (url.substr(0, prefix.size()) == prefix) rest = url.substr(prefix.size());
  }
  if (rest.empty()) return false;
  size_t digits = 0;
  while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
  if (digits == 0 || digits > 5 || digits >= rest.size() || rest[digits] != '/') return false;
  int port = std::stoi(std::string(rest.substr(0, digits)));
  if (port < 1 || port > 65535) return false;
  // The rest is a path and query: printable ASCII only, and nothing that a
  // browser or our own redirect could read as another host or a fragment.
  for (char c : rest.substr(digits)) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F || c == '\\' || c == '#') return false;
  }
  return true;
}

std::string BearerToken(const httplib::Request& req) {
  std::string h = req.get_header_value("Authorization");
  if (h.size() < 7) return "";
  std::string scheme = h.substr(0, 7);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "bearer ") return "";
  return h.substr(7);
}

void SendJson(httplib::Response& res, int status, const Json& body) { SendJsonText(res, status, body.dump()); }

void SendJsonText(httplib::Response& res, int status, std::string body) {
  res.status = status;
  res.set_content(std::move(body), "application/json; charset=UTF-8");
}

bool ParseJsonBody(const httplib::Request& req, Json& out) {
  if (req.body.empty()) {
    out = Json::object();
    return true;
  }
  out = Json::parse(req.body, nullptr, false);
  return !out.is_discarded();
}

namespace {

int PortOf(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
  return -1;
}

bool Matches(int fd, const httplib::Request& req) {
  sockaddr_storage local{}, peer{};
  socklen_t len = sizeof local;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) return false;
  len = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return false;
  return PortOf(local) == req.local_port && PortOf(peer) == req.remote_port;
}

}  // namespace

bool DropConnection(const httplib::Request& req) {
  // The HTTP library does not hand its socket to handlers; the connection is
  // the one socket whose two ports are those of the request.
  std::vector<int> fds;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    fds.push_back(std::atoi(entry.path().filename().c_str()));
  }
  if (ec || fds.empty()) {
    for (int fd = 0; fd < 4096; ++fd) fds.push_back(fd);
  }
  for (int fd : fds) {
    if (!Matches(fd, req)) continue;
    shutdown(fd, SHUT_RDWR);
    return true;
  }
  return false;
}

}  // namespace skrib::emulator
