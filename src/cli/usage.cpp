// The usage text and the usage stop.
#include <cstdio>
#include <cstdlib>

#include "cli/cli.hpp"
#include "base/fatal.hpp"

#ifndef RUVO_HOMEPAGE
#define RUVO_HOMEPAGE "https://example.org/ruvo"
#endif

namespace ruvo {

std::string usage_text() {
  // Colour codes are written whatever the output is; the banner is 60 characters wide
  // between the two leading blanks and the colour codes.
  std::string text;
  text += "  \033[1;34m************************************************************\n";
  text += "  *                           RUVO                           *\n";
  text += "  *    suitable solutions for protein-protein interaction    *\n";
  text += "  ************************************************************\033[0m\n";
  text += "Command line arguments:\n";
  text += "\033[1;31m -z\033[0m  \033[1;32minput file\033[0m  (zdock output analysis)\n";
  text += "\033[1;31m -p\033[0m  \033[1;32mpdb list\033[0m    (pdb list - needs target)\n";
  text += "\033[1;31m -s\033[0m  \033[1;32moutput file\033[0m (ruvo output files basename)\n";
  text += "\033[1;31m -t\033[0m  \033[1;32mtarget\033[0m      (overrides name in zdock output file)\n";
  text += "\033[1;31m -l\033[0m  \033[1;32mligand\033[0m      (overrides name in zdock output file)\n";
  text += "\033[1;31m -o\033[0m  \033[1;32moffset\033[0m      (max z-offset,     default 5.0 A )\n";
  text += "\033[1;31m -a\033[0m  \033[1;32mangle\033[0m       (max angle with z, default 0.5rad)\n";
  text += "\033[1;31m -d\033[0m  \033[1;32mdistfile\033[0m    (list of distances to monitor)\n";
  text += "\033[1;31m -x\033[0m  \033[1;32mout.xyz\033[0m     (outputs xyz of CAs for external clustering)\n";
  text += "\033[1;31m -i\033[0m  \033[1;32mfile.pdb\033[0m    (input pdb for membrane alignment)\n";
  text += "\033[1;31m -m\033[0m  \033[1;32mfile.pdb\033[0m    (output pdb for membrane alignment)\n";
  text += "\033[1;31m -1\033[0m  \033[1;32msele1\033[0m       (first selection for membrane alignment)\n";
  text += "\033[1;31m -2\033[0m  \033[1;32msele2\033[0m       (second (optional) selection for membrane alignment)\n";
  text += "\n\033[1;33m This is Ruvo, version # 0.1a\033[0m - " RUVO_HOMEPAGE "\n\n";
  // A user who sets NO_COLOR asked for no colour codes; the text is otherwise unchanged.
  const char* no_color = std::getenv("NO_COLOR");
  if (no_color != nullptr && no_color[0] != '\0') {
    std::string plain;
    for (size_t k = 0; k < text.size(); ++k) {
      if (text[k] == '\033') {
        k = text.find('m', k);
        continue;
      }
      plain += text[k];
    }
    return plain;
  }
  return text;
}

std::string help_text() {
  return "Usage: ruvo -z DOCKING_OUTPUT [OPTION]...\n"
         "  or:  ruvo -x FILE -z DOCKING_OUTPUT [-t FILE] [-l FILE] [-f PATTERN]\n"
         "  or:  ruvo -p LIST -t FILE -d FILE\n"
         "  or:  ruvo -i FILE -m FILE -1 PATTERN [-2 PATTERN]\n"
         "Triage the poses of a zdock docking run of two membrane proteins by membrane\n"
         "geometry or distance restraints, and align structures to the membrane.\n"
         "\n"
         "Runs (the last of -z, -p and -i decides; -x goes ahead of all of them):\n"
         "  -z FILE           filter the poses of the docking output FILE: a pose is\n"
         "                    accepted when the ligand's z axis hardly tilts (z-tor)\n"
         "                    and the vertical distance between the two centres hardly\n"
         "                    changes (z-off); with -d, when every restraint holds\n"
         "  -x FILE           export the selected atoms (-f) of the receptor and of the\n"
         "                    posed ligand, for every pose of the -z docking output\n"
         "  -p FILE           check the restraints of -d on every structure listed in\n"
         "                    FILE (one name per line) against the target of -t\n"
         "  -i FILE           turn the structure in FILE about its centroid so that the\n"
         "                    membrane plane fitted through -1 (and -2) lies flat\n"
         "\n"
         "Options of the docking filter (-z):\n"
         "  -t FILE           receptor (target) PDB file (default: the docking\n"
         "                    output's)\n"
         "  -l FILE           ligand PDB file (default: the docking output's)\n"
         "  -s NAME           base name of the output files (default: config)\n"
         "  -a ANGLE          largest z-tor accepted, in radians (default: 0.5)\n"
         "  -o OFFSET         largest z-off accepted, in angstroms (default: 5.0)\n"
         "  -d FILE           restraints instead of the geometry, one\n"
         "                    'target pattern:ligand pattern:limit' per line\n"
         "      --cluster=R   cluster the accepted poses in score order: a pose joins\n"
         "                    the first centre whose ligand RMSD (the atoms of -f,\n"
         "                    without superposition) is below R angstroms, and writes\n"
         "                    BASE-clusters.log; pose files for the centres only\n"
         "      --top=N       pose files for the N best-scoring accepted poses only\n"
         "                    (with --cluster, for the centres of the first N clusters)\n"
         "      --complex     each pose file holds the whole complex: the receptor,\n"
         "                    TER, then the posed ligand\n"
         "      --report=FILE\n"
         "                    write FILE, one HTML page of the run that needs no other\n"
         "                    file (the counts, z-off against z-tor, the scores, the\n"
         "                    restraints and the clusters), and BASE.pml beside it, a\n"
         "                    PyMOL script of the receptor and the pose files\n"
         "\n"
         "Other options:\n"
         "  -f PATTERN        atoms of -x and of --cluster (default: /*/*/CA)\n"
         "  -m FILE           output PDB file of -i\n"
         "  -1 PATTERN        atoms of the first membrane plane of -i\n"
         "  -2 PATTERN        atoms of a second plane (the other leaflet) of -i\n"
         "      --threads=N   write the pose files of -z, format the blocks of -x, read\n"
         "                    the structures of -p and read and write the structure of\n"
         "                    -i on N threads (default: as many as the cores the\n"
         "                    process may run on); every output is the same for any N\n"
         "  -c, -b            accepted and ignored\n"
         "  -h                print the short usage and exit\n"
         "      --help        print this help and exit\n"
         "      --version     print the version and exit\n"
         "\n"
         "Atom patterns are /segment/residue/atom, each part a shell wildcard with the\n"
         "extended forms: /A/196/CA, /*/1?\?/*, /*/*/C@(A|B). Residues are chosen by\n"
         "number; where a file has no segment ids, the chain is the segment.\n"
         "\n"
         "Files written:\n"
         "  -z                BASE-acce.log and BASE-reje.log (one line per pose: base\n"
         "                    name, pose number, score, then z-tor and z-off, or with\n"
         "                    -d the distances) and BASE-POSE.pdb per accepted pose;\n"
         "                    with --cluster also BASE-clusters.log (rank, centre, size,\n"
         "                    score, z-tor, z-off and the member poses of each cluster)\n"
         "  -x                the file it names: 'XYZ n', then one line per atom, per\n"
         "                    pose\n"
         "  --report=FILE     FILE and BASE.pml in FILE's folder\n"
         "  -p                accepted.log and rejected.log in the current folder\n"
         "  -i                testpread (the structure as read) and the -m file\n"
         "\n"
         "Exit status:\n"
         "  0                 the run finished, or the help or usage was printed\n"
         "  1                 a bad option or value, no run selected, a membrane plane\n"
         "                    of fewer than 3 atoms or one that cannot be fitted\n"
         "  98                a restraint pattern that does not match exactly one atom,\n"
         "                    or a listed structure too short for a restraint\n"
         "  99                a file that cannot be read or written, a malformed input\n"
         "                    file, or no memory left\n"
         "  130, 143          stopped by SIGINT or SIGTERM, between two poses\n"
         "\n"
         "Environment:\n"
         "  NO_COLOR          when set and not empty, -h prints no colour codes\n"
         "\n"
         "Home page: " RUVO_HOMEPAGE "\n";
}

std::string version_text() { return "ruvo 0.1a\n" RUVO_HOMEPAGE "\n"; }

void print_usage() { std::fputs(usage_text().c_str(), stdout); }

void usage_exit(int code) {
  std::string text = code == 0 ? "You need some arguments!\n" : "";
  throw FatalError(exit_ok, text + usage_text(), stdout);
}

}  // namespace ruvo
