#include "emulator/ids.h"

#include <openssl/rand.h>

#include <cstdlib>
#include <vector>

namespace skrib::emulator {
namespace {

std::vector<unsigned char> RandomBytes(size_t n) {
  std::vector<unsigned char> buf(n);
  // Tokens made from anything weaker could be guessed; without a working
  // secure source the emulator must not hand any out.
  if (n > 0 && RAND_bytes(buf.data(), static_cast<int>(n)) != 1) std::abort();
  return buf;
}

// Characters from `alphabet` (64 long), one per random byte.
std::string RandomFrom(std::string_view alphabet, size_t n) {
  std::string out;
  for (unsigned char b : RandomBytes(n)) out += alphabet[b % alphabet.size()];
  return out;
}

constexpr std::string_view kIdChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz01";

}  // namespace

std::string RandomHex(size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : RandomBytes(n)) {
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

std::string RandomIds::NewListId() { return "kix." + RandomFrom(kLower, 12); }
std::string RandomIds::NewObjectId() { return "kix." + RandomFrom(kLower, 12); }
std::string RandomIds::NewDocumentId() { return RandomFrom(kIdChars, 44); }
std::string RandomIds::NewRevisionId() { return "AL" + RandomFrom(kIdChars, 40); }
std::string RandomIds::NewNamedRangeId() { return "kix." + RandomFrom(kLower, 12); }
std::string RandomIds::NewHeadingId() { return "h." + RandomFrom(kLower, 12); }

}  // namespace skrib::emulator
