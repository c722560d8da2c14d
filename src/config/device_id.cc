#include "base/random.h"
#include "config/config.h"

namespace skrib::config {

Result<std::string> GenerateDeviceID() {
  auto random = RandomBytes(16);
  if (!random) return FailWrap("generate device ID: %w", random.error());
  auto* b = reinterpret_cast<unsigned char*>(random->data());
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
    id += kHex[b[i] >> 4];
    id += kHex[b[i] & 0x0f];
  }
  return id;
}

}  // namespace skrib::config
