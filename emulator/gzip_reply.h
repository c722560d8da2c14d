// Compressed replies, as Google's APIs send them to a caller that asks.
#pragma once

#include <httplib.h>

#include <optional>
#include <string>
#include <string_view>

namespace skrib::emulator {

// Whether `req` asks for a gzip reply the way Google's APIs require: gzip
// among its accepted encodings, and "gzip" in its User-Agent. Either alone
// gets the reply uncompressed.
bool WantsGzip(const httplib::Request& req);

// `body` as one gzip stream; nothing when the compressor fails (the reply
// then goes uncompressed).
std::optional<std::string> Gzip(std::string_view body);

// A JSON reply of the Docs API: compressed, with "Content-Encoding: gzip",
// when `req` asks for it.
void SendApiJsonText(const httplib::Request& req, httplib::Response& res, int status, std::string body);

}  // namespace skrib::emulator
