#include "platform/text/font_file_check.h"

#include <cstdint>
#include <cstdio>

namespace sw::text {

namespace {

uint32_t be32(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
         uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3]));
}
uint16_t be16(std::string_view b, size_t at) { return uint16_t(uint8_t(b[at]) << 8 | uint8_t(b[at + 1])); }

// The sum of the table's 32-bit words, its last word padded with zeros. `skip` (an offset in the table, or
// SIZE_MAX) is a word counted as 0: the head table's whole-file adjustment.
uint32_t tableSum(std::string_view b, size_t offset, size_t length, size_t skip) {
  uint32_t sum = 0;
  for (size_t i = 0; i < length; i += 4) {
    if (i == skip) continue;
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k) word = word << 8 | (i + k < length ? uint8_t(b[offset + i + k]) : 0u);
    sum += word;
  }
  return sum;
}

std::string tagText(uint32_t tag) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = char((tag >> shift) & 0xFF);
    out += c >= 0x20 && c < 0x7F ? c : '?';
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

std::string fontFileProblem(std::string_view b) {
  // Other formats (collections, web fonts, anything else) are left to FreeType, which refuses what it cannot
  // read.
  const uint32_t version = b.size() >= 4 ? be32(b, 0) : 0;
  if (version != 0x00010000 && version != 0x4F54544F /* OTTO */ && version != 0x74727565 /* true */)
    return {};
  if (b.size() < 12) return "cut short: " + std::to_string(b.size()) + " bytes, no table directory";
  const size_t tables = be16(b, 4);
  if (tables == 0) return "lists no tables";
  if (12 + 16 * tables > b.size())
    return "cut short: the table directory ends at byte " + std::to_string(12 + 16 * tables) + " of " +
           std::to_string(b.size());
  for (size_t i = 0; i < tables; ++i) {
    const size_t record = 12 + 16 * i;
    const uint32_t tag = be32(b, record), checksum = be32(b, record + 4);
    const uint64_t offset = be32(b, record + 8), length = be32(b, record + 12);
    if (offset + length > b.size())
      return "cut short: table " + tagText(tag) + " ends at byte " + std::to_string(offset + length) +
             " of " + std::to_string(b.size());
    const bool head = tag == 0x68656164;  // its checkSumAdjustment (at 8) is left out of its own sum
    const uint32_t sum = tableSum(b, size_t(offset), size_t(length), head ? 8 : SIZE_MAX);
    if (sum != checksum) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%08x instead of %08x", unsigned(sum), unsigned(checksum));
      return "table " + tagText(tag) + " is damaged: its checksum is " + buf;
    }
  }
  return {};
}

}  // namespace sw::text
