#include "config/json_fields.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "base/text.h"

namespace skrib::config {

namespace {

// The files written by this program read without nlohmann: it holds a long
// string three times over while reading it (the raw token, the decoded one
// and the tree's copy), and a snapshot's texts are megabytes each. This
// reader takes only what such files hold, one object of strings and nulls;
// on anything else it gives up, and nlohmann reads the file, so that what
// is accepted, what it reads as and every message stay nlohmann's.
class flatReader {
 public:
  explicit flatReader(std::string_view json) : json_(json) {}

  std::optional<std::vector<std::string>> Read(std::span<const std::string_view> keys) {
    std::vector<std::string> values(keys.size());
    std::vector<bool> seen(keys.size());
    skipSpace();
    if (!take('{')) return std::nullopt;
    skipSpace();
    if (!take('}')) {
      for (;;) {
        std::optional<std::string> key = readString();
        if (!key) return std::nullopt;
        skipSpace();
        if (!take(':')) return std::nullopt;
        skipSpace();
        size_t k = 0;
        while (k < keys.size() && keys[k] != *key) ++k;
        // A key given twice is left to nlohmann to settle.
        if (k < keys.size() && seen[k]) return std::nullopt;
        if (json_.substr(i_).starts_with("null")) {
          i_ += 4;
        } else {
          std::optional<std::string> value = readString();
          if (!value) return std::nullopt;
          if (k < keys.size()) values[k] = std::move(*value);
        }
        if (k < keys.size()) seen[k] = true;
        skipSpace();
        if (take('}')) break;
        if (!take(',')) return std::nullopt;
        skipSpace();
      }
    }
    skipSpace();
    if (i_ != json_.size()) return std::nullopt;
    return values;
  }

 private:
  struct counter {
    size_t size = 0;
    void operator+=(char) { ++size; }
    void append(std::string_view s) { size += s.size(); }
  };

  bool take(char c) {
    if (i_ == json_.size() || json_[i_] != c) return false;
    ++i_;
    return true;
  }

  void skipSpace() {
    while (i_ < json_.size() && (json_[i_] == ' ' || json_[i_] == '\n' || json_[i_] == '\r' || json_[i_] == '\t')) {
      ++i_;
    }
  }

  // The string at the reader's place, decoded into memory of its exact
  // size: measured by the very code that then writes it.
  std::optional<std::string> readString() {
    size_t at = i_;
    counter size;
    if (!decodeString(at, size)) return std::nullopt;
    std::string out;
    out.reserve(size.size);
    decodeString(i_, out);
    return out;
  }

  template <class Out>
  bool decodeString(size_t& i, Out& out) const {
    if (i == json_.size() || json_[i] != '"') return false;
    ++i;
    while (i < json_.size()) {
      auto b = static_cast<unsigned char>(json_[i]);
      if (b == '"') {
        ++i;
        return true;
      }
      if (b < 0x20) return false;
      if (b >= 0x80) {
        DecodedRune d = DecodeRune(json_.substr(i));
        if (d.rune == 0xFFFD && d.size == 1) return false;
        out.append(json_.substr(i, d.size));
        i += d.size;
        continue;
      }
      if (b != '\\') {
        out += static_cast<char>(b);
        ++i;
        continue;
      }
      if (++i == json_.size()) return false;
      const char e = json_[i++];
      switch (e) {
        case '"': case '\\': case '/': out += e; continue;
        case 'b': out += '\b'; continue;
        case 'f': out += '\f'; continue;
        case 'n': out += '\n'; continue;
        case 'r': out += '\r'; continue;
        case 't': out += '\t'; continue;
        case 'u': break;
        default: return false;
      }
      std::optional<char32_t> r = hex4(i);
      if (!r) return false;
      if (*r >= 0xDC00 && *r <= 0xDFFF) return false;
      if (*r >= 0xD800 && *r <= 0xDBFF) {
        if (!json_.substr(i).starts_with("\\u")) return false;
        i += 2;
        std::optional<char32_t> low = hex4(i);
        if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
        *r = 0x10000 + ((*r - 0xD800) << 10) + (*low - 0xDC00);
      }
      std::string encoded;
      AppendRune(encoded, *r);
      out.append(encoded);
    }
    return false;
  }

  std::optional<char32_t> hex4(size_t& i) const {
    if (json_.size() - i < 4) return std::nullopt;
    char32_t r = 0;
    for (size_t end = i + 4; i < end; ++i) {
      const char c = json_[i];
      int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return std::nullopt;
      r = r * 16 + char32_t(digit);
    }
    return r;
  }

  std::string_view json_;
  size_t i_ = 0;
};

// nlohmann's messages start with an internal tag such as
// "[json.exception.parse_error.101] "; the rest is what the user needs.
std::string withoutTag(std::string_view what) {
  if (what.starts_with("[json.exception.")) {
    size_t end = what.find("] ");
    if (end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  return std::string(what);
}

}  // namespace

Result<std::vector<std::string>> ReadStringFields(std::string_view json, std::span<const std::string_view> keys,
                                                  std::string_view source) {
  if (auto values = flatReader(json).Read(keys)) return std::move(*values);
  const std::string where(source);
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(json.begin(), json.end());
  } catch (const nlohmann::json::exception& e) {
    return Fail(where + ": " + withoutTag(e.what()));
  }
  if (!doc.is_object()) return Fail(where + ": not a JSON object but " + doc.type_name());
  std::vector<std::string> values;
  values.reserve(keys.size());
  for (std::string_view key : keys) {
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) {
      values.emplace_back();
    } else if (it->is_string()) {
      values.push_back(it->get<std::string>());
    } else {
      return Fail(where + ": \"" + std::string(key) + "\" holds " + it->type_name() + ", not a string");
    }
  }
  return values;
}

}  // namespace skrib::config
