// export_pose_coordinates: one "XYZ n" block per pose, receptor lines then posed ligand lines.
#include "filter/pose_export.hpp"

#include <cstdio>

#include "base/fatal.hpp"
#include "base/interrupt.hpp"
#include "docking/docking_run.hpp"
#include "docking/pose.hpp"
#include "filter/progress.hpp"
#include "structure/file.hpp"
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

void write_export(OutputFile& file, const DockingRun& run, const Selection& ligand_selection,
                  const Selection& receptor_selection, const CoordinateBlock& ligand_source,
                  const CoordinateBlock& receptor_points, Progress& progress) {
  CoordinateBlock posed(ligand_selection.count);
  // Tens of millions of lines: formatted into one buffer, one fwrite per megabyte.
  BufferedWriter writer(file.get(), file.path(), size_t(1) << 20);
  for (int p = 0; p < run.pose_count; ++p) {
    // Stopped by a signal: the poses written so far stay, each block whole.
    if (interrupt_signal != 0) {
      writer.flush();
      file.close();
      stop_if_interrupted();
    }
    progress.at(p);
    transform_pose(p, ligand_selection.count, ligand_source, posed, run);
    char* out = writer.room(coordinate_line_room);
    writer.advance_to(out + std::snprintf(out, coordinate_line_room, export_block_header, p + 1));
    for (int j = 0; j < receptor_selection.count; ++j)
      writer.advance_to(put_coordinate_line(writer.room(coordinate_line_room), receptor_points[0][j],
                                            receptor_points[1][j], receptor_points[2][j]));
    for (int j = 0; j < ligand_selection.count; ++j)
      writer.advance_to(
          put_coordinate_line(writer.room(coordinate_line_room), posed[0][j], posed[1][j], posed[2][j]));
  }
  writer.flush();
  file.close();
}

}  // namespace

void export_pose_coordinates(const RunOptions& options) {
  OutputFile file(options.export_file);
  DockingRun run;
  read_docking_output(options.input_file, run);
  Molecule ligand, receptor;
  read_pdb(ligand_path(options, run), ligand);
  read_pdb(receptor_path(options, run), receptor);
  const char* pattern = options.export_selection_given ? options.export_selection : export_default_selection;
  Selection ligand_selection, receptor_selection;
  select_atoms(pattern, ligand_selection, ligand);
  select_atoms(pattern, receptor_selection, receptor);
  Progress progress("pose", run.pose_count);
  // A partial export would pass for a run with fewer poses: one that cannot be written whole
  // is removed. (An interrupted one keeps the poses written until then, as the logs do.)
  try {
    write_export(file, run, ligand_selection, receptor_selection, gather_coordinates(ligand_selection.ordinals, ligand),
                 gather_coordinates(receptor_selection.ordinals, receptor), progress);
  } catch (const FatalError& e) {
    if (e.status == exit_bad_input) std::remove(options.export_file);
    throw;
  }
  std::printf("Number of coordinates: %d\n", receptor_selection.count + ligand_selection.count);
  std::printf("Number of configurations: %d\n", run.pose_count);
  progress.summary(format_message("%d poses exported, %d coordinates each, to %s", run.pose_count,
                                  receptor_selection.count + ligand_selection.count, options.export_file));
}

}  // namespace ruvo
