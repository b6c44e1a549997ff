// read_pdb: ATOM and HETATM records into a Molecule by a hand scan that gives what the sscanf
// scan gives: the pieces of the file read in blocks (pdb_blocks), each record scanned
// (pdb_record_scan) into the atom columns (pdb_columns), a large file in parts (pdb_parts).
#include "structure/pdb_reader.hpp"

#include <cstdio>
#include <cstring>

#include "base/fatal.hpp"
#include "base/file.hpp"
#include "structure/pdb_blocks.hpp"
#include "structure/pdb_columns.hpp"
#include "structure/pdb_parts.hpp"
#include "structure/pdb_record_scan.hpp"
#include "structure/pdb_scan.hpp"
#include "text/decimal_scan.hpp"

namespace ruvo {

using namespace pdb;

namespace {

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
