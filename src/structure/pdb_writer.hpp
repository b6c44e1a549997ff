// write_pdb: a Molecule as ATOM records and END, and the record formats it writes.
#pragma once

#include <string>
#include <vector>

#include "base/file.hpp"
#include "structure/molecule.hpp"

namespace ruvo {

// 1-6 ATOM, 7-11 serial, 12 blank, 13-16 a 4-character name (else 14-16 a shorter one),
// 17 alternate location, 18-21 residue name, 22 chain, 23-26 residue number, 27 insertion
// code, 28-30 blank, 31-54 x y z, 55-60 occupancy, 61-66 temperature factor, 67-72 blank,
// 73-76 segment, 77-78 element, 79-80 charge. Widths are minimum widths: a value that needs
// more widens the line.
constexpr const char* atom_format_long =
    "ATOM  %5s %-4s%c%-4s%c%4d%c   %8.3f%8.3f%8.3f%6.2f%6.2f      %-4s%2s%2s\n";
constexpr const char* atom_format_short =
    "ATOM  %5s  %-3s%c%-4s%c%4d%c   %8.3f%8.3f%8.3f%6.2f%6.2f      %-4s%2s%2s\n";

// Room for one record: the widest float fields ("%8.3f" of 3.4e38 is 44 characters) with
// texts of the lengths the model holds fit many times over.
constexpr int pdb_record_room = 1024;

// The serial columns of an atom: its ordinal, in decimal up to 99,999 and then in the
// hybrid-36 form other PDB readers take (A0000 for 100,000), so that large systems keep their
// columns; past the lower-case range (87,440,032 and up) the decimal ordinal widens the line.
void serial_text(int ordinal, char out[12]);

// Columns 77-80 take an element of one or two letters and a charge such as "2+" or "1-", or
// stay blank: other texts read from those columns are not written.
bool is_pdb_element(const char* text);
bool is_pdb_charge(const char* text);

// Writes the record of one atom at out (room for pdb_record_room bytes) and returns its end;
// byte for byte the snprintf of the format above that the name length selects, filled with
// the serial text, the atom's fields, the residue name and number, the segment name and x, y,
// z, where a NUL alternate location, chain or insertion code is written as a blank.
char* put_atom_record(char* out, const Atom& atom, const char* residue_name, int residue_number,
                      const char* segment_name, float x, float y, float z);

// Records a thread of write_pdb formats at a time: a smaller molecule is written on one thread.
constexpr int pdb_records_per_run = 2048;

// Writes molecule (coordinates from its coords block) as ATOM records and END; with threads > 1
// a large molecule's records are formatted on that many threads, the file byte for byte the same.
void write_pdb(const char* path, const Molecule& molecule, int threads = 1);

// write_pdb in runs of records_per_run records: the tests cut small molecules into many runs.
void write_pdb_in_runs(const char* path, const Molecule& molecule, int threads, int records_per_run);

// What write_pdb_in_runs writes, into file (left for the caller to commit), with point i of
// coords for atom i in file order in place of the molecule's own coordinates.
void put_pdb_records(WholeFile& file, const Molecule& molecule, const CoordinateBlock& coords, int threads,
                     int records_per_run = pdb_records_per_run);

// The line between receptor and ligand in a complex file: TER padded to 80 columns.
constexpr const char* complex_separator =
    "TER                                                                             \n";

// The chains one PDB file can name apart: A-Z, a-z and 0-9.
constexpr int max_pdb_chains = 62;

// The ligand's chains in a complex file: each chain the receptor also has (zdock inputs are
// often both chain A) takes the first free name of A-Z, then a-z, then 0-9, in order of
// appearance, and gets a remark line saying so; chain[c] is the chain written for the chain
// byte c. A complex of more than max_pdb_chains chains (the receptor's distinct chains and the
// ligand's, a blank one counting as one) is refused with a FatalError (exit_bad_input).
struct ChainRenaming {
  char chain[256];
  std::vector<std::string> remarks;  // "REMARK   1 LIGAND CHAIN X WAS Y\n"
};
ChainRenaming ligand_chain_renaming(const Molecule& receptor, const Molecule& ligand);

// A whole complex: the remarks, the receptor's records, the separator, the ligand's records
// with their chains renamed, END; serials run on from the receptor into the ligand.
void write_complex_pdb(const char* path, const Molecule& receptor, const Molecule& ligand,
                       const ChainRenaming& renaming);

// The chains of a ring file: monomer after monomer, monomer 0 included, each of the monomer's
// chains (in order of appearance, a blank one counting as one) takes the next name of A-Z,
// a-z, 0-9; chain[k][c] is the chain written in monomer k for the chain byte c. Each monomer
// gets a remark naming its chains. A ring of more than max_pdb_chains chains is refused with a
// FatalError (exit_bad_input).
struct RingChains {
  std::vector<std::vector<char>> chain;  // per monomer, 256 entries
  std::vector<std::string> remarks;      // "REMARK   1 MONOMER %d CHAINS %s\n"
};
RingChains ring_chain_naming(const Molecule& monomer, int monomers);

class PoseFileTemplate;

// The bytes of one file made from a PoseFileTemplate, kept from one file to the next.
struct PoseFileBytes {
  ByteBuffer bytes;
  const PoseFileTemplate* layout = nullptr;  // the template whose records these are, when only coordinates differ
};

// The file write_pdb writes of a molecule (or write_complex_pdb of a receptor and ligand),
// for the moving molecule in position after position: every record is formatted once, so
// that each file is those bytes with the moving atoms' 24 coordinate columns written in, as
// in a pose file only the coordinates change. Byte for byte what the two writers give, for
// any coordinates: a record that would widen goes to the record writer. It holds copies of
// what it needs, and one template may serve many threads at once.
class PoseFileTemplate {
 public:
  explicit PoseFileTemplate(const Molecule& molecule);
  PoseFileTemplate(const Molecule& receptor, const Molecule& ligand, const ChainRenaming& renaming);
  // A whole ring: the remarks, then every monomer's records, each followed by the separator,
  // then END; serials run through the file, monomer k's points from k·atom_count on.
  PoseFileTemplate(const Molecule& monomer, const RingChains& chains);

  // The file with point i of coords for the moving molecule's atom i (in file order), in out.
  void format(const CoordinateBlock& coords, PoseFileBytes& out) const;

 private:
  struct MovingRecord {
    Atom atom;  // serial and chain as written
    char residue_name[5];
    char segment_name[5];
    int residue_number;
    bool fixed;  // written in the fixed layout whenever its coordinates fit their columns
  };

  void build(const Molecule* receptor, const Molecule& moving, int first_serial, const ChainRenaming* renaming);
  void add_moving(const Molecule& moving, int first_serial, const char* chain_names, size_t first_record,
                  ByteBuffer& bytes);

  std::string whole_;  // the receptor part, one fixed-layout line per moving atom, END
  size_t prefix_length_ = 0;
  std::vector<MovingRecord> records_;
  bool all_fixed_ = true;
  // The moving records come in copies of copy_size_ (a ring's monomers), each followed by the
  // separator when separated_; one copy without it otherwise.
  int copies_ = 1, copy_size_ = 0;
  bool separated_ = false;
};

}  // namespace ruvo
