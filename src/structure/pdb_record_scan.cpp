// The record scan of read_pdb: each record by its columns, by the sscanf formats step by step,
// or, for a number the hand scan does not take on, by scan_pdb_record itself.
#include "structure/pdb_record_scan.hpp"

#include <cstdio>

#include "text/decimal_scan.hpp"

namespace ruvo::pdb {

namespace {

// Three ways through a record, each giving what scan_pdb_record gives: a record in the standard
// columns is read by its columns (standard_columns, standard_numbers); any other is scanned
// conversion by conversion as the sscanf format reads it (scan_to_z, scan_occupancy); and a
// number that scan does not take on (an exponent, hexadecimal, inf) sends the record, or its
// occupancy, to scan_pdb_record itself.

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

}  // namespace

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

}  // namespace ruvo::pdb
