/*
 * Declares typed flags, parses argument lists into them and prints help or misuse messages. Each
 * declaration stores a Flag in flags_ and its address in order_, and hands the caller a pointer
 * into the stored value, which parsing later overwrites in place. Parse copies the arguments into
 * rest_ and ParseOne takes them off its front until one is not a flag, so rest_ ends up as the
 * remainder Args returns. Flags and their checks must be declared before parsing.
 */
#include "base/flags.h"

#include <iostream>
#include <variant>

#include "base/text.h"

namespace skrib {

const Error ErrHelp("flag: help requested");

namespace {

Result<bool> ParseBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") return false;
  return Fail("not true or false");
}

// How the flag list and the help name a flag: the README's "--api", and
// "-v" for a one-letter one.
std::string Display(const std::string& name) { return (name.size() == 1 ? "-" : "--") + name; }

}  // namespace

struct FlagSet::Flag {
  std::string name;
  std::string usage;
  std::string placeholder;  // empty for a boolean
  std::variant<std::string, bool, Duration> value;
  std::variant<std::string, bool, Duration> default_value;
  std::vector<Check> checks;

  bool IsBool() const { return std::holds_alternative<bool>(value); }

  // A value a check refuses is not kept.
  Result<void> Set(const std::string& text) {
    auto before = value;
    auto r = Assign(text);
    // Assign keeps the type the variant already holds, so this restores the value in place and the
    // pointer given out at declaration stays valid.
    if (!r) value = std::move(before);
    return r;
  }

  Result<void> Assign(const std::string& text) {
    if (auto* s = std::get_if<std::string>(&value)) {
      *s = text;
    } else if (auto* b = std::get_if<bool>(&value)) {
      auto parsed = ParseBool(text);
      if (!parsed) return Fail(parsed.error());
      *b = *parsed;
    } else {
      auto parsed = ParseDuration(text);
      if (!parsed) return Fail("not a duration such as 20s, 5m or 1h");
      std::get<Duration>(value) = *parsed;
    }
    // Checks take no argument, so one that looks at the new value through the declared pointer
    // needs it stored first. The first failure ends the loop, and Set then puts the old value
    // back.
    for (const Check& check : checks) {
      if (auto r = check(); !r) return r;
    }
    return Ok();
  }

  // The default as the flag list shows it, or empty for a zero default.
  std::string DefaultText() const {
    if (auto* s = std::get_if<std::string>(&default_value)) return s->empty() ? "" : Quote(*s);
    if (auto* b = std::get_if<bool>(&default_value)) return *b ? "true" : "";
    Duration d = std::get<Duration>(default_value);
    return d.count() == 0 ? "" : FormatDuration(d);
  }
};

FlagSet::FlagSet(std::string name) : FlagSet(std::move(name), std::cout, std::cerr) {}
FlagSet::FlagSet(std::string name, std::ostream& out, std::ostream& err)
    : name_(std::move(name)), out_(&out), err_(&err) {}
// Defined here, where Flag is complete, because unique_ptr<Flag> needs the full type to delete it.
FlagSet::~FlagSet() = default;

void FlagSet::Describe(std::string synopsis, std::string description) {
  synopsis_ = std::move(synopsis);
  description_ = std::move(description);
}

FlagSet::Flag& FlagSet::Add(std::unique_ptr<Flag> flag) {
  Flag& f = *flag;
  auto& slot = flags_[f.name];
  // Declaring a name again replaces its flag: the old address must leave order_ before the
  // assignment below destroys what it points to. Value pointers from the earlier declaration end
  // with it.
  if (slot) std::erase(order_, slot.get());
  slot = std::move(flag);
  order_.push_back(&f);
  return f;
}

std::string* FlagSet::String(const std::string& name, std::string default_value, std::string usage,
                             std::string placeholder) {
  Flag& f = Add(std::make_unique<Flag>(
      Flag{name, std::move(usage), std::move(placeholder), default_value, default_value, {}}));
  return &std::get<std::string>(f.value);
}

bool* FlagSet::Bool(const std::string& name, bool default_value, std::string usage) {
  Flag& f = Add(std::make_unique<Flag>(Flag{name, std::move(usage), "", default_value, default_value, {}}));
  return &std::get<bool>(f.value);
}

Duration* FlagSet::DurationFlag(const std::string& name, Duration default_value, std::string usage,
                                std::string placeholder) {
  Flag& f = Add(std::make_unique<Flag>(
      Flag{name, std::move(usage), std::move(placeholder), default_value, default_value, {}}));
  return &std::get<Duration>(f.value);
}

// An undeclared name is ignored, so the flag has to be declared first. Checks run in the order
// they were added, and not on the default.
void FlagSet::Require(const std::string& name, Check check) {
  if (auto it = flags_.find(name); it != flags_.end()) it->second->checks.push_back(std::move(check));
}

