// The first difference between two molecules (columns, coordinate block, hierarchy), floats compared by their bits.
// Shared by the reader's tests, the benchmark and the fuzz target that hold read_pdb to read_pdb_reference.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "base/fatal.hpp"
#include "structure/molecule.hpp"

namespace ruvo {

namespace same_molecule_detail {

// Equal floats by their bits: a NaN equals the same NaN, and -0 differs from +0.
inline uint32_t bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

inline std::string show(const char* bytes, size_t size) {
  std::string text;
  for (size_t k = 0; k < size; ++k) {
    char hex[8];
    std::snprintf(hex, sizeof hex, k == 0 ? "%02x" : " %02x", static_cast<unsigned char>(bytes[k]));
    text += hex;
  }
  return text;
}

// Each comparison names its place only when it finds a difference: `where` makes the name.
template <class Where>
std::string compare_bytes(Where where, const char* a, const char* b, size_t size) {
  if (std::memcmp(a, b, size) == 0) return "";
  return where() + ": " + show(a, size) + " | " + show(b, size);
}

template <class Where>
std::string compare_float(Where where, float a, float b) {
  if (bits(a) == bits(b)) return "";
  char text[96];
  std::snprintf(text, sizeof text, ": %.9g (%08x) | %.9g (%08x)", a, bits(a), b, bits(b));
  return where() + text;
}

template <class Where>
std::string compare_int(Where where, long a, long b) {
  if (a == b) return "";
  return where() + ": " + std::to_string(a) + " | " + std::to_string(b);
}

inline auto named(std::string name) {
  return [name = std::move(name)] { return name; };
}

template <class T>
std::string compare_vector(const char* name, const std::vector<T>& a, const std::vector<T>& b) {
  std::string d =
      compare_int(named(std::string(name) + " size"), static_cast<long>(a.size()), static_cast<long>(b.size()));
  for (size_t i = 0; d.empty() && i < a.size(); ++i) {
    auto where = [&] { return std::string(name) + " " + std::to_string(i); };
    if constexpr (std::is_same_v<T, float>)
      d = compare_float(where, a[i], b[i]);
    else
      d = compare_int(where, static_cast<long>(a[i]), static_cast<long>(b[i]));
  }
  return d;
}

template <int Width>
std::string compare_text(const char* name, const TextColumn<Width>& a, const TextColumn<Width>& b) {
  std::string d =
      compare_int(named(std::string(name) + " size"), static_cast<long>(a.size()), static_cast<long>(b.size()));
  for (size_t i = 0; d.empty() && i < a.size(); ++i)
    d = compare_bytes([&] { return std::string(name) + " " + std::to_string(i); }, a[i], b[i], Width);
  return d;
}

template <class Where>
std::string compare_atoms(Where where, const Atom& a, const Atom& b) {
  std::string d;
  auto check = [&](std::string difference) {
    if (d.empty()) d = std::move(difference);
  };
  auto field = [&](const char* name) { return [&where, name] { return where() + " " + name; }; };
  check(compare_int(field("ordinal"), a.ordinal, b.ordinal));
  check(compare_bytes(field("name"), a.name, b.name, sizeof a.name));
  check(compare_float(field("x"), a.x, b.x));
  check(compare_float(field("y"), a.y, b.y));
  check(compare_float(field("z"), a.z, b.z));
  check(compare_bytes(field("serial"), a.serial, b.serial, sizeof a.serial));
  check(compare_bytes(field("element"), a.element, b.element, sizeof a.element));
  check(compare_bytes(field("charge"), a.charge, b.charge, sizeof a.charge));
  check(compare_int(field("chain_id"), a.chain_id, b.chain_id));
  check(compare_int(field("alt_loc"), a.alt_loc, b.alt_loc));
  check(compare_int(field("insertion_code"), a.insertion_code, b.insertion_code));
  check(compare_float(field("temperature_factor"), a.temperature_factor, b.temperature_factor));
  check(compare_float(field("occupancy"), a.occupancy, b.occupancy));
  return d;
}

}  // namespace same_molecule_detail

// "" when a and b hold the same values everywhere, else where they first differ and both values.
inline std::string molecule_difference(const Molecule& a, const Molecule& b) {
  using namespace same_molecule_detail;
  std::string d;
  auto check = [&](std::string difference) {
    if (d.empty()) d = std::move(difference);
  };
  check(compare_int(named("atom_count"), a.atom_count, b.atom_count));
  check(compare_int(named("segment_count"), a.segment_count, b.segment_count));
  check(compare_vector("segment_atom_counts", a.segment_atom_counts, b.segment_atom_counts));
  check(compare_vector("segment_residue_counts", a.segment_residue_counts, b.segment_residue_counts));
  check(compare_vector("xs", a.xs, b.xs));
  check(compare_vector("ys", a.ys, b.ys));
  check(compare_vector("zs", a.zs, b.zs));
  check(compare_text("serials", a.serials, b.serials));
  check(compare_text("segment_ids", a.segment_ids, b.segment_ids));
  check(compare_text("elements", a.elements, b.elements));
  check(compare_text("charges", a.charges, b.charges));
  check(compare_vector("ordinals", a.ordinals, b.ordinals));
  check(compare_text("atom_names", a.atom_names, b.atom_names));
  check(compare_text("residue_names", a.residue_names, b.residue_names));
  check(compare_vector("chain_ids", a.chain_ids, b.chain_ids));
  check(compare_vector("alt_locs", a.alt_locs, b.alt_locs));
  check(compare_vector("insertion_codes", a.insertion_codes, b.insertion_codes));
  check(compare_vector("temperature_factors", a.temperature_factors, b.temperature_factors));
  check(compare_vector("occupancies", a.occupancies, b.occupancies));
  check(compare_vector("residue_numbers", a.residue_numbers, b.residue_numbers));
  check(compare_int(named("coords size"), a.coords.size(), b.coords.size()));
  for (int axis = 0; d.empty() && axis < 3; ++axis)
    for (int i = 0; d.empty() && i < a.coords.size(); ++i)
      check(compare_float([&] { return "coords row " + std::to_string(axis) + " " + std::to_string(i); },
                          a.coords[axis][i], b.coords[axis][i]));
  check(
      compare_int(named("segments size"), static_cast<long>(a.segments.size()), static_cast<long>(b.segments.size())));
  for (size_t s = 0; d.empty() && s < a.segments.size(); ++s) {
    const Segment &sa = a.segments[s], &sb = b.segments[s];
    auto segment = [&](const char* field) {
      return [&s, field] { return "segment " + std::to_string(s) + " " + field; };
    };
    check(compare_int(segment("atom_count"), sa.atom_count, sb.atom_count));
    check(compare_bytes(segment("name"), sa.name, sb.name, sizeof sa.name));
    check(compare_int(segment("residue_count"), sa.residue_count, sb.residue_count));
    check(compare_int(segment("residues size"), static_cast<long>(sa.residues.size()),
                      static_cast<long>(sb.residues.size())));
    for (size_t r = 0; d.empty() && r < sa.residues.size(); ++r) {
      const Residue &ra = sa.residues[r], &rb = sb.residues[r];
      auto residue = [&](const char* field) {
        return
            [&s, &r, field] { return "segment " + std::to_string(s) + " residue " + std::to_string(r) + " " + field; };
      };
      check(compare_int(residue("atom_count"), ra.atom_count, rb.atom_count));
      check(compare_bytes(residue("name"), ra.name, rb.name, sizeof ra.name));
      check(compare_int(residue("number"), ra.number, rb.number));
      check(compare_int(residue("atoms size"), static_cast<long>(ra.atoms.size()), static_cast<long>(rb.atoms.size())));
      for (size_t k = 0; d.empty() && k < ra.atoms.size(); ++k)
        check(compare_atoms(
            [&] {
              return "segment " + std::to_string(s) + " residue " + std::to_string(r) + " atom " + std::to_string(k);
            },
            ra.atoms[k], rb.atoms[k]));
    }
  }
  return d;
}

// What a reader left: the molecule it read, or the stop it threw.
struct ReadOutcome {
  bool stopped = false;
  int status = 0;
  std::string message;
  std::FILE* stream = nullptr;
  Molecule molecule;
};

template <class Reader>
ReadOutcome read_outcome(Reader reader, const char* path) {
  ReadOutcome outcome;
  try {
    reader(path, outcome.molecule);
  } catch (const FatalError& e) {
    outcome.stopped = true;
    outcome.status = e.status;
    outcome.message = e.what();
    outcome.stream = e.stream;
  }
  return outcome;
}

// "" when both readers read the same molecule or stopped with the same status, stream and message.
inline std::string outcome_difference(const ReadOutcome& a, const ReadOutcome& b) {
  if (a.stopped != b.stopped)
    return a.stopped ? "only the first stopped: " + a.message : "only the second stopped: " + b.message;
  if (a.stopped) {
    if (a.status != b.status || a.stream != b.stream || a.message != b.message)
      return "different stops: " + std::to_string(a.status) + " " + a.message + " | " + std::to_string(b.status) + " " +
             b.message;
    return "";
  }
  return molecule_difference(a.molecule, b.molecule);
}

}  // namespace ruvo
