// Decodes JSON straight into the program's records, without a JSON tree in
// between: a reply of several megabytes costs its records and little more.
//
// A record type is described by a field list: a function called once for
// each key of an object of that type, which names the fields it knows and
// where each goes:
//
//   void linkFields(Link& l, Fields& f) {
//     f.String("url", l.URL);
//     f.Record("heading", l.Heading, headingFields);
//   }
//
// A key the list does not name is skipped (its value is still checked to be
// well-formed JSON). An absent or null value leaves the field as it was; a
// key given twice holds its last value, except that Strings and Entries
// gather over every key that names them. A value of the wrong JSON type is
// an error naming its place
// ("body.content[0].startIndex: expected an integer, found number").
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace skrib::google::json {

class Fields;

// What is done with the value at one place of the JSON text.
struct Sink {
  enum class Type : uint8_t { Skip, String, Bool, Int, Double, Strings, Entries, Object, Array };
  Type type = Type::Skip;
  void* target = nullptr;  // the scalar field, the string list, the flag of Entries
  // Object, Array: run when the value is one (not when it is null), before
  // its content.
  std::function<void()> open;
  // Object: the field list, run for each key.
  std::function<void(Fields&)> fields;
  // Array: the sink for the next element, run as each one starts.
  std::function<Sink()> element;

  static Sink object(std::function<void(Fields&)> fields, std::function<void()> open = {}) {
    Sink s;
    s.type = Type::Object;
    s.fields = std::move(fields);
    s.open = std::move(open);
    return s;
  }
  static Sink array(std::function<Sink()> element, std::function<void()> open = {}) {
    Sink s;
    s.type = Type::Array;
    s.element = std::move(element);
    s.open = std::move(open);
    return s;
  }
};

// The object `value` decoded by the field list `fields` (called as
// fields(value, f)); `value` must outlive the decoding.
template <class T, class F>
Sink Into(T& value, F fields) {
  return Sink::object([v = &value, fields](Fields& f) { fields(*v, f); });
}

// Handed to a field list for one key. Each method binds the value of the
// key when its name is the key; the first name that matches wins.
class Fields {
 public:
  explicit Fields(std::string_view key) : key_(key) {}

  std::string_view key() const { return key_; }
  bool matched() const { return matched_; }
  Sink take() { return std::move(sink_); }

  // Binds the key's value whatever its name (the entries of a map).
  void Bind(Sink sink) {
    sink_ = std::move(sink);
    matched_ = true;
  }

  void String(std::string_view name, std::string& out) { scalar(name, Sink::Type::String, &out); }
  void Bool(std::string_view name, bool& out) { scalar(name, Sink::Type::Bool, &out); }
  void Int(std::string_view name, int64_t& out) { scalar(name, Sink::Type::Int, &out); }
  void Double(std::string_view name, double& out) { scalar(name, Sink::Type::Double, &out); }
  // A list of strings, added to `out`; a null entry is an empty string.
  void Strings(std::string_view name, std::vector<std::string>& out) { scalar(name, Sink::Type::Strings, &out); }
  // Sets `out` when the value is a non-empty object, array or string (the
  // service leaves empty maps out, but an empty one says nothing either
  // way); never clears it, so several keys can raise one flag.
  void Entries(std::string_view name, bool& out) { scalar(name, Sink::Type::Entries, &out); }

  // An object read by `fields` (a callable taking Fields&), with no record
  // of its own.
  template <class F>
  void Object(std::string_view name, F fields) {
    if (is(name)) Bind(Sink::object(std::move(fields)));
  }

  // A record: absent or null leaves it empty, an object makes it and is
  // read by `fields` (called as fields(record, f)).
  template <class T, class F>
  void Record(std::string_view name, std::optional<T>& out, F fields) {
    if (!is(name)) return;
    Bind(Sink::object([out = &out, fields](Fields& f) { fields(**out, f); }, [out = &out] { out->emplace(); }));
  }

  // A record whose content is never read, only that it is there.
  template <class T>
  void Marker(std::string_view name, std::optional<T>& out) {
    Record(name, out, [](T&, Fields&) {});
  }

  // A list of records; a null entry is an empty record.
  template <class T, class F>
  void List(std::string_view name, std::vector<T>& out, F fields) {
    if (!is(name)) return;
    Bind(Sink::array(
        [out = &out, fields] {
          out->emplace_back();
          return Into(out->back(), fields);
        },
        [out = &out] { out->clear(); }));
  }

  // An object whose keys are IDs, each holding a record; a null value is an
  // empty record.
  template <class T, class F>
  void Map(std::string_view name, std::map<std::string, T>& out, F fields) {
    if (!is(name)) return;
    Bind(Sink::object(
        [out = &out, fields](Fields& f) {
          T& entry = out->insert_or_assign(std::string(f.key()), T{}).first->second;
          f.Bind(Into(entry, fields));
        },
        [out = &out] { out->clear(); }));
  }

  // An array whose elements go where `element` says (a callable giving the
  // Sink of each element as it starts).
  template <class F>
  void Array(std::string_view name, F element) {
    if (is(name)) Bind(Sink::array(std::move(element)));
  }

 private:
  bool is(std::string_view name) const { return !matched_ && key_ == name; }
  void scalar(std::string_view name, Sink::Type type, void* out) {
    if (!is(name)) return;
    Sink s;
    s.type = type;
    s.target = out;
    Bind(std::move(s));
  }

  std::string_view key_;
  bool matched_ = false;
  Sink sink_;
};

// Decodes the JSON text `text`, whose top-level value must be an object,
// through `root`. The error is the place and what was wrong there, or the
// JSON parser's message for malformed text.
Result<void> Decode(std::string_view text, Sink root);
// The same for text read from a stream as it arrives; the stream must end
// where the text does.
Result<void> Decode(std::istream& text, Sink root);

}  // namespace skrib::google::json
