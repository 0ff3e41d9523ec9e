/*
 * Turns a program binary into file bytes and back by copying one header struct raw, so writer and
 * reader must agree on its layout, the magic and the hash's start value.
 */
#include "platform/render/kept_program.h"

#include <cstring>

namespace sw::render {
namespace {

constexpr char kMagic[8] = {'S', 'W', 'P', 'R', 'O', 'G', '1', '\0'};
// 8 + 8 + 8 + 4 + 4 bytes make 32 with no padding.
struct Header {
  char magic[8];
  uint64_t key;
  // Of the binary that follows.
  uint64_t checksum;
  uint32_t format;
  uint32_t length;
};
static_assert(sizeof(Header) == kKeptHeaderBytes);

}  // namespace

uint64_t fnv1a(uint64_t h, std::string_view bytes) {
  // Unsigned, since a signed char from 0x80 up would sign-extend into the high bits.
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::optional<KeptProgram> readKeptProgram(std::string_view bytes) {
  Header h{};
  if (bytes.size() < sizeof h) return std::nullopt;
  std::memcpy(&h, bytes.data(), sizeof h);
  const std::string_view binary = bytes.substr(sizeof h);
  // The length must match exactly, so trailing bytes are refused too.
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.length > kMaxKeptBinary ||
      h.length != binary.size() || fnv1a(kFnvStart, binary) != h.checksum)
    return std::nullopt;
  return KeptProgram{h.key, h.format, binary};
}

std::string keptProgramFile(uint64_t key, uint32_t format, std::string_view binary) {
  Header h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.key = key;
  h.format = format;
  h.length = uint32_t(binary.size());
  h.checksum = fnv1a(kFnvStart, binary);
  std::string out(sizeof h, '\0');
  std::memcpy(out.data(), &h, sizeof h);
  out.append(binary);
  return out;
}

}  // namespace sw::render
