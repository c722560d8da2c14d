// Log lines with their time. A terminal's reader sees lines as they come;
// a log file (the service's, a pipe into one) needs the time on each line to
// be read later.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <streambuf>
#include <string>

namespace skrib::cli {

// ISO 8601 local time with its offset: 2025-03-01T14:05:09+01:00.
std::string isoTime(std::chrono::system_clock::time_point t);

// Passes everything on to `inner`, with "<isoTime> " at the start of each
// line.
class stampedLines : public std::streambuf {
 public:
  using Now = std::function<std::chrono::system_clock::time_point()>;
  explicit stampedLines(std::streambuf* inner, Now now = nullptr);

 protected:
  int overflow(int c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  void put(const char* s, size_t n);

  std::streambuf* inner_;
  Now now_;
  std::mutex mu_;
  bool lineStart_ = true;
};

}  // namespace skrib::cli
