// The file format of a kept shader program: a header (magic, key, checksum, format, length), then the
// driver's binary. Apart from GL so that a fuzzer takes the reader alone.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sw::render {

// Far above any program of ours; a larger length is a damaged header.
inline constexpr uint32_t kMaxKeptBinary = 64u << 20;
// The header's size in the file.
inline constexpr size_t kKeptHeaderBytes = 32;

struct KeptProgram {
  // Of the driver's name and version and of the two sources: another driver or another shader, another key.
  uint64_t key = 0;
  uint32_t format = 0;
  // Points into the file's bytes.
  std::string_view binary;
};

// FNV-1a, 64 bits, continuing from h.
uint64_t fnv1a(uint64_t h, std::string_view bytes);
inline constexpr uint64_t kFnvStart = 14695981039346656037ull;

// The program a file keeps, or none when it is cut short, not ours, or its binary does not match its length
// and checksum (a damaged file never reaches the driver).
std::optional<KeptProgram> readKeptProgram(std::string_view bytes);
// The file for a program: its header and binary.
std::string keptProgramFile(uint64_t key, uint32_t format, std::string_view binary);

}  // namespace sw::render
