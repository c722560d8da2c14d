/*
 * Builds the immutable nodes that copies of an Error share; wrapping makes a new node linked to
 * its cause.
 */
#include "base/error.h"

namespace skrib {

Error::Error(std::string message)
    : node_(std::make_shared<const Node>(Node{std::move(message), nullptr})) {}

Error Error::Wrap(std::string_view format, const Error& cause) {
  std::string message;
  message.reserve(format.size() + cause.message().size());
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'w') {
      message += cause.message();
      ++i;
    } else {
      message += format[i];
    }
  }
  // The copied cause shares its node, so Is still finds it by address, while the wrapper gets an
  // identity of its own.
  return Error(std::make_shared<const Node>(Node{std::move(message), std::make_shared<const Error>(cause)}));
}

bool Error::Is(const Error& target) const {
  for (const Error* e = this; e != nullptr; e = e->cause()) {
    if (e->node_ == target.node_) return true;
  }
  return false;
}

}  // namespace skrib
