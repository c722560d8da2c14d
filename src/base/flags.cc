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
  return Fail("parse error");
}

}  // namespace

struct FlagSet::Flag {
  std::string name;
  std::string usage;
  std::variant<std::string, bool, Duration> value;
  std::variant<std::string, bool, Duration> default_value;

  bool IsBool() const { return std::holds_alternative<bool>(value); }

  Result<void> Set(const std::string& text) {
    if (auto* s = std::get_if<std::string>(&value)) {
      *s = text;
      return Ok();
    }
    if (auto* b = std::get_if<bool>(&value)) {
      auto parsed = ParseBool(text);
      if (!parsed) return Fail(parsed.error());
      *b = *parsed;
      return Ok();
    }
    auto parsed = ParseDuration(text);
    if (!parsed) return Fail("parse error");
    std::get<Duration>(value) = *parsed;
    return Ok();
  }

  std::string TypeName() const {
    if (std::holds_alternative<std::string>(value)) return "string";
    if (std::holds_alternative<Duration>(value)) return "duration";
    return "";
  }

  // The default as the flag list shows it, or empty for a zero default.
  std::string DefaultText() const {
    if (auto* s = std::get_if<std::string>(&default_value)) return s->empty() ? "" : Quote(*s);
    if (auto* b = std::get_if<bool>(&default_value)) return *b ? "true" : "";
    Duration d = std::get<Duration>(default_value);
    return d.count() == 0 ? "" : FormatDuration(d);
  }
};

FlagSet::FlagSet(std::string name) : FlagSet(std::move(name), std::cerr) {}
FlagSet::FlagSet(std::string name, std::ostream& output) : name_(std::move(name)), output_(&output) {}
FlagSet::~FlagSet() = default;

std::string* FlagSet::String(const std::string& name, std::string default_value, std::string usage) {
  auto f = std::make_unique<Flag>(Flag{name, std::move(usage), default_value, default_value});
  auto* p = &std::get<std::string>(f->value);
  flags_[name] = std::move(f);
  return p;
}

bool* FlagSet::Bool(const std::string& name, bool default_value, std::string usage) {
  auto f = std::make_unique<Flag>(Flag{name, std::move(usage), default_value, default_value});
  auto* p = &std::get<bool>(f->value);
  flags_[name] = std::move(f);
  return p;
}

Duration* FlagSet::DurationFlag(const std::string& name, Duration default_value, std::string usage) {
  auto f = std::make_unique<Flag>(Flag{name, std::move(usage), default_value, default_value});
  auto* p = &std::get<Duration>(f->value);
  flags_[name] = std::move(f);
  return p;
}

void FlagSet::PrintDefaults() const {
  for (const auto& [name, flag] : flags_) {
    std::string line = "  -" + name;
    std::string type = flag->TypeName();
    if (!type.empty()) line += " " + type;
    // A one-letter boolean flag keeps its help on the same line.
    if (line.size() <= 4) {
      line += "\t";
    } else {
      line += "\n    \t";
    }
    std::string usage = flag->usage;
    for (size_t pos = 0; (pos = usage.find('\n', pos)) != std::string::npos; pos += 6) {
      usage.replace(pos, 1, "\n    \t");
    }
    line += usage;
    std::string def = flag->DefaultText();
    if (!def.empty()) line += " (default " + def + ")";
    *output_ << line << "\n";
  }
}

void FlagSet::PrintUsage() const {
  if (name_.empty()) {
    *output_ << "Usage:\n";
  } else {
    *output_ << "Usage of " << name_ << ":\n";
  }
  PrintDefaults();
}

Result<void> FlagSet::Failf(std::string message) {
  *output_ << message << "\n";
  PrintUsage();
  return Fail(std::move(message));
}

// One flag off the front of rest_: true when one was taken, false when
// parsing is over.
Result<bool> FlagSet::ParseOne() {
  if (rest_.empty()) return false;
  const std::string s = rest_.front();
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
  if (name.empty() || name[0] == '-' || name[0] == '=') {
    auto r = Failf("bad flag syntax: " + s);
    return std::unexpected(r.error());
  }
  rest_.erase(rest_.begin());
  bool has_value = false;
  std::string value;
  if (size_t eq = name.find('=', 1); eq != std::string::npos) {
    value = name.substr(eq + 1);
    has_value = true;
    name = name.substr(0, eq);
  }
  auto it = flags_.find(name);
  if (it == flags_.end()) {
    if (name == "help" || name == "h") {
      PrintUsage();
      return std::unexpected(ErrHelp);
    }
    auto r = Failf("flag provided but not defined: -" + name);
    return std::unexpected(r.error());
  }
  Flag& flag = *it->second;
  if (flag.IsBool()) {
    if (has_value) {
      if (auto r = flag.Set(value); !r) {
        auto f = Failf("invalid boolean value " + Quote(value) + " for -" + name + ": " + r.error().message());
        return std::unexpected(f.error());
      }
    } else {
      (void)flag.Set("true");
    }
    return true;
  }
  if (!has_value && !rest_.empty()) {
    value = rest_.front();
    rest_.erase(rest_.begin());
    has_value = true;
  }
  if (!has_value) {
    auto r = Failf("flag needs an argument: -" + name);
    return std::unexpected(r.error());
  }
  if (auto r = flag.Set(value); !r) {
    auto f = Failf("invalid value " + Quote(value) + " for flag -" + name + ": " + r.error().message());
    return std::unexpected(f.error());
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

}  // namespace skrib
