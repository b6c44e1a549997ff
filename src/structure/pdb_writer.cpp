// write_pdb: one ATOM record per atom in file order, then END.
#include "structure/pdb_writer.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "base/ordered_work.hpp"
#include "base/file.hpp"
#include "text/fixed_columns.hpp"

namespace ruvo {

namespace {

inline int short_length(const char* text, int limit) {
  int n = 0;
  while (n <= limit && text[n] != '\0') ++n;
  return n;
}

// "%-4s" of a text of at most 4 characters.
inline void put_left4(char* out, const char* text, int length) {
  std::memcpy(out, "    ", 4);
  for (int k = 0; k < length; ++k) out[k] = text[k];
}

// A NUL (from a record that ended early) is written as the blank it stands for: a NUL byte in
// a PDB file breaks viewers.
inline char column_character(char c) { return c == '\0' ? ' ' : c; }

// A record whose every value fits its columns is 81 bytes, fields at fixed offsets; returns
// nullptr for any other, which then goes to snprintf.
char* put_standard_record(char* out, const char serial[6], const Atom& atom, const char* residue_name,
                          int residue_number, const char* segment_name, float x, float y, float z) {
  const int name_length = short_length(atom.name, 4), residue_length = short_length(residue_name, 4);
  const int segment_length = short_length(segment_name, 4);
  const int element_length = short_length(atom.element, 2), charge_length = short_length(atom.charge, 2);
  if (name_length > 4 || residue_length > 4 || segment_length > 4 || element_length > 2 || charge_length > 2)
    return nullptr;
  if (short_length(serial, 5) != 5 || residue_number < -999 || residue_number > 9999) return nullptr;
  if (!put_coordinate_columns(out + 30, x) || !put_coordinate_columns(out + 38, y) ||
      !put_coordinate_columns(out + 46, z) || !put_hundredths_columns(out + 54, atom.occupancy) ||
      !put_hundredths_columns(out + 60, atom.temperature_factor))
    return nullptr;
  std::memcpy(out, "ATOM  ", 6);
  std::memcpy(out + 6, serial, 5);
  out[11] = ' ';
  if (name_length > 3) {
    std::memcpy(out + 12, atom.name, 4);
  } else {
    out[12] = ' ';
    put_left4(out + 13, atom.name, name_length);
  }
  out[16] = column_character(atom.alt_loc);
  put_left4(out + 17, residue_name, residue_length);
  out[21] = column_character(atom.chain_id);
  std::memcpy(out + 22, residue_number < 0 ? fixed_column_tables.negative[-residue_number]
                                           : fixed_column_tables.positive[residue_number], 4);
  out[26] = column_character(atom.insertion_code);
  std::memcpy(out + 27, "   ", 3);
  std::memcpy(out + 66, "      ", 6);
  put_left4(out + 72, segment_name, segment_length);
  out[76] = element_length == 2 ? atom.element[0] : ' ';
  out[77] = element_length == 2 ? atom.element[1] : element_length == 1 ? atom.element[0] : ' ';
  out[78] = charge_length == 2 ? atom.charge[0] : ' ';
  out[79] = charge_length == 2 ? atom.charge[1] : charge_length == 1 ? atom.charge[0] : ' ';
  out[80] = '\n';
  return out + 81;
}

}  // namespace

void serial_text(int ordinal, char out[12]) {
  // "%5d" by hand for the serials nearly every file has: snprintf would be a third of the time
  // of a record.
  if (ordinal >= 0 && ordinal <= 99999) {
    int rest = ordinal, k = 4;
    do {
      out[k--] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest != 0);
    while (k >= 0) out[k--] = ' ';
    out[5] = '\0';
    return;
  }
  if (!put_hybrid36(out, ordinal)) std::snprintf(out, 12, "%5d", ordinal);
}

bool is_pdb_element(const char* text) {
  for (int k = 0; text[k] != '\0'; ++k)
    if (k >= 2 || !std::isalpha(static_cast<unsigned char>(text[k]))) return false;
  return true;
}

bool is_pdb_charge(const char* text) {
  if (text[0] == '\0') return true;
  return std::isdigit(static_cast<unsigned char>(text[0])) && (text[1] == '+' || text[1] == '-') && text[2] == '\0';
}

namespace {

// Columns 77-80 hold an element and a charge or nothing: what some inputs keep there (a
// docking program's partial charge, "-0.15") would make PDB readers refuse the file. Returns
// the atom itself, or scratch holding it with those texts cleared.
const Atom& pdb_columns_only(const Atom& atom, Atom& scratch) {
  if (is_pdb_element(atom.element) && is_pdb_charge(atom.charge)) return atom;
  scratch = atom;
  if (!is_pdb_element(scratch.element)) scratch.element[0] = '\0';
  if (!is_pdb_charge(scratch.charge)) scratch.charge[0] = '\0';
  return scratch;
}

}  // namespace

char* put_atom_record(char* out, const Atom& atom_as_read, const char* residue_name, int residue_number,
                      const char* segment_name, float x, float y, float z) {
  Atom cleared;
  const Atom& atom = pdb_columns_only(atom_as_read, cleared);
  char serial[12];
  serial_text(atom.ordinal, serial);
  if (char* end = put_standard_record(out, serial, atom, residue_name, residue_number, segment_name, x, y, z))
    return end;
  // A value that widens its field, or is not a number: the format itself.
  const bool long_name = std::strlen(atom.name) > 3;
  const int length = std::snprintf(out, pdb_record_room, long_name ? atom_format_long : atom_format_short, serial,
                                   atom.name, column_character(atom.alt_loc), residue_name,
                                   column_character(atom.chain_id), residue_number,
                                   column_character(atom.insertion_code), double(x), double(y), double(z),
                                   double(atom.occupancy), double(atom.temperature_factor), segment_name,
                                   atom.element, atom.charge);
  return out + length;
}

namespace {

// Calls record(i, atom, residue name, residue number, segment name) for the records of one
// molecule in file order, i counting from 0 as the coordinate block does; serials run from
// first_serial on and chains go through the renaming (none when it is null).
template <class Record>
void for_each_record(const Molecule& molecule, int first_serial, const char* chain_names, Record record) {
  int i = 0;
  for (const Segment& segment : molecule.segments) {
    for (const Residue& residue : segment.residues) {
      for (const Atom& atom : residue.atoms) {
        const Atom* written = &atom;
        const char* segment_name = segment.name;
        Atom renamed;
        char renamed_segment[2] = {};
        if (first_serial != 1 || chain_names != nullptr) {
          renamed = atom;
          renamed.ordinal = atom.ordinal - 1 + first_serial;
          if (chain_names != nullptr) {
            renamed.chain_id = chain_names[static_cast<unsigned char>(atom.chain_id)];
            // A segment that is the chain's letter (the chain standing in for blank segment
            // columns, or a file repeating it there) follows the chain: else selections by
            // segment would find the ligand in the receptor's chain.
            if (atom.chain_id != '\0' && segment.name[0] == atom.chain_id && segment.name[1] == '\0') {
              renamed_segment[0] = renamed.chain_id;
              segment_name = renamed_segment;
            }
          }
          written = &renamed;
        }
        // The residue name each record was read with: a residue is a run of one number, and
        // insertion residues (52, 52A, 52B) share it while their names differ.
        record(i, *written, molecule.residue_names[i], residue.number, segment_name);
        ++i;
      }
    }
  }
}

void put_records(BufferedWriter& writer, const Molecule& molecule, const CoordinateBlock& coords, int first_serial,
                 const char* chain_names) {
  for_each_record(molecule, first_serial, chain_names,
                  [&](int i, const Atom& atom, const char* residue_name, int residue_number, const char* segment_name) {
                    writer.advance_to(put_atom_record(writer.room(pdb_record_room), atom, residue_name, residue_number,
                                                      segment_name, coords[0][i], coords[1][i], coords[2][i]));
                  });
}

void put_line(BufferedWriter& writer, const std::string& line) {
  char* out = writer.room(line.size());
  std::memcpy(out, line.data(), line.size());
  writer.advance_to(out + line.size());
}

// One buffer the size of a standard file, or 4 MB at most.
size_t buffer_size_for(int atoms) {
  return std::min<size_t>(size_t(4) << 20, static_cast<size_t>(atoms) * 82 + 2 * pdb_record_room);
}

bool is_blank_chain(char c) { return c == ' ' || c == '\0'; }

}  // namespace

namespace {

// A run of consecutive records of write_pdb's file, formatted on a worker: the atoms from the
// hierarchy position (segment, residue, atom) on, count of them, and END after the last run.
struct RecordRun {
  size_t segment = 0, residue = 0, atom = 0;
  int first = 0, count = 0;
  bool last = false;
};

// A worker's run and its bytes; the room of the bytes is kept from one run to the next.
struct RecordRunTask {
  RecordRun run;
  ByteBuffer bytes;
};

void format_run(const Molecule& molecule, const CoordinateBlock& coords, const RecordRun& run, ByteBuffer& out) {
  out.clear();
  out.reserve(static_cast<size_t>(run.count) * 82 + pdb_record_room);
  size_t s = run.segment, r = run.residue, a = run.atom;
  for (int i = run.first; i < run.first + run.count; ++i) {
    // Runs start on a record, so a residue with no atoms left is stepped over before the next one.
    while (r == molecule.segments[s].residues.size() || a == molecule.segments[s].residues[r].atoms.size()) {
      if (r < molecule.segments[s].residues.size()) {
        ++r;
      } else {
        ++s;
        r = 0;
      }
      a = 0;
    }
    const Segment& segment = molecule.segments[s];
    const Residue& residue = segment.residues[r];
    out.advance_to(put_atom_record(out.room(pdb_record_room), residue.atoms[a], molecule.residue_names[i],
                                   residue.number, segment.name, coords[0][i], coords[1][i], coords[2][i]));
    ++a;
  }
  if (run.last) out.append("END\n", 4);
}

// The runs of atoms_per_run records each, and where each starts in the hierarchy.
std::vector<RecordRun> record_runs(const Molecule& molecule, int atoms_per_run) {
  std::vector<RecordRun> runs;
  int atoms = 0;
  for (size_t s = 0; s < molecule.segments.size(); ++s)
    for (size_t r = 0; r < molecule.segments[s].residues.size(); ++r) {
      const int in_residue = static_cast<int>(molecule.segments[s].residues[r].atoms.size());
      for (int a = (atoms_per_run - atoms % atoms_per_run) % atoms_per_run; a < in_residue; a += atoms_per_run) {
        RecordRun run;
        run.segment = s, run.residue = r, run.atom = static_cast<size_t>(a);
        run.first = atoms + a;
        runs.push_back(run);
      }
      atoms += in_residue;
    }
  for (size_t k = 0; k < runs.size(); ++k)
    runs[k].count = (k + 1 < runs.size() ? runs[k + 1].first : atoms) - runs[k].first;
  if (runs.empty()) runs.emplace_back();
  runs.back().last = true;
  return runs;
}

}  // namespace

void write_pdb(const char* path, const Molecule& molecule, int threads) {
  write_pdb_in_runs(path, molecule, threads, pdb_records_per_run);
}

void write_pdb_in_runs(const char* path, const Molecule& molecule, int threads, int records_per_run) {
  WholeFile file(path);
  put_pdb_records(file, molecule, molecule.coords, threads, records_per_run);
  file.commit();
}

void put_pdb_records(WholeFile& file, const Molecule& molecule, const CoordinateBlock& coords, int threads,
                     int records_per_run) {
  if (threads <= 1 || records_per_run <= 0 || molecule.atom_count <= records_per_run) {
    BufferedWriter writer(file.get(), file.path(), buffer_size_for(molecule.atom_count));
    put_records(writer, molecule, coords, 1, nullptr);
    put_line(writer, "END\n");
    writer.flush();
    return;
  }
  // The records have no state from one to the next (the serial is the ordinal): runs of them are
  // formatted on the workers and written here in file order, each in one write.
  std::vector<RecordRun> runs = record_runs(molecule, records_per_run);
  const int workers = std::min<int>(threads, static_cast<int>(runs.size()));
  // Each slot's bytes are memory the run touches afresh, which costs about as much as
  // formatting into it: few slots of small runs, enough to keep the writer fed.
  OrderedWork<RecordRunTask> work(workers, workers + 2,
                                  [&](RecordRunTask& task, int) { format_run(molecule, coords, task.run, task.bytes); });
  work.feed(
      static_cast<long>(runs.size()),
      [&runs](RecordRunTask& task, long index) { task.run = runs[static_cast<size_t>(index)]; },
      [&file](const RecordRunTask& task, long) {
        write_checked(file.get(), file.path(), task.bytes.data(), task.bytes.size());
      });
}

ChainRenaming ligand_chain_renaming(const Molecule& receptor, const Molecule& ligand) {
  ChainRenaming renaming;
  // A blank chain is one chain like any other: a blank-chain ligand beside a blank-chain
  // receptor would read as one chain.
  auto key = [](char c) { return is_blank_chain(c) ? ' ' : c; };
  bool taken[256] = {}, in_ligand[256] = {};
  for (char c : receptor.chain_ids) taken[static_cast<unsigned char>(key(c))] = true;
  for (char c : ligand.chain_ids) in_ligand[static_cast<unsigned char>(key(c))] = true;
  // Every ligand chain is a chain of its own in the complex, kept or renamed, so the complex
  // holds the receptor's chains and the ligand's. Above 62 they cannot all be named from A-Z,
  // a-z and 0-9, and the run stops on that count alone, whether or not a renamed chain would
  // have found a free name; up to 62 every clashing chain does find one, as no more names can
  // be in use than the complex has chains.
  int chains = 0;
  for (int c = 0; c < 256; ++c) chains += taken[c] + in_ligand[c];
  if (chains > max_pdb_chains)
    throw FatalError(exit_bad_input, format_message("More than 62 chains in one PDB file: %d\n", chains));
  for (int c = 0; c < 256; ++c) renaming.chain[c] = static_cast<char>(c);
  renaming.chain[0] = ' ';
  // Letters the ligand keeps are not free either, or two of its chains would become one.
  bool used[256];
  for (int c = 0; c < 256; ++c) used[c] = taken[c] || in_ligand[c];
  bool done[256] = {};
  // Capitals first, as files mostly name their chains, then small letters, then digits.
  static const char names[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const char* next = names;
  for (char c : ligand.chain_ids) {
    const unsigned char k = static_cast<unsigned char>(key(c));
    if (done[k] || !taken[k]) continue;
    done[k] = true;
    while (used[static_cast<unsigned char>(*next)]) ++next;
    used[static_cast<unsigned char>(*next)] = true;
    renaming.chain[k] = *next;
    if (k == ' ') renaming.chain[0] = *next;
    renaming.remarks.push_back(format_message("REMARK   1 LIGAND CHAIN %c WAS %c\n", *next, static_cast<char>(k)));
    ++next;
  }
  return renaming;
}

RingChains ring_chain_naming(const Molecule& monomer, int monomers) {
  auto key = [](char c) { return is_blank_chain(c) ? ' ' : c; };
  std::vector<unsigned char> order;
  bool seen[256] = {};
  for (char c : monomer.chain_ids) {
    const unsigned char k = static_cast<unsigned char>(key(c));
    if (!seen[k]) order.push_back(k);
    seen[k] = true;
  }
  const long chains = static_cast<long>(order.size()) * monomers;
  if (chains > max_pdb_chains)
    throw FatalError(exit_bad_input, format_message("More than 62 chains in one PDB file: %ld\n", chains));
  static const char names[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  RingChains ring;
  size_t next = 0;
  for (int k = 0; k < monomers; ++k) {
    std::vector<char>& chain = ring.chain.emplace_back(256);
    for (int c = 0; c < 256; ++c) chain[static_cast<size_t>(c)] = static_cast<char>(c);
    std::string letters;
    for (unsigned char c : order) {
      chain[c] = names[next++];
      letters += chain[c];
    }
    chain[0] = chain[' '];
    ring.remarks.push_back(format_message("REMARK   1 MONOMER %d CHAINS %s\n", k, letters.c_str()));
  }
  return ring;
}

void write_complex_pdb(const char* path, const Molecule& receptor, const Molecule& ligand,
                       const ChainRenaming& renaming) {
  WholeFile file(path);
  BufferedWriter writer(file.get(), file.path(), buffer_size_for(receptor.atom_count + ligand.atom_count));
  for (const std::string& remark : renaming.remarks) put_line(writer, remark);
  put_records(writer, receptor, receptor.coords, 1, nullptr);
  put_line(writer, complex_separator);
  put_records(writer, ligand, ligand.coords, receptor.atom_count + 1, renaming.chain);
  put_line(writer, "END\n");
  writer.flush();
  file.commit();
}

}  // namespace ruvo

namespace ruvo {

namespace {

constexpr size_t standard_record_length = 81;

void set_text(char* field, size_t size, const char* text) {
  size_t k = 0;
  for (; k + 1 < size && text[k] != '\0'; ++k) field[k] = text[k];
  for (; k < size; ++k) field[k] = '\0';
}

// x, y and z into the columns of a fixed-layout record at line; false when one needs more
// than its 8 columns, with nothing promised about the line.
inline bool put_coordinates(char* line, const CoordinateBlock& coords, int i) {
  return put_coordinate_columns(line + 30, coords[0][i]) && put_coordinate_columns(line + 38, coords[1][i]) &&
         put_coordinate_columns(line + 46, coords[2][i]);
}

}  // namespace

PoseFileTemplate::PoseFileTemplate(const Molecule& molecule) { build(nullptr, molecule, 1, nullptr); }

PoseFileTemplate::PoseFileTemplate(const Molecule& receptor, const Molecule& ligand, const ChainRenaming& renaming) {
  build(&receptor, ligand, receptor.atom_count + 1, &renaming);
}

PoseFileTemplate::PoseFileTemplate(const Molecule& monomer, const RingChains& chains) {
  ByteBuffer bytes;
  for (const std::string& remark : chains.remarks) bytes.append(remark.data(), remark.size());
  prefix_length_ = bytes.size();
  copies_ = static_cast<int>(chains.chain.size());
  copy_size_ = monomer.atom_count;
  separated_ = true;
  records_.resize(static_cast<size_t>(copies_) * static_cast<size_t>(copy_size_));
  all_fixed_ = true;
  for (int k = 0; k < copies_; ++k) {
    add_moving(monomer, k * copy_size_ + 1, chains.chain[static_cast<size_t>(k)].data(),
               static_cast<size_t>(k) * static_cast<size_t>(copy_size_), bytes);
    bytes.append(complex_separator, std::strlen(complex_separator));
  }
  bytes.append("END\n", 4);
  whole_.assign(bytes.data(), bytes.size());
}

void PoseFileTemplate::build(const Molecule* receptor, const Molecule& moving, int first_serial,
                             const ChainRenaming* renaming) {
  ByteBuffer bytes;
  if (receptor != nullptr) {
    for (const std::string& remark : renaming->remarks) bytes.append(remark.data(), remark.size());
    for_each_record(*receptor, 1, nullptr,
                    [&](int i, const Atom& atom, const char* residue_name, int residue_number, const char* segment_name) {
                      bytes.advance_to(put_atom_record(bytes.room(pdb_record_room), atom, residue_name, residue_number,
                                                       segment_name, receptor->coords[0][i], receptor->coords[1][i],
                                                       receptor->coords[2][i]));
                    });
    bytes.append(complex_separator, std::strlen(complex_separator));
  }
  prefix_length_ = bytes.size();
  copy_size_ = moving.atom_count;
  records_.resize(static_cast<size_t>(moving.atom_count));
  all_fixed_ = true;
  add_moving(moving, first_serial, renaming != nullptr ? renaming->chain : nullptr, 0, bytes);
  bytes.append("END\n", 4);
  whole_.assign(bytes.data(), bytes.size());
}

void PoseFileTemplate::add_moving(const Molecule& moving, int first_serial, const char* chain_names,
                                  size_t first_record, ByteBuffer& bytes) {
  for_each_record(moving, first_serial, chain_names,
                  [&](int i, const Atom& atom_as_read, const char* residue_name, int residue_number,
                      const char* segment_name) {
                    Atom cleared;
                    const Atom& atom = pdb_columns_only(atom_as_read, cleared);
                    MovingRecord& record = records_[first_record + static_cast<size_t>(i)];
                    record.atom = atom;
                    set_text(record.residue_name, sizeof record.residue_name, residue_name);
                    set_text(record.segment_name, sizeof record.segment_name, segment_name);
                    record.residue_number = residue_number;
                    // Coordinates of zero always fit their columns: what decides the layout
                    // is every other field.
                    char serial[12];
                    serial_text(atom.ordinal, serial);
                    char* line = bytes.room(pdb_record_room);
                    record.fixed = put_standard_record(line, serial, atom, residue_name, residue_number, segment_name,
                                                       0, 0, 0) != nullptr;
                    if (!record.fixed) std::memset(line, ' ', standard_record_length);
                    all_fixed_ = all_fixed_ && record.fixed;
                    bytes.advance_to(line + standard_record_length);
                  });
}

void PoseFileTemplate::format(const CoordinateBlock& coords, PoseFileBytes& out) const {
  const size_t separator_length = std::strlen(complex_separator);
  if (all_fixed_) {
    // The bytes of the last file made from this template differ from this one's in the
    // coordinate columns only.
    if (out.layout != this) {
      out.bytes.clear();
      out.bytes.append(whole_.data(), whole_.size());
      out.layout = this;
    }
    char* line = out.bytes.data() + prefix_length_;
    int i = 0;
    bool fits = true;
    for (int copy = 0; copy < copies_ && fits; ++copy) {
      const int end = i + copy_size_;
      while (i < end && put_coordinates(line, coords, i)) {
        ++i;
        line += standard_record_length;
      }
      fits = i == end;
      if (separated_) line += separator_length;
    }
    if (fits) return;
  }
  // A record whose fields or coordinates widen it: each record on its own, the fixed ones
  // from the template and the others from the record writer.
  out.layout = nullptr;
  out.bytes.clear();
  out.bytes.append(whole_.data(), prefix_length_);
  const char* lines = whole_.data() + prefix_length_;
  int i = 0;
  for (int copy = 0; copy < copies_; ++copy) {
    for (const int end = i + copy_size_; i < end; ++i) {
      const MovingRecord& record = records_[static_cast<size_t>(i)];
      char* line = out.bytes.room(pdb_record_room);
      if (record.fixed) {
        std::memcpy(line, lines, standard_record_length);
        if (put_coordinates(line, coords, i)) {
          out.bytes.advance_to(line + standard_record_length);
          lines += standard_record_length;
          continue;
        }
      }
      lines += standard_record_length;
      out.bytes.advance_to(put_atom_record(line, record.atom, record.residue_name, record.residue_number,
                                           record.segment_name, coords[0][i], coords[1][i], coords[2][i]));
    }
    if (separated_) {
      out.bytes.append(complex_separator, separator_length);
      lines += separator_length;
    }
  }
  out.bytes.append("END\n", 4);
}

}  // namespace ruvo
