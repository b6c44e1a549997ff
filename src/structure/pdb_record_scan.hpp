// read_pdb's scan of one ATOM/HETATM record: what scan_pdb_record gives, at a small part of its cost.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "structure/pdb_scan.hpp"

namespace ruvo::pdb {

// Eight bytes as one word, the first byte lowest.
inline uint64_t load_word(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}
constexpr uint64_t low_bits = 0x0101010101010101u, high_bits = 0x8080808080808080u;

// scan_pdb_record's fields for the record in `line`, NUL-terminated at `length`.
void scan_record(const char* line, size_t length, PdbRecordFields& r);

}  // namespace ruvo::pdb
