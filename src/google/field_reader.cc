#include "google/field_reader.h"

#include <nlohmann/json.hpp>

namespace skrib::google::json {
namespace {

using nlohmann::json;

enum class Kind { Null, Boolean, Number, String, Array, Object };

const char* nameOf(Kind k) {
  switch (k) {
    case Kind::Null: return "null";
    case Kind::Boolean: return "boolean";
    case Kind::Number: return "number";
    case Kind::String: return "string";
    case Kind::Array: return "array";
    case Kind::Object: return "object";
  }
  return "value";
}

// One scalar as the parser hands it over.
struct Scalar {
  Kind kind = Kind::Null;
  bool boolean = false;
  int64_t integer = 0;
  uint64_t unsignedInteger = 0;
  double floating = 0;
  enum { kNone, kSigned, kUnsigned, kFloat } number = kNone;
  std::string* text = nullptr;
};

// The handler nlohmann's parser calls for each piece of the text. It keeps
// one frame for each object or array open around the current value.
class handler {
 public:
  explicit handler(Sink root) : root_(std::move(root)) {}

  bool null() { return scalar(Scalar{}); }
  bool boolean(bool b) { return scalar(Scalar{.kind = Kind::Boolean, .boolean = b}); }
  bool number_integer(int64_t i) {
    return scalar(Scalar{.kind = Kind::Number, .integer = i, .number = Scalar::kSigned});
  }
  bool number_unsigned(uint64_t u) {
    return scalar(Scalar{.kind = Kind::Number, .unsignedInteger = u, .number = Scalar::kUnsigned});
  }
  bool number_float(double d, const std::string&) {
    return scalar(Scalar{.kind = Kind::Number, .floating = d, .number = Scalar::kFloat});
  }
  bool string(std::string& s) { return scalar(Scalar{.kind = Kind::String, .text = &s}); }
  bool binary(json::binary_t&) { return fail("unexpected binary value"); }

  bool start_object(size_t) { return open(Kind::Object); }
  bool start_array(size_t) { return open(Kind::Array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& k) {
    frame& f = top();
    if (f.type != frame::Type::Object) return skipped();
    f.key.assign(k);
    Fields fields(k);
    f.fields(fields);
    next_ = fields.take();
    return true;
  }

  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = e.what();
    return false;
  }

  std::optional<std::string>& error() { return error_; }

 private:
  struct frame {
    enum class Type { Object, Array, Skip, Strings } type = Type::Skip;
    std::function<void(Fields&)> fields;  // Object
    std::function<Sink()> element;        // Array
    std::vector<std::string>* strings = nullptr;
    bool* any = nullptr;  // Skip: set when the skipped value has entries
    int depth = 0;        // Skip: containers open inside the skipped value
    std::string key;      // Object: the key whose value is being read
    size_t index = 0;     // Array: elements begun so far
  };

  frame& top() { return stack_[depth_ - 1]; }

  frame& push(frame::Type type) {
    if (depth_ == stack_.size()) stack_.emplace_back();
    frame& f = stack_[depth_++];
    f.type = type;
    f.index = 0;
    f.depth = 0;
    f.any = nullptr;
    f.strings = nullptr;
    return f;
  }

  // Inside a skipped value: only its depth matters, and whether it holds
  // anything at all.
  bool skipped() {
    if (frame& f = top(); f.any) *f.any = true;
    return true;
  }

  // The sink of the value that starts now.
  Sink sinkHere() {
    if (depth_ == 0) return std::move(root_);
    frame& f = top();
    if (f.type == frame::Type::Array) {
      ++f.index;
      return f.element();
    }
    return std::move(next_);
  }

