// Errors as values. An Error carries its message and, when it wraps another
// error, that cause; wrapping keeps the cause recognisable, so callers can
// test for a particular error by identity (Is) however deep it is wrapped.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace skrib {

class Error {
 public:
  // An error with a message and no cause. Every Error made this way is a
  // distinct identity; copies share it.
  explicit Error(std::string message);

  // "prefix: %w" style wrapping: every "%w" in `format` is replaced by the
  // cause's message, and the cause is kept for Is().
  static Error Wrap(std::string_view format, const Error& cause);

  const std::string& message() const { return node_->message; }
  // The wrapped error, or nullptr.
  const Error* cause() const { return node_->cause.get(); }

  // True when this error, or any error it wraps, is `target` (the same
  // identity, not merely the same text).
  bool Is(const Error& target) const;

 private:
  struct Node {
    std::string message;
    std::shared_ptr<const Error> cause;
  };
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

template <class T>
using Result = std::expected<T, Error>;

// Shorthands for returning failures from functions that return Result<T>.
inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}
inline std::unexpected<Error> Fail(const Error& error) { return std::unexpected<Error>(error); }
inline std::unexpected<Error> FailWrap(std::string_view format, const Error& cause) {
  return std::unexpected<Error>(Error::Wrap(format, cause));
}

// The success value of Result<void>.
inline Result<void> Ok() { return {}; }

}  // namespace skrib
