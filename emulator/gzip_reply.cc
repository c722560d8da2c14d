#include "emulator/gzip_reply.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>

#include "base/text.h"
#include "emulator/web.h"

namespace skrib::emulator {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// "gzip" listed in Accept-Encoding, and not refused with "q=0".
bool acceptsGzip(std::string_view header) {
  const std::string all = lower(header);
  std::string_view rest = all;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const size_t semicolon = item.find(';');
    if (TrimSpacesTabs(item.substr(0, semicolon)) != "gzip") continue;
    if (semicolon == std::string_view::npos) return true;
    std::string_view weight = TrimSpacesTabs(item.substr(semicolon + 1));
    if (!weight.starts_with("q=")) return true;
    weight.remove_prefix(2);
    return weight.find_first_not_of("0.") != std::string_view::npos;
  }
  return false;
}

}  // namespace

bool WantsGzip(const httplib::Request& req) {
  return acceptsGzip(req.get_header_value("Accept-Encoding")) &&
         lower(req.get_header_value("User-Agent")).find("gzip") != std::string::npos;
}

std::optional<std::string> Gzip(std::string_view body) {
  z_stream z{};
  // 15 window bits, +16 for the gzip wrapper; the fastest level: the
  // emulator's time goes to the Docs model, not to its wire format.
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  std::string out(deflateBound(&z, static_cast<uLong>(body.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  z.avail_in = static_cast<uInt>(body.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int done = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (done != Z_STREAM_END) return std::nullopt;
  return out;
}

void SendApiJsonText(const httplib::Request& req, httplib::Response& res, int status, std::string body) {
  std::optional<std::string> packed;
  if (WantsGzip(req)) packed = Gzip(body);
  if (!packed) {
    SendJsonText(res, status, std::move(body));
    return;
  }
  res.status = status;
  res.set_header("Content-Encoding", "gzip");
  res.set_content(std::move(*packed), "application/json; charset=UTF-8");
}

}  // namespace skrib::emulator