  bool scalar(const Scalar& v) {
    if (depth_ > 0) {
      frame& f = top();
      if (f.type == frame::Type::Skip) return skipped();
      if (f.type == frame::Type::Strings) {
        if (v.kind == Kind::String) {
          f.strings->emplace_back(*v.text);
        } else if (v.kind == Kind::Null) {
          f.strings->emplace_back();
        } else {
          return fail(std::string("expected strings, found ") + nameOf(v.kind));
        }
        return true;
      }
    }
    Sink sink = sinkHere();
    if (depth_ == 0) return fail(std::string("expected an object, found ") + nameOf(v.kind));
    if (v.kind == Kind::Null || sink.type == Sink::Type::Skip) return true;
    switch (sink.type) {
      case Sink::Type::String:
        if (v.kind != Kind::String) return mismatch("a string", v.kind);
        // Copied, not moved: the parser's buffer has grown by doubling and
        // would bring its slack into the record, and it is reused for the
        // next string.
        *static_cast<std::string*>(sink.target) = *v.text;
        return true;
      case Sink::Type::Bool:
        if (v.kind != Kind::Boolean) return mismatch("a boolean", v.kind);
        *static_cast<bool*>(sink.target) = v.boolean;
        return true;
      case Sink::Type::Int:
        if (v.number == Scalar::kSigned) {
          *static_cast<int64_t*>(sink.target) = v.integer;
        } else if (v.number == Scalar::kUnsigned && v.unsignedInteger <= uint64_t(INT64_MAX)) {
          *static_cast<int64_t*>(sink.target) = int64_t(v.unsignedInteger);
        } else {
          return mismatch("an integer", v.kind);
        }
        return true;
      case Sink::Type::Double:
        if (v.kind != Kind::Number) return mismatch("a number", v.kind);
        *static_cast<double*>(sink.target) = v.number == Scalar::kFloat    ? v.floating
                                             : v.number == Scalar::kSigned ? double(v.integer)
                                                                           : double(v.unsignedInteger);
        return true;
      case Sink::Type::Entries:
        if (v.kind != Kind::String) return mismatch("an object", v.kind);
        if (!v.text->empty()) *static_cast<bool*>(sink.target) = true;
        return true;
      case Sink::Type::Strings:
      case Sink::Type::Array: return mismatch("an array", v.kind);
      case Sink::Type::Object: return mismatch("an object", v.kind);
      case Sink::Type::Skip: return true;
    }
    return true;
  }

  bool open(Kind kind) {
    if (depth_ > 0) {
      frame& f = top();
      if (f.type == frame::Type::Skip) {
        skipped();
        ++f.depth;
        return true;
      }
      if (f.type == frame::Type::Strings) return fail(std::string("expected strings, found ") + nameOf(kind));
    }
    const bool root = depth_ == 0;
    Sink sink = sinkHere();
    const bool isObject = kind == Kind::Object;
    switch (sink.type) {
      case Sink::Type::Skip: push(frame::Type::Skip); return true;
      case Sink::Type::Entries:
        push(frame::Type::Skip).any = static_cast<bool*>(sink.target);
        return true;
      case Sink::Type::Object:
        if (!isObject) return root ? fail("expected an object, found array") : mismatch("an object", kind);
        if (sink.open) sink.open();
        push(frame::Type::Object).fields = std::move(sink.fields);
        return true;
      case Sink::Type::Array:
        if (isObject) return mismatch("an array", kind);
        if (sink.open) sink.open();
        push(frame::Type::Array).element = std::move(sink.element);
        return true;
      case Sink::Type::Strings:
        if (isObject) return mismatch("an array", kind);
        push(frame::Type::Strings).strings = static_cast<std::vector<std::string>*>(sink.target);
        return true;
      case Sink::Type::String: return mismatch("a string", kind);
      case Sink::Type::Bool: return mismatch("a boolean", kind);
      case Sink::Type::Int: return mismatch("an integer", kind);
      case Sink::Type::Double: return mismatch("a number", kind);
    }
    return true;
  }

  bool close() {
    frame& f = top();
    if (f.type == frame::Type::Skip && f.depth > 0) {
      --f.depth;
      return true;
    }
    --depth_;
    return true;
  }

  bool mismatch(const char* expected, Kind found) {
    return fail(std::string("expected ") + expected + ", found " + nameOf(found));
  }

  // The error at the current place: the keys and indexes of the open frames.
  bool fail(std::string what) {
    std::string path;
    for (size_t i = 0; i < depth_; ++i) {
      const frame& f = stack_[i];
      if (f.type == frame::Type::Object) {
        if (!path.empty()) path += '.';
        path += f.key;
      } else if (f.type == frame::Type::Array) {
        path += '[';
        path += std::to_string(f.index - 1);
        path += ']';
      }
    }
    error_ = path.empty() ? std::move(what) : path + ": " + what;
    return false;
  }

  Sink root_;
  Sink next_;
  std::vector<frame> stack_;
  size_t depth_ = 0;
  std::optional<std::string> error_;
};

template <class Text>
Result<void> decode(Text&& text, Sink root) {
  handler h(std::move(root));
  const bool done = json::sax_parse(std::forward<Text>(text), &h);
  if (h.error()) return Fail(std::move(*h.error()));
  if (!done) return Fail("malformed JSON");
  return Ok();
}

}  // namespace

Result<void> Decode(std::string_view text, Sink root) { return decode(text, std::move(root)); }

Result<void> Decode(std::istream& text, Sink root) { return decode(text, std::move(root)); }

}  // namespace skrib::google::json