void FlagSet::PrintFlags(std::ostream& to) const {
  auto block = [&to](std::string head, std::string usage) {
    // A one-letter flag keeps its help on the same line.
    head = "  " + head;
    // Four characters is exactly the indentation plus a one-letter flag without placeholder, such
    // as "  -v".
    head += head.size() <= 4 ? "\t" : "\n    \t";
    // The replacement is six characters long and starts with a newline itself; stepping past it
    // keeps the search from finding that one again.
    for (size_t pos = 0; (pos = usage.find('\n', pos)) != std::string::npos; pos += 6) {
      usage.replace(pos, 1, "\n    \t");
    }
    to << head << usage << "\n";
  };
  for (const Flag* flag : order_) {
    std::string head = Display(flag->name);
    if (!flag->placeholder.empty()) head += " " + flag->placeholder;
    std::string usage = flag->usage;
    std::string def = flag->DefaultText();
    if (!def.empty()) usage += " (default " + def + ")";
    block(head, usage);
  }
  block("-h, --help", "show this help");
}

void FlagSet::PrintUsage() const {
  if (name_.empty()) {
    *err_ << "Usage:\n";
  } else {
    *err_ << "Usage of " << name_ << ":\n";
  }
  PrintFlags(*err_);
  err_->flush();
}

void FlagSet::PrintHelp() const {
  if (!synopsis_.empty()) *out_ << synopsis_ << "\n\n";
  if (!description_.empty()) *out_ << description_ << "\n\n";
  *out_ << (name_.empty() ? std::string("Usage:") : "Usage of " + name_ + ":") << "\n";
  PrintFlags(*out_);
  out_->flush();
}

Result<void> FlagSet::Misuse(std::string message) {
  *err_ << message << "\n";
  if (seeAlso_.empty()) {
    PrintUsage();
  } else {
    *err_ << seeAlso_ << "\n" << std::flush;
  }
  // This error has its own identity, so a caller can tell misuse from a help request with
  // Is(ErrHelp).
  return Fail(std::move(message));
}

// One flag off the front of rest_: true when one was taken, false when
// parsing is over.
Result<bool> FlagSet::ParseOne() {
  auto misuse = [this](std::string message) -> Result<bool> { return std::unexpected(Misuse(std::move(message)).error()); };
  if (rest_.empty()) return false;
  // Copied, since the erase below destroys the front element.
  const std::string s = rest_.front();
  // An empty string or a lone "-" counts as an argument and stays in rest_.
  if (s.size() < 2 || s[0] != '-') return false;
  size_t minuses = 1;
  if (s[1] == '-') {
    minuses = 2;
    if (s.size() == 2) {
      rest_.erase(rest_.begin());
      return false;
    }
  }
  std::string name = s.substr(minuses);
  if (name.empty() || name[0] == '-' || name[0] == '=') return misuse("bad flag syntax: " + s);
  rest_.erase(rest_.begin());
  bool has_value = false;
  std::string value;
  // Splits at the first "=": "--api=a=b" gives "a=b", and "--api=" gives an empty value instead of
  // taking the next argument.
  if (size_t eq = name.find('=', 1); eq != std::string::npos) {
    value = name.substr(eq + 1);
    has_value = true;
    name = name.substr(0, eq);
  }
  // Named as the user typed it, one dash or two.
  const std::string typed = s.substr(0, minuses) + name;
  auto it = flags_.find(name);
  if (it == flags_.end()) {
    // Reached only when the lookup fails, so a declared "h" or "help" takes precedence over the
    // built-in help.
    if (name == "help" || name == "h") {
      PrintHelp();
      return std::unexpected(ErrHelp);
    }
    return misuse("flag provided but not defined: " + typed);
  }
  Flag& flag = *it->second;
  // A boolean takes a value only after "=": in "-v false" the flag becomes true and "false" stays
  // in rest_.
  if (flag.IsBool()) {
    if (!has_value) value = "true";
    if (auto r = flag.Set(value); !r) {
      return misuse("invalid boolean value " + Quote(value) + " for " + typed + ": " + r.error().message());
    }
    return true;
  }
  // The next argument is taken whatever it looks like, so "--api -v" stores "-v" as the value.
  if (!has_value && !rest_.empty()) {
    value = rest_.front();
    rest_.erase(rest_.begin());
    has_value = true;
  }
  if (!has_value) return misuse("flag needs an argument: " + typed);
  if (auto r = flag.Set(value); !r) {
    return misuse("invalid value " + Quote(value) + " for flag " + typed + ": " + r.error().message());
  }
  return true;
}

Result<void> FlagSet::Parse(const std::vector<std::string>& args) {
  rest_ = args;
  for (;;) {
    auto taken = ParseOne();
    if (!taken) return Fail(taken.error());
    if (!*taken) return Ok();
  }
}

Result<void> FlagSet::ParseInterspersed(const std::vector<std::string>& args) {
  std::vector<std::string> others;
  std::vector<std::string> rest = args;
  for (;;) {
    // With "a --api x b", the first pass stops at "a", the second takes "--api x" and stops at
    // "b", and the third finds nothing left. A failure returns at once, without the arguments
    // gathered in others.
    if (auto r = Parse(rest); !r) return r;
    rest = rest_;
    if (rest.empty()) break;
    others.push_back(rest.front());
    rest.erase(rest.begin());
  }
  rest_ = std::move(others);
  return Ok();
}

}  // namespace skrib
