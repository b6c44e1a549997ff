// A large regular PDB file read in parts, one per thread, with the outcome of one pass over it.
#include "structure/pdb_parts.hpp"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <vector>

#include "base/fatal.hpp"
#include "base/ordered_work.hpp"
#include "structure/pdb_blocks.hpp"
#include "structure/pdb_columns.hpp"

namespace ruvo::pdb {

namespace {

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

}  // namespace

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

}  // namespace ruvo::pdb
