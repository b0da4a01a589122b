/*
 * Makes, reads and prints 16-byte identifiers. Generating and parsing both start from an all-zero
 * value and fill its bytes from index 0 up, the order in which the text shows them, so a parsed
 * string prints back as the same digits in upper case.
 */
#include "foundation/Uuid.h"

#include <random>

namespace pictova {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isDashPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

Uuid::Uuid() = default;

Uuid Uuid::generate() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  Uuid uuid;
  for (std::size_t i = 0; i < 16; i += 8) {
    const std::uint64_t value = engine();
    for (std::size_t j = 0; j < 8; ++j) uuid.bytes_[i + j] = static_cast<std::uint8_t>(value >> (8 * j));
  }
  // The version and variant overwrite the top bits of bytes 6 and 8 after the random fill: 0xAB in
  // byte 6 becomes 0x4B, and 0xFF in byte 8 becomes 0xBF.
  uuid.bytes_[6] = static_cast<std::uint8_t>((uuid.bytes_[6] & 0x0F) | 0x40);
  uuid.bytes_[8] = static_cast<std::uint8_t>((uuid.bytes_[8] & 0x3F) | 0x80);
  return uuid;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  Uuid uuid;
  std::size_t byte = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (isDashPosition(i)) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    // The length check and the even runs of digits between dashes keep i + 1 inside the text, and
    // the 32 digits fill exactly 16 bytes.
    const int high = hexValue(text[i]);
    const int low = hexValue(text[i + 1]);
    if (high < 0 || low < 0 || isDashPosition(i + 1)) return std::nullopt;
    uuid.bytes_[byte++] = static_cast<std::uint8_t>(high * 16 + low);
    i += 2;
  }
  return uuid;
}

std::string Uuid::string() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kDigits[bytes_[i] >> 4];
    text += kDigits[bytes_[i] & 0x0F];
  }
  return text;
}

bool Uuid::isNil() const {
  for (auto b : bytes_)
    if (b) return false;
  return true;
}

}  // namespace pictova
