/*
 * Sends authenticated requests to the backend and turns its JSON replies into values, with parse
 * failures reported as errors instead of exceptions. A caller passes the reply body to
 * DecodeObject, then takes fields out with the Read functions. These all look keys up through
 * Field, which is why an absent key and a null behave alike everywhere. The only state kept
 * between calls is the shared client.
 */
#include "api/backend_call.h"

#include <limits>

namespace skrib::api {

Result<platform::HttpResponse> CallBackend(const Context& ctx, std::string_view baseURL, std::string_view deviceToken,
                                           std::string method, std::string_view path,
                                           std::optional<std::string> body) {
  platform::HttpRequest req;
  req.method = std::move(method);
  // The base loses its trailing slashes, so `path` must begin with "/": a base ending in "/" and
  // "/api/syncs" meet at a single slash.
  req.url = std::string(platform::TrimTrailingSlashes(baseURL)) + std::string(path);
  req.headers.emplace_back("Authorization", "Bearer " + std::string(deviceToken));
  if (body) req.headers.emplace_back("Content-Type", "application/json");
  req.body = std::move(body);
  // Every call of the backend is safe to repeat: reads, status reports that
  // overwrite, and a link that replaces the same path's pair.
  return platform::SendWithRetry(ctx, kBackendRetry, [&](int) { return BackendHttpClient().Do(ctx, req); });
}

platform::HttpClient& BackendHttpClient() {
  // Allocated once, on first use, and deliberately not deleted: no destructor runs at exit while
  // another thread may still be in a call.
  static platform::HttpClient* client = new platform::HttpClient(kBackendLimits);
  return *client;
}

std::string EncodeJSON(const nlohmann::ordered_json& value) {
  // The -1 gives compact output without line breaks. The default error handler would throw on
  // invalid UTF-8, hence `replace`.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<nlohmann::json> DecodeJSON(std::string_view text) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return Fail(std::string("json: ") + e.what());
  }
}

Result<nlohmann::json> DecodeObject(std::string_view text) {
  auto value = DecodeJSON(text);
  if (!value) return value;
  // With null turned into an empty object, the field readers then find every key absent and leave
  // the caller's defaults.
  if (value->is_null()) return nlohmann::json::object();
  if (!value->is_object()) return Fail(std::string("json: cannot unmarshal ") + value->type_name() + " into an object");
  return value;
}

namespace {

Error TypeError(const nlohmann::json& value, const char* key, const char* want) {
  return Error(std::string("json: cannot unmarshal ") + value.type_name() + " into field \"" + key + "\" of type " +
               want);
}

// The value under `key`, or nullptr when absent or null.
const nlohmann::json* Field(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  // Points into `object`, so it must not be used after the decoded reply is gone.
  return &*it;
}

}  // namespace

Result<void> ReadString(const nlohmann::json& object, const char* key, std::string& out) {
  const nlohmann::json* v = Field(object, key);
  if (!v) return Ok();
  if (!v->is_string()) return Fail(TypeError(*v, key, "string"));
  out = v->get<std::string>();
  return Ok();
}

Result<void> ReadBool(const nlohmann::json& object, const char* key, bool& out) {
  const nlohmann::json* v = Field(object, key);
  if (!v) return Ok();
  if (!v->is_boolean()) return Fail(TypeError(*v, key, "bool"));
  out = v->get<bool>();
  return Ok();
}

Result<void> ReadInt(const nlohmann::json& object, const char* key, int64_t& out) {
  const nlohmann::json* v = Field(object, key);
  if (!v) return Ok();
  // Accepts signed and unsigned integers; 3600.0 is a floating-point value and is refused.
  if (!v->is_number_integer()) return Fail(TypeError(*v, key, "int"));
  // nlohmann keeps non-negative numbers as unsigned. Without this check 9223372036854775808, one
  // past the int64_t maximum, would come out negative.
  if (v->is_number_unsigned() && v->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return Fail(TypeError(*v, key, "int"));
  }
  out = v->get<int64_t>();
  return Ok();
}

// Success may still hold nullptr, for an absent or null key, so callers test the result first and
// then the pointer.
Result<const nlohmann::json*> ReadObject(const nlohmann::json& object, const char* key) {
  const nlohmann::json* v = Field(object, key);
  if (v && !v->is_object()) return Fail(TypeError(*v, key, "object"));
  return v;
}

Result<const nlohmann::json*> ReadArray(const nlohmann::json& object, const char* key) {
  const nlohmann::json* v = Field(object, key);
  if (v && !v->is_array()) return Fail(TypeError(*v, key, "array"));
  return v;
}

}  // namespace skrib::api
