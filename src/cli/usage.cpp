// The usage text of -h, the help of --help made from the option table, and the usage stop.
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "cli/cli.hpp"
#include "base/fatal.hpp"
#include "cli/options.hpp"

#ifndef RUVO_HOMEPAGE
// Used only when the build does not define its own. It must stay a string literal, because the
// three texts below join it to their neighbouring literals at compile time.
#define RUVO_HOMEPAGE "https://example.org/ruvo"
#endif

namespace ruvo {

// Builds the coloured text in full and takes the colour codes out at the end if asked, so both
// forms come from the same lines and cannot drift apart.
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
  text += std::string("\n\033[1;33m This is Ruvo, version # ") + ruvo_version + "\033[0m - " RUVO_HOMEPAGE "\n\n";
  // A user who sets NO_COLOR asked for no colour codes; the text is otherwise unchanged.
  const char* no_color = std::getenv("NO_COLOR");
  // An empty NO_COLOR counts as unset, so the colours stay.
  if (no_color != nullptr && no_color[0] != '\0') {
    std::string plain;
    for (size_t k = 0; k < text.size(); ++k) {
      if (text[k] == '\033') {
        // A code runs from ESC up to its 'm'. k is left on that 'm' and the loop's ++k steps past
        // it: in "\033[1;31m -z" k goes from 0 to 6 and copying resumes at the blank at 7. Each
        // ESC in the text therefore needs an 'm' after it; otherwise find gives npos, which ++k
        // wraps to 0, and the scan starts over.
        k = text.find('m', k);
        continue;
      }
      plain += text[k];
    }
    return plain;
  }
  return text;
}

namespace {

// --help's option lines: the names from the column of two blanks, the help from this one.
constexpr size_t help_column = 20;

// Indexed by HelpSection, so the order must follow that enum, and a new section needs its heading
// here.
const char* const help_headings[] = {
    "Runs (the last of -z, -p and -i decides; -x goes ahead of all of them):\n",
    "Options of the docking filter (-z):\n",
    "Other options:\n",
};

// "-z FILE", "    --cluster=R" (long-only options stand where a long name after a short one
// would), "-x, --export=FILE".
std::string help_names(const OptionRow& row) {
  std::string names;
  if (row.short_name != 0) {
    names += '-';
    names += row.short_name;
    // The value follows the short name only when there is no long name; otherwise it is shown
    // once, after the long one.
    if (row.long_name == nullptr && row.value_name != nullptr) names += std::string(" ") + row.value_name;
  }
  if (row.long_name != nullptr) {
    // Four blanks are as wide as "-x, ", which keeps the long names in one column.
    names += row.short_name != 0 ? ", --" : "    --";
    names += row.long_name;
    if (row.value_name != nullptr)
      names += row.argument == argument_optional ? std::string("[=") + row.value_name + "]"
                                                 : std::string("=") + row.value_name;
  }
  return names;
}

// One option's lines, with the rows after it that share its help ("-c, -b"); a name column too
// wide for two blanks after it stands on a line of its own.
void put_help_row(std::string& text, std::span<const OptionRow> rows, size_t& k) {
  // k is the caller's own index. It is left on the last row taken into this entry, so that the
  // caller's ++k goes on to the first row not yet listed. The two leading blanks count towards the
  // column width.
  std::string names = "  " + help_names(rows[k]);
  // Fetched before the loop below moves k on to rows whose help is null. The first row of a group
  // must have a help text, since it is read further down without a check.
  const char* help = rows[k].help;
  while (k + 1 < rows.size() && rows[k + 1].help == nullptr) names += ", " + help_names(rows[++k]);
  text += names;
  // Names of 18 characters still fit, with two blanks up to column 20; at 19 the sum is 21, and
  // the help starts on the next line, indented by 20.
  if (names.size() + 2 > help_column)
    text += "\n" + std::string(help_column, ' ');
  else
    text += std::string(help_column - names.size(), ' ');
  for (const char* c = help; *c != '\0'; ++c) {
    text += *c;
    // Continuation lines are indented to the same column. The help should not end in a newline
    // itself: that would leave a line of blanks before the final one.
    if (*c == '\n') text += std::string(help_column, ' ');
  }
  text += '\n';
}

}  // namespace

// Holds no colour codes, so NO_COLOR makes no difference here.
std::string help_text() {
  std::string text =
      "Usage: ruvo -z DOCKING_OUTPUT [OPTION]...\n"
      "  or:  ruvo -x FILE -z DOCKING_OUTPUT [-t FILE] [-l FILE] [-f PATTERN]\n"
      "  or:  ruvo -p LIST -t FILE -d FILE\n"
      "  or:  ruvo -i FILE -m FILE -1 PATTERN [-2 PATTERN] [--center]\n"
      "  or:  ruvo -i FILE -m FILE --leaflets PATTERN [--center]\n"
      "Triage the poses of a zdock docking run of two membrane proteins by membrane\n"
      "geometry or distance restraints, and align structures to the membrane.\n";
  const std::span<const OptionRow> rows = option_rows();
  // Matches no HelpSection, so the first row prints its heading too.
  int section = -1;
  for (size_t k = 0; k < rows.size(); ++k) {
    // A heading is printed at each change of section, so the rows of a section must stand together
    // in the table, or its heading appears twice.
    if (rows[k].section != section) {
      section = rows[k].section;
      text += "\n";
      text += help_headings[section];
    }
    put_help_row(text, rows, k);
  }
  // The \? in the pattern prints as a plain question mark; it breaks up a sequence that compilers
  // with trigraphs enabled would turn into a backslash.
  text +=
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
      "                    and with --native BASE-native.log (DockQ of every pose)\n"
      "  -x                the file it names: 'XYZ n', then one line per atom, per\n"
      "                    pose\n"
      "  --report=FILE     FILE and BASE.pml in FILE's folder\n"
      "  -p                accepted.log and rejected.log in the current folder;\n"
      "                    air.log with --air, native.log with --native\n"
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
  return text;
}

std::string version_text() { return std::string("ruvo ") + ruvo_version + "\n" RUVO_HOMEPAGE "\n"; }

void print_usage() { std::fputs(usage_text().c_str(), stdout); }

// Does not return. The code only decides whether the complaint line comes before the usage; the
// exception carries exit_ok for either value, with an empty message because everything has already
// been written.
void usage_exit(int code) {
  if (code == 0) std::fputs("You need some arguments!\n", stdout);
  print_usage();
  // The text is out; the stop ends the run with nothing more to print.
  throw FatalError(exit_ok, "", stdout);
}

}  // namespace ruvo
