// read_structure_list and run_structure_list: "accepted.log" and "rejected.log", one line per structure.
#include "filter/structure_list.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "base/interrupt.hpp"
#include "base/ordered_work.hpp"
#include "filter/ambiguous_restraints.hpp"
#include "filter/distance_constraints.hpp"
#include "filter/progress.hpp"
#include "filter/run_logs.hpp"
#include "base/file.hpp"
#include "structure/molecule.hpp"
#include "structure/native_comparison.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/restraint_file.hpp"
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

namespace {

// The logs go out in pieces of about this much.
constexpr size_t held_list_log_bytes = size_t(1) << 16;

// A listed structure as the restraints need it: its restrained atoms, point k for constraint k.
struct ListedStructure {
  int index = 0;
  CoordinateBlock points;
  std::vector<double> air_distances;  // d_eff of each --air restraint
  NativeMeasures native;               // with --native
};

// The ambiguous restraints of --air: resolved on the target and the first listed structure, the
// target's side gathered once.
struct ListAir {
  RestraintFile file;
  std::vector<ResolvedRestraint> restraints;
  std::vector<CoordinateBlock> target_points;
  int min_held = 0;
};

// Everything --air can refuse is refused here, before a log is opened: the file, --air-min
// against its count, and the selections on the target and the first structure (read into
// reference and model).
void prepare_air(const RunOptions& options, const StructureList& structures, Molecule& reference, Molecule& model,
                 ListAir& air) {
  read_restraint_file(options.air_file, air.file);
  const int count = static_cast<int>(air.file.restraints.size());
  if (options.air_min_given && options.air_min > count)
    throw FatalError(exit_bad_input, format_message("--air-min %d is more than the %d restraints of %s\n",
                                                    options.air_min, count, options.air_file));
  air.min_held = options.air_min_given ? options.air_min : count;
  if (structures.count == 0) return;
  read_pdb(options.target_name, reference);
  read_pdb(structures.names[0].c_str(), model);
  air.restraints = resolve_restraints(air.file, reference, model);
  for (const ResolvedRestraint& r : air.restraints)
    air.target_points.push_back(gather_coordinates(r.receptor_ordinals, reference));
}

// The d_eff of every restraint on one listed structure; the ordinals were resolved on the first
// structure, and a shorter one cannot hold them.
void measure_air(const ListAir& air, const Molecule& molecule, const char* name, std::vector<double>& distances) {
  distances.clear();
  for (size_t k = 0; k < air.restraints.size(); ++k) {
    const std::vector<int>& ordinals = air.restraints[k].ligand_ordinals;
    if (ordinals.back() > molecule.atom_count)
      throw FatalError(exit_bad_input, format_message("Structure %s holds %d atoms; restraint %d needs atom #%d\n", name,
                                                      molecule.atom_count, static_cast<int>(k) + 1, ordinals.back()));
    distances.push_back(effective_distance(air.target_points[k], gather_coordinates(ordinals, molecule)));
  }
}

std::string air_header(int count) {
  std::string text = format_message("# %-22s %4s %4s", "Structure", "Held", "Of");
  for (int k = 1; k <= count; ++k) {
    char column[16];
    std::snprintf(column, sizeof column, "R%d", k);
    text += format_message(" %7s", column);
  }
  return text + "\n";
}

// native.log's header and lines.
constexpr const char* native_list_header_format = "# %-22s %7s %7s %7s %7s %7s %7s %-10s %s\n";
constexpr const char* native_list_line_format = "%-24s %7.3f %7.3f %7.3f %7.3f %7.3f %7d %-10s %s\n";

}  // namespace

