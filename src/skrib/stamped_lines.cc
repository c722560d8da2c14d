#include "skrib/stamped_lines.h"

#include <time.h>

#include <cstdio>
#include <cstring>

namespace skrib::cli {

std::string isoTime(std::chrono::system_clock::time_point t) {
  time_t secs = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
  struct tm tm {};
  localtime_r(&secs, &tm);
  char text[40];
  size_t n = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &tm);
  // strftime's offset is "+0100"; ISO 8601's extended form is "+01:00".
  if (n < 5) return std::string(text, n);
  std::string out(text, n - 2);
  out += ':';
  out.append(text + n - 2, 2);
  return out;
}

stampedLines::stampedLines(std::streambuf* inner, Now now) : inner_(inner), now_(std::move(now)) {
  if (!now_) now_ = [] { return std::chrono::system_clock::now(); };
}

void stampedLines::put(const char* s, size_t n) {
  std::lock_guard lock(mu_);
  for (size_t at = 0; at < n;) {
    if (lineStart_) {
      std::string stamp = isoTime(now_()) + " ";
      inner_->sputn(stamp.data(), static_cast<std::streamsize>(stamp.size()));
      lineStart_ = false;
    }
    const char* nl = static_cast<const char*>(memchr(s + at, '\n', n - at));
    size_t end = nl ? static_cast<size_t>(nl - s) + 1 : n;
    inner_->sputn(s + at, static_cast<std::streamsize>(end - at));
    if (nl) lineStart_ = true;
    at = end;
  }
}

int stampedLines::overflow(int c) {
  if (c == EOF) return 0;
  char ch = static_cast<char>(c);
  put(&ch, 1);
  return c;
}

std::streamsize stampedLines::xsputn(const char* s, std::streamsize n) {
  put(s, static_cast<size_t>(n));
  return n;
}

int stampedLines::sync() { return inner_->pubsync(); }

}  // namespace skrib::cli
