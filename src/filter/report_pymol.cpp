// The run report's PyMOL script: the receptor and the pose files, coloured by rank.
#include <filesystem>

#include "base/fatal.hpp"
#include "filter/report_view.hpp"

namespace ruvo::report {

namespace fs = std::filesystem;

namespace {

// ASCII letters and digits and "._+-": the characters a name may hold to reach PyMOL as it is.
bool plain_character(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '+' || c == '-';
}

// The script loads no file by name through PyMOL: its `load` splits the name at commas and
// semicolons and runs what follows, and even cmd.load from Python evaluates a name in quotes,
// expands $VARIABLES and ~, fetches URLs and picks the reader by the extension (a session file
// is a pickle). So each file is opened by Python, its name a bytes literal (the exact bytes,
// whatever the locale), and only its text goes to PyMOL, read as PDB.
const char* const pymol_loader =
    "python\n"
    "from pymol import cmd\n"
    "def ruvo_load(path, name):\n"
    "    try:\n"
    "        with open(path, \"rb\") as f:\n"
    "            text = f.read()\n"
    "    except OSError as e:\n"
    "        print(\" Not loaded: %s\" % e)\n"
    "        return\n"
    "    cmd.load_raw(text, \"pdb\", name)\n";

std::string load_line(const std::string& path, const std::string& object) {
  return "ruvo_load(" + python_bytes_literal(path) + ", \"" + object + "\")\n";
}

}  // namespace

bool plain_word(const std::string& text) {
  if (text.empty() || text[0] == '-') return false;
  for (unsigned char c : text)
    if (!plain_character(c) && c != '/') return false;
  return true;
}

std::string pymol_command(const std::string& script_path) {
  const std::string name = fs::path(script_path).filename().string();
  return "pymol " + (plain_word(name) ? name : "'" + name + "'");
}

bool pymol_can_run(const std::string& name) {
  if (name.empty() || name.front() == ' ') return false;
  for (unsigned char c : name)
    if (!plain_character(c) && c != ' ') return false;
  return true;
}

std::string pymol_script(const View& v, const Molecule& target) {
  const std::vector<int>& ranked = v.ranked;
  auto path_of = [&v](int pose) { return v.written_path(pose); };
  const std::string folder = fs::path(v.script_path).parent_path().string();
  const std::string run = v.options.output_basename;
  std::string out = "# The receptor and the " + thousands(long(ranked.size())) + " pose files of " +
                    (plain_word(run) ? "the Ruvo run " + run : std::string("a Ruvo run")) +
                    ", coloured by rank from red (best) to blue.\n# Paths are relative to this file's folder: run `" +
                    pymol_command(v.script_path) + "` there.\n";
  out += pymol_loader;
  const std::string receptor_atoms = std::to_string(target.atom_count);
  // A ring file holds no receptor to take apart, whatever --complex says.
  if (v.options.complex_given && v.run.layout != layout_ring && !ranked.empty()) {
    // Each complex holds the receptor first (serials 1 to N): it is kept from the first one only.
    for (int pose : ranked) out += load_line(relative_path(path_of(pose), folder), "pose_" + std::to_string(pose + 1));
    out += "python end\n";
    for (size_t k = 0; k < ranked.size(); ++k) {
      const std::string object = "pose_" + std::to_string(ranked[k] + 1);
      if (k == 0)
        out += "extract receptor, " + object + " and id 1-" + receptor_atoms + "\n";
      else
        out += "remove " + object + " and id 1-" + receptor_atoms + "\n";
    }
  } else {
    out += load_line(relative_path(v.target_file, folder), "receptor");
    for (int pose : ranked) out += load_line(relative_path(path_of(pose), folder), "pose_" + std::to_string(pose + 1));
    out += "python end\n";
  }
  out += "hide everything\nshow cartoon\ncolor grey70, receptor\n";
  for (size_t k = 0; k < ranked.size(); ++k) {
    const Rgb c = rank_colour(int(k + 1), int(ranked.size()));
    const std::string name = "ruvo_rank_" + std::to_string(k + 1);
    out += format_message("set_color %s, [%.3f, %.3f, %.3f]\n", name.c_str(), c.r / 255.0, c.g / 255.0, c.b / 255.0);
    out += "color " + name + ", pose_" + std::to_string(ranked[k] + 1) + "\n";
  }
  if (v.options.slab_given) out += membrane_planes(v, target);
  // The membrane normal (z) up the screen, x to the right: the view looks along +y.
  out += "reset\nturn x, -90\nzoom all, 2, 0, 1\n";
  return out;
}

}  // namespace ruvo::report

namespace ruvo {

namespace fs = std::filesystem;

std::string python_bytes_literal(std::string_view text) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "b\"";
  for (unsigned char c : text) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else if (c == '\n' || c == '\t' || c == '\r') {
      out += c == '\n' ? "\\n" : c == '\t' ? "\\t" : "\\r";
    } else {
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out + "\"";
}

std::string pymol_script_path(const char* report_file, const char* output_basename) {
  const fs::path report(report_file);
  const std::string name = fs::path(output_basename).filename().string();
  return (report.parent_path() / ((name.empty() ? std::string("config") : name) + ".pml")).string();
}

}  // namespace ruvo
