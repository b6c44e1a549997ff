// read_structure_list and run_structure_list: "accepted.log" and "rejected.log", one line per structure.
#include "filter/structure_list.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/fatal.hpp"
#include "base/interrupt.hpp"
#include "filter/distance_constraints.hpp"
#include "filter/progress.hpp"
#include "filter/docking_filter.hpp"
#include "structure/file.hpp"
#include "structure/molecule.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/selection.hpp"

namespace ruvo {

void read_structure_list(const char* path, StructureList& list) {
  File file = open_or_die(path, "r");
  list = StructureList{};
  char line[structure_list_line_buffer];
  char name[structure_list_line_buffer];
  // Only a "#" in the first column makes a comment; a line without a word is an entry with an
  // empty name, and the last line counts whether or not it ends with a newline.
  while (std::fgets(line, sizeof line, file.get()) != nullptr) {
    if (line[0] == '#') continue;
    name[0] = '\0';
    std::sscanf(line, "%127s", name);
    list.names.emplace_back(name);
  }
  list.count = static_cast<int>(list.names.size());
}

void run_structure_list(const RunOptions& options) {
  OutputFile accepted("accepted.log");
  OutputFile rejected("rejected.log");
  StructureList structures;
  read_structure_list(options.input_file, structures);
  if (structures.count == 0)
    throw FatalError(exit_bad_input, format_message("No structure listed in %s\n", options.input_file));
  Molecule reference, model;
  read_pdb(options.target_name, reference);
  read_pdb(structures.names[0].c_str(), model);
  ConstraintList list;
  const int n = read_distance_constraints(options.distance_file, list, reference, model, options.target_name,
                                          structures.names[0].c_str());
  const CoordinateBlock target_points = gather_coordinates(target_ordinals(list), reference);
  const std::vector<int> model_ordinals = ligand_ordinals(list);
  std::vector<float> distances;
  Progress progress("structure", structures.count);
  for (int i = 0; i < structures.count; ++i) {
    stop_if_interrupted();
    progress.at(i);
    const char* name = structures.names[i].c_str();
    read_pdb(name, model);
    // The ligand ordinals were resolved on the first structure; a shorter one cannot hold them.
    for (int k = 0; k < n; ++k)
      if (list.constraints[k].ligand_ordinal > model.atom_count)
        throw FatalError(exit_bad_constraint,
                         format_message("Structure %s holds %d atoms; constraint # %d needs atom #%d\n", name,
                                        model.atom_count, k + 1, list.constraints[k].ligand_ordinal));
    const bool accept = measure_constraints(list, target_points, gather_coordinates(model_ordinals, model), distances);
    OutputFile& log = accept ? accepted : rejected;
    std::fprintf(log.get(), structure_line_start, name);
    write_distance_columns(log.get(), distances);
    log.check();
  }
  accepted.close();
  rejected.close();
}

}  // namespace ruvo
