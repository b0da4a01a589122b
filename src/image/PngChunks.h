#pragma once

#include <libdeflate.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// The pieces of a PNG file our encoders write by hand: the signature and chunks (length, type,
// data, CRC).
namespace pictova::png {

inline constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Chunks hold less than 2 GiB; longer compressed streams go over several IDAT chunks.
inline constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

inline void putUint32(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

// Writes a chunk's length and type in front of `length` data bytes at out + 8 and its CRC after
// them; returns the bytes written in all.
inline std::size_t sealChunk(std::uint8_t* out, const char type[4], std::size_t length) {
  putUint32(out, static_cast<std::uint32_t>(length));
  std::memcpy(out + 4, type, 4);
  putUint32(out + 8 + length, libdeflate_crc32(0, out + 4, length + 4));
  return length + 12;
}

inline std::size_t putChunk(std::uint8_t* out, const char type[4], const std::uint8_t* data, std::size_t length) {
  if (length) std::memcpy(out + 8, data, length);
  return sealChunk(out, type, length);
}

}  // namespace pictova::png
