#include "base/json_out.h"

#include "base/text.h"

namespace skrib {

namespace {

// Counts what would be appended, so that a text is measured by the very code
// that writes it.
struct measure {
  size_t size = 0;
  void operator+=(char) { ++size; }
  void operator+=(std::string_view s) { size += s.size(); }
  void append(std::string_view s) { size += s.size(); }
};

// JsonQuote, appended to `out` (a std::string or a measure): a snapshot's
// texts are megabytes each, and a copy of each on the way into the file
// would double what saving it holds.
template <class Out>
void appendQuoted(Out& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      switch (b) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\b': out += "\\b"; continue;
        case '\f': out += "\\f"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
      }
      if (b < 0x20 || b == '<' || b == '>' || b == '&') {
        out += "\\u00";
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
      } else {
        out += static_cast<char>(b);
      }
      continue;
    }
    DecodedRune d = DecodeRune(s.substr(i));
    if (d.rune == 0xFFFD && d.size == 1) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (d.rune == 0x2028 || d.rune == 0x2029) {
      out += d.rune == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out.append(s.substr(i, d.size));
    }
    i += d.size;
  }
  out += '"';
}

template <class Out>
void appendObject(Out& out, const std::vector<JsonField>& fields) {
  if (fields.empty()) {
    out += "{}";
    return;
  }
  out += "{\n";
  for (size_t i = 0; i < fields.size(); ++i) {
    out += "  ";
    appendQuoted(out, fields[i].first);
    out += ": ";
    appendQuoted(out, fields[i].second);
    if (i + 1 < fields.size()) out += ',';
    out += '\n';
  }
  out += '}';
}

// Gathers what is appended and hands it on whenever kSize bytes are
// waiting; after the sink's first failure nothing more is handed on.
class chunked {
 public:
  explicit chunked(const std::function<Result<void>(std::string_view)>& sink) : sink_(sink) { buf_.reserve(kSize); }

  void operator+=(char c) {
    if (buf_.size() == kSize) flush();
    buf_ += c;
  }
  void operator+=(std::string_view s) { append(s); }
  void append(std::string_view s) {
    if (buf_.size() + s.size() > kSize) flush();
    buf_.append(s);
  }

  Result<void> finish() {
    flush();
    return result_;
  }

 private:
  static constexpr size_t kSize = 64 * 1024;

  void flush() {
    if (result_ && !buf_.empty()) result_ = sink_(buf_);
    buf_.clear();
  }

  const std::function<Result<void>(std::string_view)>& sink_;
  std::string buf_;
  Result<void> result_;
};

}  // namespace

std::string JsonQuote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  appendQuoted(out, s);
  return out;
}

std::string JsonIndentedObject(const std::vector<JsonField>& fields) {
  // Measured first: one allocation of the exact size instead of a doubling
  // string's slack.
  measure size;
  appendObject(size, fields);
  std::string out;
  out.reserve(size.size);
  appendObject(out, fields);
  return out;
}

Result<void> WriteJsonIndentedObject(const std::vector<JsonField>& fields,
                                     const std::function<Result<void>(std::string_view)>& sink) {
  chunked out(sink);
  appendObject(out, fields);
  return out.finish();
}

}  // namespace skrib