void run_structure_list(const RunOptions& options) {
  // The list first: no listed structure, nor the list, the target or the restraints, may be one
  // of the logs, which are emptied as they are opened.
  StructureList structures;
  read_structure_list(options.input_file, structures);
  std::vector<std::string> inputs = {options.input_file, options.target_name, options.distance_file};
  inputs.insert(inputs.end(), structures.names.begin(), structures.names.end());
  // With a known complex, the target is the receptor side and each listed structure the ligand
  // side; the native and the first structure are paired before any log is opened, so that a
  // native that does not fit stops the run with the logs untouched.
  const bool native = options.native_given != 0;
  NativeChains native_chains;
  std::vector<ComparedChain> native_read, receptor_read;
  if (native) {
    inputs.push_back(options.native_file);
    refuse_input_as_output("native.log", inputs);
    if (options.native_chains_given) parse_native_chains(options.native_chains, native_chains);
    if (structures.count > 0) {
      Molecule native_molecule, receptor_molecule, first;
      read_pdb(options.native_file, native_molecule);
      read_pdb(options.target_name, receptor_molecule);
      read_pdb(structures.names[0].c_str(), first);
      native_read = compared_chains(native_molecule);
      receptor_read = compared_chains(receptor_molecule);
      NativePairing pairing;
      pair_with_native(receptor_read, compared_chains(first), native_read, native_chains, options.target_name,
                       structures.names[0].c_str(), options.native_file, pairing);
    }
  }
  // Without -d (a run with --native or --air), there are no restraints and every structure passes
  // them.
  const bool restrained = options.distance_given != 0 || (!native && !options.air_given);
  refuse_input_as_output("accepted.log", inputs);
  refuse_input_as_output("rejected.log", inputs);
  Molecule reference, model;
  ListAir air;
  if (options.air_given) {
    inputs.emplace_back(options.air_file);
    refuse_input_as_output("air.log", inputs);
    prepare_air(options, structures, reference, model, air);
  }
  // The air log is held with the other two: a run that stops keeps the lines of the structures
  // before the stop in all three, whole, and a failed write stops it as theirs does.
  // The air and native logs are held with the other two: a run that stops keeps the lines of the
  // structures before the stop in all of them, whole, and a failed write stops it as theirs does.
  std::vector<std::string> more_logs;
  if (options.air_given) more_logs.emplace_back("air.log");
  if (native) more_logs.emplace_back("native.log");
  RunLogs logs("accepted.log", "rejected.log", more_logs);
  HeldLog* air_log = options.air_given ? &logs.more(0) : nullptr;
  HeldLog* native_log = native ? &logs.more(options.air_given ? 1 : 0) : nullptr;
  if (air_log) air_log->add(-1, air_header(static_cast<int>(air.restraints.size())));
  if (native_log)
    native_log->add(-1, format_message(native_list_header_format, "Structure", "DockQ", "fnat", "fnonnat", "iRMSD",
                                       "LRMSD", "clashes", "class", "verdict"));
  if (structures.count == 0)
    throw FatalError(exit_bad_input, format_message("No structure listed in %s\n", options.input_file));
  if (!options.air_given) {
    read_pdb(options.target_name, reference);
    read_pdb(structures.names[0].c_str(), model);
  }
  ConstraintList list;
  // With --air or --native the distance file may be left out; without them, it is read as ever.
  const int n = restrained
                    ? read_distance_constraints(options.distance_file, list, reference, model, options.target_name,
                                                structures.names[0].c_str())
                    : 0;
  const CoordinateBlock target_points = gather_coordinates(target_ordinals(list), reference);
  const std::vector<int> model_ordinals = ligand_ordinals(list);
  // The structures are read by --threads workers, each into a molecule of its own (the first
  // worker takes the one read above), while this thread logs them in list order.
  const int workers = options.thread_count > 1 ? std::min(options.thread_count, structures.count) : 0;
  std::vector<Molecule> more_models(static_cast<size_t>(workers > 1 ? workers - 1 : 0));
  auto read_structure = [&](ListedStructure& structure, int worker) {
    Molecule& molecule = worker == 0 ? model : more_models[static_cast<size_t>(worker - 1)];
    const char* name = structures.names[static_cast<size_t>(structure.index)].c_str();
    read_pdb(name, molecule);
    // The ligand ordinals were resolved on the first structure; a shorter one cannot hold them.
    for (int k = 0; k < n; ++k)
      if (list.constraints[k].ligand_ordinal > molecule.atom_count)
        throw FatalError(exit_bad_constraint,
                         format_message("Structure %s holds %d atoms; constraint # %d needs atom #%d\n", name,
                                        molecule.atom_count, k + 1, list.constraints[k].ligand_ordinal));
    structure.points = gather_coordinates(model_ordinals, molecule);
    if (options.air_given) measure_air(air, molecule, name, structure.air_distances);
    if (native) {
      const std::vector<ComparedChain> ligand_read = compared_chains(molecule);
      NativePairing pairing;
      pair_with_native(receptor_read, ligand_read, native_read, native_chains, options.target_name, name,
                       options.native_file, pairing);
      structure.native = compare_with_native(pairing, receptor_read, ligand_read);
    }
  };
  // A listed structure's read takes as long as its file is large, and the list may mix sizes:
  // with four structures ahead per worker, one long read holds up the log, not the workers.
  OrderedWork<ListedStructure> work(workers, 4 * workers, read_structure);
  std::vector<float> distances;
  LogLine line;
  Progress progress("structure", structures.count);
  work.feed(
      structures.count, [](ListedStructure& structure, long index) { structure.index = static_cast<int>(index); },
      [&](const ListedStructure& structure, long index) {
        stop_if_interrupted();
        const int i = static_cast<int>(index);
        progress.at(i);
        bool accept = measure_constraints(list, target_points, structure.points, distances);
        if (options.air_given) {
          int held = 0;
          for (size_t k = 0; k < air.restraints.size(); ++k)
            held += restraint_holds(air.restraints[k], structure.air_distances[k]) ? 1 : 0;
          accept = accept && held >= air.min_held;
          std::string text = format_message("%-24s %4d %4d", structures.names[static_cast<size_t>(i)].c_str(), held,
                                            static_cast<int>(air.restraints.size()));
          for (double d_eff : structure.air_distances) text += format_message(" %7.3f", d_eff);
          air_log->add(i, text + "\n");
        }
        line.clear();
        put_structure_line(line, structures.names[static_cast<size_t>(i)].c_str(), distances);
        logs.of(accept).add(i, line.data(), line.size());
        if (native_log) {
          const NativeMeasures& m = structure.native;
          native_log->add(i, format_message(native_list_line_format, structures.names[static_cast<size_t>(i)].c_str(),
                                            m.dockq, m.fnat, m.fnonnat, m.irmsd, m.lrmsd, m.clashes, m.quality,
                                            accept ? "accepted" : "rejected"));
        }
        logs.release_beyond(held_list_log_bytes);
      });
  logs.close();
}

}  // namespace ruvo
