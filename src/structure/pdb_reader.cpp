// read_pdb: ATOM and HETATM records into a Molecule by a hand scan that gives what the sscanf scan gives.
#include "structure/pdb_reader.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "base/fatal.hpp"
#include "base/ordered_work.hpp"
#include "base/file.hpp"
#include "structure/pdb_scan.hpp"
#include "text/decimal_scan.hpp"

namespace ruvo {

namespace {

// Three ways through a record, each giving what scan_pdb_record gives: a record in the standard
// columns is read by its columns (standard_columns, standard_numbers); any other is scanned
// conversion by conversion as the sscanf format reads it (scan_to_z, scan_occupancy); and a
// number that scan does not take on (an exponent, hexadecimal, inf) sends the record, or its
// occupancy, to scan_pdb_record itself.

// The file is read in blocks and cut into the pieces fgets would return from a buffer of
// pdb_line_buffer bytes: up to and including a newline, at most piece_room bytes.
constexpr size_t piece_room = pdb_line_buffer - 1;
constexpr size_t block_size = 64 * 1024;
// Zero bytes kept after the last piece of a block: the scan reads whole words, up to 7 bytes
// past a piece's text, and a record's NUL goes just after it.
constexpr size_t block_padding = 128;

constexpr int occupancy_last_column = 60;
constexpr int segment_column = 73, element_column = 77, charge_column = 79;

// isspace of the C locale, the blanks sscanf skips and stops at. Records holding bytes outside
// ASCII, the only ones whose class a locale could change, go to sscanf whole.
struct BlankTable {
  bool blank[256];
};
constexpr BlankTable make_blank_table() {
  BlankTable table{};
  for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) table.blank[c] = true;
  return table;
}
constexpr BlankTable blank_table = make_blank_table();

bool is_blank(char c) { return blank_table.blank[static_cast<unsigned char>(c)]; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool ends_number(char c) { return is_blank(c) || c == '-' || c == '+'; }

// Eight bytes as one word, the first byte lowest.
uint64_t load_word(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}
constexpr uint64_t low_bits = 0x0101010101010101u, high_bits = 0x8080808080808080u;

// The first n (0-8) of the 8 bytes at p, the others zero, in a word kept in memory order: a text
// field is stored with one write of its whole width. Stored a byte at a time, the field would
// be read back (into the columns) before the bytes had left the store queue, and a wide read of
// many narrow writes waits for all of them.
uint64_t leading_bytes(const char* p, size_t n) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  uint64_t keep = n >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
  if constexpr (std::endian::native == std::endian::big) keep = __builtin_bswap64(keep);
  return word & keep;
}

// How a conversion went: its field set, the scan stopped there as sscanf stops (at the end of
// the text), or a text the hand scan does not take on, which goes to sscanf.
enum Conversion { converted, stopped, unsure };

// %Ns: blanks skipped, then up to `width` characters that are neither blank nor the end.
Conversion take_word(const char*& p, int width, char* out) {
  while (is_blank(*p)) ++p;
  if (*p == '\0') return stopped;
  int k = 0;
  for (; k < width && *p != '\0' && !is_blank(*p); ++k) {
    if (out != nullptr) out[k] = *p;
    ++p;
  }
  return converted;
}

// %c: the next character, blank or not.
Conversion take_char(const char*& p, char* out) {
  if (*p == '\0') return stopped;
  if (out != nullptr) *out = *p;
  ++p;
  return converted;
}

// %Nd with at least one digit; a lone or doubled sign goes to sscanf.
Conversion take_int(const char*& p, int width, int& out) {
  while (is_blank(*p)) ++p;
  if (*p == '\0') return stopped;
  const char* q = p;
  const char* const limit = p + width;
  const bool negative = *q == '-';
  if (*q == '-' || *q == '+') ++q;
  const char* const first_digit = q;
  int value = 0;
  while (q < limit && is_digit(*q)) value = value * 10 + (*q++ - '0');
  if (q == first_digit) return unsure;
  out = negative ? -value : value;
  p = q;
  return converted;
}

// %Nf for the numbers PDB files hold: an optional '-', digits, and an optional '.' with more
// digits, ended by the width, the end of the text (`end`) or a character that cannot go on a
// number (a blank or a sign). Within 8 characters such a number rounds as strtof rounds it:
// without a point it is an integer below 10^8, which converts to float correctly rounded; with
// one, its at most 7 digits make an integer below 2^24, exact as a float like the power of ten,
// and one float division of two exact values is correctly rounded. Everything else (exponents,
// hexadecimal, inf and nan, '+' in front, ".5", a letter after the digits) goes to sscanf.
Conversion take_float(const char*& p, const char* end, int width, float& out) {
  while (p < end && is_blank(*p)) ++p;
  if (p == end) return stopped;
  const char* q = p;
  const char* const limit = end - p < width ? end : p + width;
  const bool negative = *q == '-';
  if (negative) ++q;
  const char* const first_digit = q;
  int digits = 0;
  while (q < limit && is_digit(*q)) digits = digits * 10 + (*q++ - '0');
  if (q == first_digit) return unsure;
  int decimals = -1;
  if (q < limit && *q == '.') {
    ++q;
    decimals = 0;
    while (q < limit && is_digit(*q)) {
      digits = digits * 10 + (*q++ - '0');
      ++decimals;
    }
  }
  if (q < limit && !ends_number(*q)) return unsure;
  out = plain_decimal(static_cast<uint32_t>(digits), decimals < 0 ? 0 : decimals, negative);
  p = q;
  return converted;
}

// Columns 1-27 of a record in the standard layout, taken where they stand: a right-aligned
// serial in 7-11 and a blank 12; the name from 13 or 14 followed by blanks up to 17 (or four
// characters in 13-16, or the alternate-location form); a right-aligned residue name in 18-20;
// a right-aligned residue number in 23-26. Each condition makes the format read exactly these
// columns; false, with nothing set, when one does not hold (then the format is followed step by
// step). Only ' ' counts as a blank here: a record with other control characters in its first
// 27 columns is left to the step-by-step scan.
bool standard_columns(const char* line, size_t length, PdbRecordFields& r, char& after_residue_name) {
  if (length < 27) return false;
  // A blank other than ' ' (a tab, a carriage return) goes to the step-by-step scan: any byte
  // below ' ' in columns 1-27, found a word at a time (exact for "any"; columns 28-32 count as 0xFF).
  uint64_t controls = 0;
  for (int i = 0; i < 32; i += 8) {
    const uint64_t word = load_word(line + i) | (i == 24 ? ~uint64_t{0} << 24 : 0);
    controls |= (word - low_bits * ' ') & ~word;
  }
  if ((controls & high_bits) != 0) return false;
  // Serial: %*6s ends at column 5 ("ATOM") or 7 ("HETATM"), %5s takes the run before column 12.
  if (line[11] != ' ' || line[10] == ' ') return false;
  int serial = 10;
  while (serial > 6 && line[serial - 1] != ' ') --serial;
  for (int k = 6; k < serial; ++k)
    if (line[k] != ' ') return false;
  // Name and alternate location; the scan of the residue name then starts at column 18.
  int name = 0, name_end = 0;
  char alt_loc = ' ';
  const bool alternate_form = line[12] == ' ' && line[16] != ' ';
  if (alternate_form) {
    name = 13, name_end = 16;
    while (name < name_end && line[name] == ' ') ++name;
    while (name_end > name && line[name_end - 1] == ' ') --name_end;
    alt_loc = line[16];
  } else {
    name = line[12] != ' ' ? 12 : 13;
    if (line[name] == ' ') return false;
    name_end = name;
    while (name_end < name + 4 && line[name_end] != ' ') ++name_end;
    if (name_end == name + 4) {
      alt_loc = line[16];
    } else {
      for (int k = name_end; k < 17; ++k)
        if (line[k] != ' ') return false;
    }
  }
  // Residue name: %3s takes the run that ends in column 20, %c column 21, %c the chain.
  if (line[19] == ' ') return false;
  int residue = 19;
  while (residue > 17 && line[residue - 1] != ' ') --residue;
  for (int k = 17; k < residue; ++k)
    if (line[k] != ' ') return false;
  if (residue != 17 && line[20] != ' ') return false;
  // Residue number: %4d takes the run that ends in column 26, unless it could go on into 27.
  if (!is_digit(line[25])) return false;
  int digits = 25;
  while (digits > 22 && is_digit(line[digits - 1])) --digits;
  int number = digits;
  const bool negative = number > 22 && line[number - 1] == '-';
  if (negative) --number;
  for (int k = 22; k < number; ++k)
    if (line[k] != ' ') return false;
  if (number != 22 && is_digit(line[26])) return false;
  int value = 0;
  for (int k = digits; k < 26; ++k) value = value * 10 + (line[k] - '0');

  const uint64_t serial_text = leading_bytes(line + serial, static_cast<size_t>(11 - serial));
  const uint64_t name_text = leading_bytes(line + name, static_cast<size_t>(name_end - name));
  // A fourth residue-name character in column 21 (POPC, TIP3) is taken here with the others.
  const size_t residue_length = static_cast<size_t>(20 - residue) + (residue == 17 && line[20] != ' ' ? 1 : 0);
  const uint64_t residue_text = leading_bytes(line + residue, residue_length);
  std::memcpy(r.serial, &serial_text, sizeof r.serial);
  std::memcpy(r.name, &name_text, sizeof r.name);
  r.alt_loc = alt_loc;
  std::memcpy(r.residue_name, &residue_text, sizeof r.residue_name);
  after_residue_name = line[20];
  r.chain_id = line[21];
  r.residue_number = negative ? -value : value;
  r.insertion_code = line[26];
  return true;
}

// Two characters of a number in its columns, what they can be and what they are worth: each
// entry of pair_table is a value (0-99) and, from bit 8, a PairKind. Only characters from ' ' to
// '9' (blank, '-', '.', digits among them) can be part of such a number, so the table holds those
// pairs alone, and one more entry for every other pair.
enum PairKind : uint16_t { not_a_pair, blank_blank, blank_digit, digit_digit, minus_digit, blank_minus };
constexpr unsigned pair_characters = '9' - ' ' + 1;
struct PairTable {
  uint16_t entry[pair_characters * pair_characters + 1];
};
constexpr PairTable make_pair_table() {
  PairTable table{};
  auto digit = [](unsigned c) { return c >= '0' && c <= '9'; };
  for (unsigned first = ' '; first <= '9'; ++first)
    for (unsigned second = ' '; second <= '9'; ++second) {
      unsigned kind = not_a_pair, value = 0;
      if (first == ' ' && second == ' ') {
        kind = blank_blank;
      } else if (first == ' ' && digit(second)) {
        kind = blank_digit, value = second - '0';
      } else if (digit(first) && digit(second)) {
        kind = digit_digit, value = (first - '0') * 10 + second - '0';
      } else if (first == '-' && digit(second)) {
        kind = minus_digit, value = second - '0';
      } else if (first == ' ' && second == '-') {
        kind = blank_minus;
      }
      table.entry[(first - ' ') + pair_characters * (second - ' ')] = static_cast<uint16_t>(value | kind << 8);
    }
  return table;
}
constexpr PairTable pair_table = make_pair_table();

uint16_t pair_at(const char* p) {
  const unsigned first = static_cast<unsigned char>(p[0]) - unsigned{' '};
  const unsigned second = static_cast<unsigned char>(p[1]) - unsigned{' '};
  const bool inside = first < pair_characters && second < pair_characters;
  return pair_table.entry[inside ? first + pair_characters * second : pair_characters * pair_characters];
}

// "%8.3f" filling its 8 columns: a right-aligned integer of up to 4 characters with an optional
// '-', a point, 3 digits. By pairs of characters, with no branch per character.
bool columns_8_3(const char* field, float& out) {
  const uint16_t high = pair_at(field), low = pair_at(field + 2), tenths = pair_at(field + 5);
  const int high_kind = high >> 8, low_kind = low >> 8;
  // The low pairs that may follow each high pair: "   d", "  dd", " ddd", "dddd", "  -d", " -dd", "-ddd".
  constexpr uint16_t low_after[] = {0, 1 << blank_digit | 1 << digit_digit | 1 << minus_digit, 1 << digit_digit,
                                    1 << digit_digit, 1 << digit_digit, 1 << digit_digit};
  const bool ok = ((low_after[high_kind] >> low_kind) & 1) != 0 && field[4] == '.' && (tenths >> 8) == digit_digit &&
                  is_digit(field[7]);
  const int negative = (high_kind == minus_digit) | (high_kind == blank_minus) | (low_kind == minus_digit);
  const int digits = ((high & 0xFF) * 100 + (low & 0xFF)) * 1000 + (tenths & 0xFF) * 10 + (field[7] - '0');
  out = with_sign(static_cast<float>(digits) / 1000.0f, negative);
  return ok;
}

// "%6.2f" filling its 6 columns: a right-aligned integer of up to 3 characters with an optional
// '-', a point, 2 digits.
bool columns_6_2(const char* field, float& out) {
  const char first = field[0];
  const uint16_t low = pair_at(field + 1), hundredths = pair_at(field + 4);
  const int low_kind = low >> 8;
  const bool first_blank = first == ' ', first_minus = first == '-', first_digit = is_digit(first);
  const bool ok = ((first_blank && (low_kind == blank_digit || low_kind == digit_digit || low_kind == minus_digit)) ||
                   ((first_minus || first_digit) && low_kind == digit_digit)) &&
                  field[3] == '.' && (hundredths >> 8) == digit_digit;
  const int negative = first_minus | (low_kind == minus_digit);
  const int digits = ((first_digit ? first - '0' : 0) * 100 + (low & 0xFF)) * 100 + (hundredths & 0xFF);
  out = with_sign(static_cast<float>(digits) / 100.0f, negative);
  return ok;
}

// x, y, z in columns 31-54 ("%8.3f" each), the occupancy in 55-60 and the temperature factor in
// 61-66 ("%6.2f" each), read side by side instead of one after the other. The format reads the
// same numbers when, besides, columns 28-30 are blank (the scan of x starts at column 28, after
// the insertion code) and no number that leaves a blank in front is followed by a character
// that would go on it: the scans of x, y, z and the temperature factor are bounded by their
// widths only, the occupancy's by column 60. False, with nothing set, when that does not hold.
bool standard_numbers(const char* line, size_t length, PdbRecordFields& r) {
  if (length < 66) return false;
  float x, y, z, occupancy, temperature_factor;
  // All five are read, whatever the first ones gave, so that no branch waits on them.
  const int numbers = columns_8_3(line + 30, x) + columns_8_3(line + 38, y) + columns_8_3(line + 46, z) +
                      columns_6_2(line + 54, occupancy) + columns_6_2(line + 60, temperature_factor);
  auto ended = [&](int column, int width) {
    return line[column - width] != ' ' || line[column] == '\0' || ends_number(line[column]);
  };
  if (numbers != 5 || line[27] != ' ' || line[28] != ' ' || line[29] != ' ' || !ended(38, 8) || !ended(46, 8) ||
      !ended(54, 8) || !ended(66, 6))
    return false;
  r.x = x;
  r.y = y;
  r.z = z;
  r.occupancy = occupancy;
  r.temperature_factor = temperature_factor;
  return true;
}

// The record format up to z: "%*6s%5s%*c%4s%c%3s%c%c%4d%c %8f%8f%8f%n", or after the
// alternate-location columns "%3s%c%c%4d%c %8f%8f%8f%n" from column 18, exactly as
// scan_pdb_record chooses. z_end is where z ended, or -1 when the scan stopped before; false
// when a number needs sscanf. Numbers in the standard columns come with the occupancy and the
// temperature factor, and then numbers_done is set.
bool scan_to_z(const char* line, size_t length, PdbRecordFields& r, char& after_residue_name, int& z_end,
               bool& numbers_done) {
  const char* p = line;
  const char* const end = line + length;
  z_end = -1;
  numbers_done = false;
  auto ok = [](Conversion c) { return c == converted; };
  if (standard_columns(line, length, r, after_residue_name)) {
    p = line + 27;
    if (standard_numbers(line, length, r)) {
      z_end = 54;
      numbers_done = true;
      return true;
    }
  } else {
    if (length > 16 && is_blank(line[12]) && !is_blank(line[16])) {
      if (ok(take_word(p, 6, nullptr))) take_word(p, 5, r.serial);
      int first = 13, last = 15;
      while (first <= last && is_blank(line[first])) ++first;
      while (last >= first && is_blank(line[last])) --last;
      for (int k = first; k <= last; ++k) r.name[k - first] = line[k];
      r.alt_loc = line[16];
      p = line + 17;
    } else {
      if (!ok(take_word(p, 6, nullptr)) || !ok(take_word(p, 5, r.serial)) || !ok(take_char(p, nullptr)) ||
          !ok(take_word(p, 4, r.name)) || !ok(take_char(p, &r.alt_loc)))
        return true;
    }
    if (!ok(take_word(p, 3, r.residue_name)) || !ok(take_char(p, &after_residue_name)) ||
        !ok(take_char(p, &r.chain_id)))
      return true;
    switch (take_int(p, 4, r.residue_number)) {
      case converted: break;
      case stopped: return true;
      case unsure: return false;
    }
    if (!ok(take_char(p, &r.insertion_code))) return true;
  }
  for (float* coordinate : {&r.x, &r.y, &r.z}) {
    switch (take_float(p, end, 8, *coordinate)) {
      case converted: break;
      case stopped: return true;
      case unsure: return false;
    }
  }
  z_end = static_cast<int>(p - line);
  return true;
}

// scan_pdb_occupancy by hand: the occupancy from z_end up to column 60, then "%6f" from where
// it ended; false when a number needs sscanf.
bool scan_occupancy(const char* line, size_t length, size_t z_end, PdbRecordFields& r) {
  const size_t field_end = length < size_t(occupancy_last_column) ? length : size_t(occupancy_last_column);
  if (z_end >= field_end) return true;
  const char* p = line + z_end;
  float occupancy = 0;
  switch (take_float(p, line + field_end, 6, occupancy)) {
    case converted: break;
    case stopped: return true;
    case unsure: return false;
  }
  float temperature_factor = 0;
  if (take_float(p, line + length, 6, temperature_factor) == unsure) return false;
  r.occupancy = occupancy;
  r.temperature_factor = temperature_factor;
  return true;
}

// The character c alone, in a word kept in memory order.
uint64_t byte_word(char c) {
  uint64_t word = 0;
  std::memcpy(&word, &c, 1);
  return word;
}

// The text of `width` columns from `column` (1-based), blanks trimmed from both ends, as
// leading_bytes gives it.
uint64_t column_text(const char* line, size_t length, int column, int width) {
  size_t first = static_cast<size_t>(column - 1), last = first + static_cast<size_t>(width);
  if (last > length) last = length;
  while (first < last && is_blank(line[first])) ++first;
  while (last > first && is_blank(line[last - 1])) --last;
  return first < last ? leading_bytes(line + first, last - first) : 0;
}

// Whether the text has no byte above 127; it may look up to 7 bytes past its end.
bool ascii_only(const char* line, size_t length) {
  uint64_t any = 0;
  for (size_t i = 0; i < length; i += 8) any |= load_word(line + i);
  return (any & high_bits) == 0;
}

// scan_pdb_record's fields for the record in `line`, NUL-terminated at `length`.
void scan_record(const char* line, size_t length, PdbRecordFields& r) {
  char after_residue_name = '\0';
  int z_end = -1;
  bool numbers_done = false;
  if (!ascii_only(line, length) || !scan_to_z(line, length, r, after_residue_name, z_end, numbers_done)) {
    r = PdbRecordFields{};
    scan_pdb_record(line, r);
    return;
  }
  if (r.residue_name[2] != '\0' && r.residue_name[3] == '\0' && after_residue_name != '\0' &&
      !is_blank(after_residue_name))
    r.residue_name[3] = after_residue_name;
  if (z_end >= 0 && !numbers_done && !scan_occupancy(line, length, static_cast<size_t>(z_end), r)) {
    r.occupancy = r.temperature_factor = 0;
    scan_pdb_occupancy(line, length, static_cast<size_t>(z_end), r);
  }
  uint64_t segment = column_text(line, length, segment_column, 4);
  const uint64_t element = column_text(line, length, element_column, 2);
  const uint64_t charge = column_text(line, length, charge_column, 2);
  if (segment == 0 && r.chain_id != '\0' && !is_blank(r.chain_id)) segment = byte_word(r.chain_id);
  std::memcpy(r.segment_id, &segment, sizeof r.segment_id);
  std::memcpy(r.element, &element, sizeof r.element);
  std::memcpy(r.charge, &charge, sizeof r.charge);
}

// Whether the piece_room bytes at p hold a newline, a word at a time (exact for "any").
bool has_newline(const char* p) {
  static_assert(piece_room % 8 == 0);
  uint64_t found = 0;
  for (size_t i = 0; i < piece_room; i += 8) {
    const uint64_t word = load_word(p + i) ^ (low_bits * '\n');
    found |= (word - low_bits) & ~word;
  }
  return (found & high_bits) != 0;
}

// The kernel copies file bytes into memory at a fraction of the speed when the memory does not
// start on a cache line (six times slower on the machine of bench/README.md).
constexpr std::align_val_t block_alignment{64};
struct BlockFree {
  void operator()(char* p) const { ::operator delete(p, block_alignment); }
};
using AlignedBytes = std::unique_ptr<char, BlockFree>;
AlignedBytes aligned_bytes(size_t size) { return AlignedBytes(static_cast<char*>(::operator new(size, block_alignment))); }

// n bytes of the file at offset into out, or fewer where the file ends or fails.
size_t read_at(int fd, char* out, size_t n, size_t offset) {
  size_t done = 0;
  while (done < n) {
    const ssize_t got = pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

// The pieces fgets(buffer, pdb_line_buffer, file) returns, one after another, from blocks read
// whole: from the stream, or from the bytes [first, last) of a file that begin at the start of
// a line (after a newline, pieces start afresh). A piece's text ends at its first NUL byte, as
// the C string fgets leaves does. Pieces are scanned where they lie: the byte after a piece's
// text may be set to NUL while it is.
class Pieces {
 public:
  explicit Pieces(std::FILE* file)
      : file_(file), buffer_(aligned_bytes(block_headroom + block_size + block_padding)), base_(buffer_.get()) {}
  Pieces(int fd, size_t first, size_t last)
      : file_(nullptr), fd_(fd), offset_(first), last_(last),
        buffer_(aligned_bytes(block_headroom + block_size + block_padding)), base_(buffer_.get()) {}

  // Whether the file held fewer bytes than [first, last): it is not the file it was.
  bool short_read() const { return short_read_; }

  // Bytes of the file in the pieces returned so far.
  size_t consumed() const { return consumed_; }

  bool next(char*& piece, size_t& length) {
    if (end_ - begin_ < piece_room && !at_end_) refill();
    if (begin_ == end_) return false;
    char* const start = base_ + begin_;
    const size_t room = end_ - begin_ < piece_room ? end_ - begin_ : piece_room;
    size_t size = room;
    // An 80-column line comes as two pieces, its 80 characters and then its newline alone: the
    // piece that starts with the newline, and the piece that has none, are found without memchr.
    if (start[0] == '\n') {
      size = 1;
    } else if (room < piece_room || has_newline(start)) {
      const void* newline = std::memchr(start, '\n', room);
      if (newline != nullptr) size = static_cast<size_t>(static_cast<const char*>(newline) - start) + 1;
    }
    begin_ += size;
    consumed_ += size;
    piece = start;
    length = size;
    if (has_nul_) {
      const void* nul = std::memchr(start, '\0', size);
      if (nul != nullptr) length = static_cast<size_t>(static_cast<const char*>(nul) - start);
    }
    return true;
  }

 private:
  // The bytes left of the last block (part of a piece) go just before the new block, which is
  // read to the same aligned place every time.
  void refill() {
    const size_t rest = end_ - begin_;
    std::memmove(base_ + block_headroom - rest, base_ + begin_, rest);
    begin_ = block_headroom - rest;
    end_ = block_headroom;
    if (file_ != nullptr) {
      const size_t got = std::fread(base_ + block_headroom, 1, block_size, file_);
      end_ += got;
      // fread comes back short only at the end of the file or on an error, where fgets stops too.
      if (got < block_size) at_end_ = true;
    } else {
      const size_t wanted = std::min(block_size, last_ - offset_);
      const size_t got = read_at(fd_, base_ + block_headroom, wanted, offset_);
      end_ += got;
      offset_ += got;
      short_read_ = got < wanted;
      if (short_read_ || offset_ == last_) at_end_ = true;
    }
    std::memset(base_ + end_, 0, block_padding);
    has_nul_ = std::memchr(base_ + begin_, '\0', end_ - begin_) != nullptr;
  }

  static constexpr size_t block_headroom = 128;
  static_assert(block_headroom >= piece_room && block_headroom % 64 == 0);

  std::FILE* file_;
  int fd_ = -1;
  size_t offset_ = 0, last_ = 0;
  AlignedBytes buffer_;
  char* base_;
  size_t begin_ = 0, end_ = 0, consumed_ = 0;
  bool at_end_ = false;
  bool has_nul_ = false;
  bool short_read_ = false;
};

bool is_record(const char* piece, size_t length) {
  return length >= 6 && (std::memcmp(piece, "ATOM  ", 6) == 0 || std::memcmp(piece, "HETATM", 6) == 0);
}


// Calls f on each per-atom column of m.
template <class F>
void for_each_column(Molecule& m, F f) {
  f(m.xs);
  f(m.ys);
  f(m.zs);
  f(m.serials);
  f(m.segment_ids);
  f(m.elements);
  f(m.charges);
  f(m.ordinals);
  f(m.atom_names);
  f(m.residue_names);
  f(m.chain_ids);
  f(m.alt_locs);
  f(m.insertion_codes);
  f(m.temperature_factors);
  f(m.occupancies);
  f(m.residue_numbers);
}

// Entry i of every column, from the fields of the record with ordinal i + 1.
void put_record(Molecule& m, size_t i, const PdbRecordFields& r) {
  m.xs[i] = r.x;
  m.ys[i] = r.y;
  m.zs[i] = r.z;
  std::memcpy(m.serials[i], r.serial, sizeof r.serial);
  std::memcpy(m.segment_ids[i], r.segment_id, sizeof r.segment_id);
  std::memcpy(m.elements[i], r.element, sizeof r.element);
  std::memcpy(m.charges[i], r.charge, sizeof r.charge);
  m.ordinals[i] = static_cast<int>(i) + 1;
  std::memcpy(m.atom_names[i], r.name, sizeof r.name);
  std::memcpy(m.residue_names[i], r.residue_name, sizeof r.residue_name);
  m.chain_ids[i] = r.chain_id;
  m.alt_locs[i] = r.alt_loc;
  m.insertion_codes[i] = r.insertion_code;
  m.temperature_factors[i] = r.temperature_factor;
  m.occupancies[i] = r.occupancy;
  m.residue_numbers[i] = r.residue_number;
}

// A serial of "*****" (a writer that ran out of columns) is taken only where it stands for the
// record's own ordinal; atoi reads it as 0, so it never does.
void check_serial(const PdbRecordFields& fields, int ordinal) {
  if (std::memcmp(fields.serial, "*****", 5) == 0 && std::atoi(fields.serial) != ordinal)
    throw FatalError(exit_bad_input, format_message("Error in atom numbering (#%d - %d (%s))\n", ordinal,
                                                    std::atoi(fields.serial), fields.serial));
}

// The per-atom columns, grown for many records at a time and written in place; the count of
// records a regular file holds is guessed from the bytes read so far, so that a large file's
// columns are grown about once.
class Columns {
 public:
  Columns(Molecule& m, long file_size) : m_(m), file_size_(file_size) {}

  void append(const PdbRecordFields& r, size_t bytes_read) {
    if (count_ == capacity_) grow(bytes_read);
    put_record(m_, count_++, r);
  }

  size_t count() const { return count_; }
  void finish() { resize(count_); }

 private:
  void grow(size_t bytes_read) {
    size_t wanted = capacity_ + capacity_ / 2;
    if (capacity_ == 0) {
      // At first about one record per 80-column line of a small file, 1024 of a large one.
      wanted = 1024;
      if (file_size_ > 0 && file_size_ / 80 + 16 < 1024) wanted = static_cast<size_t>(file_size_ / 80) + 16;
    } else if (file_size_ > 0 && bytes_read > 0) {
      // Then as many as the whole file holds at the rate of the records so far, and a little more.
      const double expected =
          static_cast<double>(count_) / static_cast<double>(bytes_read) * static_cast<double>(file_size_) * 1.02 + 64;
      if (expected > static_cast<double>(wanted)) wanted = static_cast<size_t>(expected);
    }
    resize(wanted);
  }

  void resize(size_t n) {
    for_each_column(m_, [n](auto& column) { column.resize(n); });
    capacity_ = n;
  }

  Molecule& m_;
  long file_size_;
  size_t count_ = 0, capacity_ = 0;
};

// The columns' entries are zero-filled past their text, so comparing or copying fixed widths
// gives what strncmp and strncpy give.
bool same_segment(const Molecule& m, int i, int j) { return std::memcmp(m.segment_ids[i], m.segment_ids[j], 4) == 0; }

// Segments are maximal runs of equal segment ids; residues maximal runs of equal residue
// numbers inside a segment. The segments and their residues are laid out first, one pass over
// the columns; the residues' atoms, most of the work, can then be filled in any order.
// residue_starts holds the first atom of every residue in file order, and the atom count last.
struct HierarchyLayout {
  std::vector<Residue*> residues;
  std::vector<int> residue_starts;
};

void lay_out_hierarchy(Molecule& m, HierarchyLayout& layout) {
  const int n = m.atom_count;
  const int* const numbers = m.residue_numbers.data();
  std::vector<int> segment_starts{0};
  layout.residue_starts.assign(1, 0);
  for (int i = 1; i < n; ++i) {
    const bool new_segment = !same_segment(m, i - 1, i);
    if (new_segment) segment_starts.push_back(i);
    if (new_segment || numbers[i] != numbers[i - 1]) layout.residue_starts.push_back(i);
  }
  segment_starts.push_back(n);
  layout.residue_starts.push_back(n);
  m.segment_count = static_cast<int>(segment_starts.size()) - 1;
  m.segments.assign(m.segment_count, Segment{});
  m.segment_atom_counts.assign(m.segment_count, 0);
  m.segment_residue_counts.assign(m.segment_count, 0);
  layout.residues.clear();
  layout.residues.reserve(layout.residue_starts.size() - 1);
  size_t r = 0;
  for (int c = 0; c < m.segment_count; ++c) {
    Segment& segment = m.segments[c];
    const int first = segment_starts[c], end = segment_starts[c + 1];
    std::memcpy(segment.name, m.segment_ids[first], 4);
    segment.atom_count = end - first;
    size_t residues = 0;
    while (r + residues + 1 < layout.residue_starts.size() && layout.residue_starts[r + residues] < end) ++residues;
    segment.residues.resize(residues);
    for (Residue& residue : segment.residues) layout.residues.push_back(&residue);
    r += residues;
    segment.residue_count = static_cast<int>(residues);
    m.segment_atom_counts[c] = segment.atom_count;
    m.segment_residue_counts[c] = segment.residue_count;
  }
}

// Residues [first, end) of the layout, in file order: their fields and atoms. Name and number
// come from the residue's last atom.
void fill_residues(const Molecule& m, const HierarchyLayout& layout, size_t first, size_t end) {
  for (size_t j = first; j < end; ++j) {
    Residue& residue = *layout.residues[j];
    const int r = layout.residue_starts[j], residue_end = layout.residue_starts[j + 1];
    residue.atom_count = residue_end - r;
    std::memcpy(residue.name, m.residue_names[residue_end - 1], 4);
    residue.number = m.residue_numbers[residue_end - 1];
    residue.atoms.resize(residue.atom_count);
    Atom* atom = residue.atoms.data();
    for (int k = r; k < residue_end; ++k, ++atom) {
      atom->ordinal = k + 1;
      std::memcpy(atom->name, m.atom_names[k], 4);
      atom->x = m.xs[k];
      atom->y = m.ys[k];
      atom->z = m.zs[k];
      std::memcpy(atom->serial, m.serials[k], 5);
      std::memcpy(atom->element, m.elements[k], 2);
      std::memcpy(atom->charge, m.charges[k], 2);
      atom->chain_id = m.chain_ids[k];
      atom->alt_loc = m.alt_locs[k];
      atom->insertion_code = m.insertion_codes[k];
      atom->temperature_factor = m.temperature_factors[k];
      atom->occupancy = m.occupancies[k];
    }
  }
}

long file_size(std::FILE* file) {
  struct stat status;
  if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return static_cast<long>(status.st_size);
}

// What both ways of reading end with: the coordinate block, the hierarchy, the molecule handed over.
void read_pieces(std::FILE* file, const char* path, Molecule& molecule) {
  Molecule m;
  Columns columns(m, file_size(file));
  Pieces pieces(file);
  char* piece = nullptr;
  size_t length = 0;
  while (pieces.next(piece, length)) {
    if (!is_record(piece, length)) continue;
    const char after = piece[length];
    piece[length] = '\0';
    PdbRecordFields fields;
    scan_record(piece, length, fields);
    piece[length] = after;
    check_serial(fields, static_cast<int>(columns.count()) + 1);
    columns.append(fields, pieces.consumed());
  }
  columns.finish();
  m.atom_count = static_cast<int>(columns.count());
  if (m.atom_count == 0)
    throw FatalError(exit_bad_input, format_message("No ATOM or HETATM record in %s\n", path));
  m.coords = CoordinateBlock(m.atom_count);
  std::memcpy(m.coords[0], m.xs.data(), sizeof(float) * static_cast<size_t>(m.atom_count));
  std::memcpy(m.coords[1], m.ys.data(), sizeof(float) * static_cast<size_t>(m.atom_count));
  std::memcpy(m.coords[2], m.zs.data(), sizeof(float) * static_cast<size_t>(m.atom_count));
  HierarchyLayout layout;
  lay_out_hierarchy(m, layout);
  fill_residues(m, layout, 0, layout.residues.size());
  molecule = std::move(m);
}

// A worker thread allocates from a heap of its own, which the C library grows as it is used, a
// few pages at a time, each growth a call that holds up the page faults of every other thread:
// the residues of a run are thousands of small allocations. Blocks of the run's size in all,
// each under the size the library maps apart, taken and given back, grow that heap once.
void grow_heap_for(size_t bytes) {
  constexpr size_t block = 64 * 1024;
  std::vector<void*> blocks;
  blocks.reserve(bytes / block + 1);
  for (size_t taken = 0; taken < bytes; taken += block) blocks.push_back(std::malloc(block));
  for (void* p : blocks) std::free(p);
}

// One thread's part of a large file: the pieces of the lines that begin in its stretch of the
// file. Lines are cut at their newlines alone, so the pieces of a part are those one pass over
// the file gives there.
struct FilePart {
  size_t first = 0, last = 0;  // the part's lines, as file offsets
  size_t records = 0, first_record = 0;
  bool whole = true;  // false when the file ended or failed short of the size it had, or changed
};

// The file offset of the first line that begins at `at` or after it (size if none does).
size_t line_start(int fd, size_t size, size_t at, FilePart& part) {
  if (at == 0 || at >= size) return at == 0 ? 0 : size;
  char window[4096];
  for (size_t from = at - 1; from < size;) {  // from the byte that must be a newline
    const size_t wanted = std::min(sizeof window, size - from);
    const size_t got = read_at(fd, window, wanted, from);
    if (got < wanted) {
      part.whole = false;
      return size;
    }
    const void* newline = std::memchr(window, '\n', got);
    if (newline != nullptr) return from + static_cast<size_t>(static_cast<const char*>(newline) - window) + 1;
    from += got;
  }
  return size;
}

// Finds where the part for the stretch [begin, end) of the file begins and ends, and counts its records.
void count_part(int fd, size_t size, size_t begin, size_t end, FilePart& part) {
  part.first = line_start(fd, size, begin, part);
  part.last = line_start(fd, size, end, part);
  if (end >= size && part.whole) {
    // A file that grew since its size was taken is read the one-pass way.
    char more;
    if (pread(fd, &more, 1, static_cast<off_t>(size)) != 0) part.whole = false;
  }
  if (!part.whole || part.first == part.last) return;
  Pieces pieces(fd, part.first, part.last);
  char* piece = nullptr;
  size_t length = 0;
  while (pieces.next(piece, length))
    if (is_record(piece, length)) ++part.records;
  if (pieces.short_read()) part.whole = false;
}

// Scans the part's records into the columns, from entry part.first_record on; a part that no
// longer holds the records counted (the file changed) writes no entry past its own.
void scan_part(int fd, FilePart& part, Molecule& m) {
  if (part.records == 0) return;
  Pieces pieces(fd, part.first, part.last);
  char* piece = nullptr;
  size_t length = 0;
  size_t i = part.first_record;
  const size_t end = part.first_record + part.records;
  while (pieces.next(piece, length)) {
    if (!is_record(piece, length)) continue;
    if (i == end) {
      part.whole = false;
      return;
    }
    const char after = piece[length];
    piece[length] = '\0';
    PdbRecordFields fields;
    scan_record(piece, length, fields);
    piece[length] = after;
    check_serial(fields, static_cast<int>(i) + 1);
    put_record(m, i, fields);
    m.coords[0][i] = fields.x;
    m.coords[1][i] = fields.y;
    m.coords[2][i] = fields.z;
    ++i;
  }
  if (i != end || pieces.short_read()) part.whole = false;
}

// A large regular file in parts, one per thread: each part's records counted, then the columns
// made, then each part's records scanned into them, then the residues filled, each step on
// every thread. False when the file is not as large as it was or changed between the counting
// and the scan (it is then read again, the one-pass way).
bool read_parts(int fd, size_t size, int part_count, const char* path, Molecule& molecule) {
  Molecule m;
  std::vector<FilePart> parts(static_cast<size_t>(part_count));
  HierarchyLayout layout;
  std::vector<std::function<void()>> jobs;
  JobWorkers workers(part_count);

  const size_t stretch = (size + parts.size() - 1) / parts.size();
  for (size_t k = 0; k < parts.size(); ++k) {
    const size_t begin = std::min(size, k * stretch), end = std::min(size, (k + 1) * stretch);
    jobs.push_back([fd, size, begin, end, &part = parts[k]] { count_part(fd, size, begin, end, part); });
  }
  workers.run(jobs);
  size_t records = 0;
  for (FilePart& part : parts) {
    if (!part.whole) return false;
    part.first_record = records;
    records += part.records;
  }
  if (records == 0) throw FatalError(exit_bad_input, format_message("No ATOM or HETATM record in %s\n", path));
  if (records > static_cast<size_t>(std::numeric_limits<int>::max())) throw std::bad_alloc();
  m.atom_count = static_cast<int>(records);

  // Making the columns is mostly the system's zero-filling of fresh pages: each on its own thread.
  for_each_column(m, [&jobs, records](auto& column) { jobs.push_back([&column, records] { column.resize(records); }); });
  workers.run(jobs);
  // Every point is set by the scan of its part.
  m.coords = CoordinateBlock(m.atom_count, CoordinateBlock::Unset{});
  for (FilePart& part : parts) jobs.push_back([fd, &part, &m] { scan_part(fd, part, m); });
  workers.run(jobs);
  for (const FilePart& part : parts)
    if (!part.whole) return false;

  lay_out_hierarchy(m, layout);
  // Runs of residues of about equal numbers of atoms, one or two per thread.
  const size_t atoms_per_job = records / (2 * parts.size()) + 1;
  for (size_t first = 0; first < layout.residues.size();) {
    size_t end = first + 1;
    while (end < layout.residues.size() &&
           static_cast<size_t>(layout.residue_starts[end] - layout.residue_starts[first]) < atoms_per_job)
      ++end;
    jobs.push_back([&m, &layout, first, end] {
      grow_heap_for(static_cast<size_t>(layout.residue_starts[end] - layout.residue_starts[first]) * sizeof(Atom) +
                    (end - first) * 2 * sizeof(void*));
      fill_residues(m, layout, first, end);
    });
    first = end;
  }
  workers.run(jobs);
  molecule = std::move(m);
  return true;
}

}  // namespace

void read_pdb_in_parts(const char* path, Molecule& molecule, int threads, size_t least_part_bytes) {
  if (!numbers_use_a_point()) {
    read_pdb_reference(path, molecule);
    return;
  }
  File file = open_or_die(path, "r");
  // A pipe or a device has no size to cut it by: it is read as it comes.
  const long size = file_size(file.get());
  if (threads > 1 && size > 0 && least_part_bytes > 0) {
    const long parts = std::min<long>(threads, size / static_cast<long>(least_part_bytes));
    if (parts > 1 && read_parts(fileno(file.get()), static_cast<size_t>(size), static_cast<int>(parts), path, molecule))
      return;
  }
  read_pieces(file.get(), path, molecule);
}

void read_pdb(const char* path, Molecule& molecule, int threads) {
  read_pdb_in_parts(path, molecule, threads, pdb_least_part_bytes);
}

}  // namespace ruvo
