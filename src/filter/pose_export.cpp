// export_pose_coordinates: one "XYZ n" block per pose, receptor lines then posed ligand lines.
#include "filter/pose_export.hpp"

#include <cstdio>
#include <cstring>
#include <vector>

#include "docking/docking_run.hpp"
#include "docking/pose.hpp"
#include "structure/fast_format.hpp"
#include "structure/file.hpp"
#include "structure/fixed_columns.hpp"
#include "structure/molecule.hpp"
#include "structure/selection.hpp"

namespace ruvo {

namespace {

// Tens of millions of lines: formatted into one buffer, byte for byte as
// export_block_header and export_coordinate_line would print them, one fwrite per buffer.
class LineWriter {
 public:
  explicit LineWriter(std::FILE* file) : file_(file), buffer_(1 << 20), out_(buffer_.data()) {}
  ~LineWriter() { flush(); }
  void header(int pose) {
    make_room();
    std::memcpy(out_, "XYZ ", 4);
    out_ = put_int(out_ + 4, pose, 0);
    *out_++ = '\n';
  }
  void coordinates(float x, float y, float z) {
    make_room();
    out_ = put_coordinate_line(out_, x, y, z);
  }
  void flush() {
    std::fwrite(buffer_.data(), 1, out_ - buffer_.data(), file_);
    out_ = buffer_.data();
  }

 private:
  void make_room() {
    if (static_cast<size_t>(out_ - buffer_.data()) > buffer_.size() - 4 * fast_format_max_field) flush();
  }
  std::FILE* file_;
  std::vector<char> buffer_;
  char* out_;
};

}  // namespace

void export_pose_coordinates(const RunOptions& options) {
  File file = open_or_die(options.export_file, "w");
  DockingRun run;
  read_docking_output(options.input_file, run);
  Molecule ligand, receptor;
  read_pdb(options.ligand_given ? options.ligand_name : run.ligand_file.c_str(), ligand);
  read_pdb(options.target_given ? options.target_name : run.receptor_file.c_str(), receptor);
  const char* pattern = options.export_selection_given ? options.export_selection : export_default_selection;
  Selection ligand_selection, receptor_selection;
  select_atoms(pattern, ligand_selection, ligand);
  select_atoms(pattern, receptor_selection, receptor);
  const CoordinateBlock ligand_source = selected_coordinates(ligand_selection, ligand);
  const CoordinateBlock receptor_points = selected_coordinates(receptor_selection, receptor);
  CoordinateBlock posed(ligand_selection.count);
  {
    LineWriter writer(file.get());
    for (int p = 0; p < run.pose_count; ++p) {
      transform_pose(p, ligand_selection.count, ligand_source, posed, run);
      writer.header(p + 1);
      for (int j = 0; j < receptor_selection.count; ++j)
        writer.coordinates(receptor_points[0][j], receptor_points[1][j], receptor_points[2][j]);
      for (int j = 0; j < ligand_selection.count; ++j) writer.coordinates(posed[0][j], posed[1][j], posed[2][j]);
    }
  }
  std::printf("Number of coordinates: %d\n", receptor_selection.count + ligand_selection.count);
  std::printf("Number of configurations: %d\n", run.pose_count);
}

}  // namespace ruvo
