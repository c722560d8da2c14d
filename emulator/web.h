// Small pieces of HTTP and HTML shared by the routes.
#pragma once

#include <httplib.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "emulator/style_json.h"

namespace skrib::emulator {

// Text made safe to stand in HTML content and in quoted attribute values.
std::string HtmlEscape(std::string_view s);

// Form encoding: letters, digits, "-", "_", "." and "~" stay, a space
// becomes "+", every other byte "%XX".
std::string QueryEscape(std::string_view s);

// `url` with the parameters appended ("?" or "&" as needed).
std::string WithQuery(const std::string& url, const std::vector<std::pair<std::string, std::string>>& params);

// Sign-in and picker callbacks must go back to this computer: only
// "http://127.0.0.1:<port>/..." and "http://localhost:<port>/..." pass, so a
// page cannot be made to hand a device token or a Doc to another site.
bool IsLoopbackCallback(std::string_view url);

// The token of an "Authorization: Bearer <token>" header, or "".
std::string BearerToken(const httplib::Request& req);

void SendJson(httplib::Response& res, int status, const Json& body);
// The same with the body already written as JSON text.
void SendJsonText(httplib::Response& res, int status, std::string body);

// Parses a JSON request body; an empty body reads as {}.
bool ParseJsonBody(const httplib::Request& req, Json& out);

// Closes the connection behind `req` without an answer: the client sees the
// peer hang up. False when the connection could not be found.
bool DropConnection(const httplib::Request& req);

}  // namespace skrib::emulator
