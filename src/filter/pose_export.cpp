// export_pose_coordinates: one "XYZ n" block per pose, receptor lines then posed ligand lines,
// formatted a run of poses at a time on --threads workers and written in pose order.
#include "filter/pose_export.hpp"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "base/fatal.hpp"
#include "base/interrupt.hpp"
#include "base/kept_until_exit.hpp"
#include "base/ordered_work.hpp"
#include "docking/docking_run.hpp"
#include "docking/pose.hpp"
#include "docking/ring_pose.hpp"
#include "filter/progress.hpp"
#include "filter/ring_run.hpp"
#include "base/file.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/selection.hpp"
#include "text/fixed_columns.hpp"

namespace ruvo {

// From the tables when the three values fit their columns, else from the format itself.
char* put_coordinate_line(char* out, float x, float y, float z) {
  if (put_coordinate_columns(out, x) && put_coordinate_columns(out + 8, y) && put_coordinate_columns(out + 16, z)) {
    out[24] = '\n';
    return out + 25;
  }
  return out + std::snprintf(out, coordinate_line_room, export_coordinate_line, double(x), double(y), double(z));
}

namespace {

// The blocks of consecutive poses, formatted on a worker and written by the run's own thread.
struct ExportChunk {
  int first_pose = 0, end_pose = 0;
  ByteBuffer bytes;
};

// About a megabyte of blocks per chunk: few enough writes. One writer copies chunks into the
// page cache at memory speed and a worker formats them at about three quarters of that rate:
// three workers keep it fed with room to spare, and more only compete with it for memory (an
// export with eight or fifteen formatters is measurably slower than with two or three). Each
// worker formats one chunk ahead while the writer copies a fourth, still in the cache.
constexpr size_t export_chunk_bytes = size_t(1) << 20;
constexpr int export_formatters = 3;

void write_export(OutputFile& file, const DockingRun& run, const Selection& ligand_selection,
                  const Selection& receptor_selection, const CoordinateBlock& ligand_source,
                  const CoordinateBlock& receptor_points, Progress& progress, int threads) {
  // The receptor's lines are the same in every block: formatted once.
  ByteBuffer receptor_lines;
  for (int j = 0; j < receptor_selection.count; ++j)
    receptor_lines.advance_to(put_coordinate_line(receptor_lines.room(coordinate_line_room), receptor_points[0][j],
                                                  receptor_points[1][j], receptor_points[2][j]));
  // A ring's block is its monomers' points one after another, and no receptor.
  const bool ring = run.layout == layout_ring;
  const int posed_count = ligand_selection.count * (ring ? run.symmetry_order : 1);
  const size_t block_bytes = 16 + receptor_lines.size() + 25 * static_cast<size_t>(posed_count);
  const int poses_per_chunk = static_cast<int>(std::max<size_t>(1, export_chunk_bytes / block_bytes));
  const int chunk_count = (run.pose_count + poses_per_chunk - 1) / poses_per_chunk;
  const int workers = threads > 1 ? std::min({threads, chunk_count, export_formatters}) : 0;

  std::vector<CoordinateBlock> posed(static_cast<size_t>(std::max(workers, 1)));  // one per worker
  auto format_chunk = [&](ExportChunk& chunk, int worker) {
    CoordinateBlock& points = posed[static_cast<size_t>(worker)];
    if (points.size() != posed_count) points = CoordinateBlock(posed_count);
    ByteBuffer& out = chunk.bytes;
    out.clear();
    out.reserve(static_cast<size_t>(chunk.end_pose - chunk.first_pose) * block_bytes + coordinate_line_room);
    for (int p = chunk.first_pose; p < chunk.end_pose; ++p) {
      if (ring)
        transform_ring(p, ligand_selection.count, ligand_source, points, run);
      else
        transform_pose(p, ligand_selection.count, ligand_source, points, run);
      char* header = out.room(coordinate_line_room);
      out.advance_to(header + std::snprintf(header, coordinate_line_room, export_block_header, p + 1));
      out.append(receptor_lines.data(), receptor_lines.size());
      for (int j = 0; j < posed_count; ++j)
        out.advance_to(put_coordinate_line(out.room(coordinate_line_room), points[0][j], points[1][j], points[2][j]));
    }
  };
  OrderedWork<ExportChunk> work(workers, workers + 1, format_chunk);
  // Each chunk goes to the system in one write, not through the stream's own buffer.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  auto fill = [&](ExportChunk& chunk, long index) {
    chunk.first_pose = static_cast<int>(index) * poses_per_chunk;
    chunk.end_pose = std::min(run.pose_count, chunk.first_pose + poses_per_chunk);
  };
  work.feed(chunk_count, fill, [&](const ExportChunk& chunk, long) {
    // Stopped by a signal: the poses written so far stay, each block whole.
    if (interrupt_signal != 0) {
      file.close();
      stop_if_interrupted();
    }
    progress.at(chunk.first_pose);
    write_checked(file.get(), file.path(), chunk.bytes.data(), chunk.bytes.size());
  });
  file.close();
}

}  // namespace

void export_pose_coordinates(const RunOptions& options) {
  // The docking output is read first: its header names the structures, and none of the run's
  // inputs may be the export, which is emptied as it is opened.
  DockingRun run;
  read_docking_output(options.input_file, run, options.thread_count);
  check_ring_options(options, run);
  refuse_input_as_output(options.export_file, {options.input_file, ligand_path(options, run), receptor_path(options, run)});
  OutputFile file(options.export_file);
  // Read on every thread (a large structure's reading was most of an export of few poses), and
  // kept until the process ends.
  Molecule& ligand = kept_until_exit<Molecule, 1>();
  Molecule& receptor = kept_until_exit<Molecule, 2>();
  read_pdb(ligand_path(options, run), ligand, options.thread_count);
  read_pdb(receptor_path(options, run), receptor, options.thread_count);
  const char* pattern = options.export_selection_given ? options.export_selection : export_default_selection;
  Selection ligand_selection, receptor_selection;
  select_atoms(pattern, ligand_selection, ligand);
  // A ring's one structure is its monomer, selected once.
  const bool ring = run.layout == layout_ring;
  if (!ring) select_atoms(pattern, receptor_selection, receptor);
  // A ring of more points than one block can index is more than memory holds.
  if (ring && static_cast<long long>(ligand_selection.count) * run.symmetry_order > 0x7fffffff) throw std::bad_alloc();
  const int coordinates = receptor_selection.count + ligand_selection.count * (ring ? run.symmetry_order : 1);
  Progress progress("pose", run.pose_count);
  // A partial export would pass for a run with fewer poses: one that cannot be written whole
  // is removed, or emptied where the file is not the run's own. (An interrupted one keeps the
  // poses written until then, as the logs do.)
  try {
    write_export(file, run, ligand_selection, receptor_selection, gather_coordinates(ligand_selection.ordinals, ligand),
                 gather_coordinates(receptor_selection.ordinals, receptor), progress, options.thread_count);
  } catch (const FatalError& e) {
    if (e.status == exit_bad_input) file.discard();
    throw;
  }
  std::printf("Number of coordinates: %d\n", coordinates);
  std::printf("Number of configurations: %d\n", run.pose_count);
  progress.summary(format_message("%d poses exported, %d coordinates each, to %s", run.pose_count, coordinates,
                                  options.export_file));
}

}  // namespace ruvo
