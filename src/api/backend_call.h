// The steps every backend call shares, and the JSON field readers its
// replies are decoded with. Used by this package and by the token vending
// of package auth.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "platform/http.h"
#include "platform/http_retry.h"

namespace skrib::api {

// Sends `method` to the base URL (trailing "/" removed) + `path` with
// "Authorization: Bearer <deviceToken>" and, with a body, "Content-Type:
// application/json", on BackendHttpClient. A busy or unreachable backend
// (429, 5xx, a broken connection) is tried again within kBackendRetry. A
// transport error comes back unchanged; any status is a response.
// Every backend call is short: connect within 10 s, the whole reply within
// 30 s, and a reply of at most 4 MiB (a larger one is an error, never an
// allocation the size of whatever a server sends).
inline constexpr platform::HttpLimits kBackendLimits{
    .connect_timeout = std::chrono::seconds(10),
    .timeout = std::chrono::seconds(30),
    .max_reply_bytes = 4u << 20,
};
inline constexpr platform::RetryPolicy kBackendRetry{
    .attempts = 3,
    .base = std::chrono::milliseconds(500),
    .cap = std::chrono::seconds(4),
    .budget = std::chrono::seconds(10),
};

// The process-wide client with kBackendLimits. Never destroyed.
platform::HttpClient& BackendHttpClient();

Result<platform::HttpResponse> CallBackend(const Context& ctx, std::string_view baseURL, std::string_view deviceToken,
                                           std::string method, std::string_view path,
                                           std::optional<std::string> body = std::nullopt);

// Serialises a request body; invalid UTF-8 in a text becomes U+FFFD.
std::string EncodeJSON(const nlohmann::ordered_json& value);

// Parses a reply body; the parser's message on failure.
Result<nlohmann::json> DecodeJSON(std::string_view text);
// Parses a reply body that must be an object (null reads as an empty one).
Result<nlohmann::json> DecodeObject(std::string_view text);

// Field readers for a decoded object: an absent key or null leaves `out` as
// it is; a value of another type is a decoding error naming the key.
Result<void> ReadString(const nlohmann::json& object, const char* key, std::string& out);
Result<void> ReadBool(const nlohmann::json& object, const char* key, bool& out);
Result<void> ReadInt(const nlohmann::json& object, const char* key, int64_t& out);
// The same check for a nested object or array.
Result<const nlohmann::json*> ReadObject(const nlohmann::json& object, const char* key);
Result<const nlohmann::json*> ReadArray(const nlohmann::json& object, const char* key);

}  // namespace skrib::api
