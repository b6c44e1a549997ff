// The usage text and the usage stop.
#include <cstdio>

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
  return text;
}

void print_usage() { std::fputs(usage_text().c_str(), stdout); }

void usage_exit(int code) {
  std::string text = code == 0 ? "You need some arguments!\n" : "";
  throw FatalError(exit_ok, text + usage_text(), stdout);
}

}  // namespace ruvo
