// The run report's number and file texts, shared by its page and figures.
#include "filter/report_view.hpp"

#include <sys/stat.h>

#include "base/fatal.hpp"

namespace ruvo::report {

// A comma goes before digit k when the digits still to come are a multiple of three: 54000 has
// three left at k = 2, giving "54,000". The k > 0 test keeps 123456 from starting with a comma.
std::string thousands(long value) {
  const std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out = value < 0 ? "-" : "";
  for (size_t k = 0; k < digits.size(); ++k) {
    if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
    out += digits[k];
  }
  return out;
}

// The plural is formed by adding "s" alone, so the noun must take it; a count of 0 is plural too.
std::string counted(long count, const char* noun) { return thousands(count) + " " + noun + (count == 1 ? "" : "s"); }

// An empty whole gives a dash instead of a division by zero; 1 of 8 gives 12.5%.
std::string share(long part, long whole) {
  if (whole <= 0) return "–";
  return format_fixed(100.0 * double(part) / double(whole), 1) + "%";
}

std::string fixed3(double value) { return format_message("%.3f", value); }

std::string size_text(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return "–";
  const double bytes = double(status.st_size);
  std::string text = thousands(static_cast<long>(status.st_size)) + " bytes";
  // Units are decimal, and below 1000 bytes the exact count stands alone.
  if (bytes >= 1e6)
    text += " (" + format_fixed(bytes / 1e6, 1) + " MB)";
  else if (bytes >= 1e3)
    text += " (" + format_fixed(bytes / 1e3, 1) + " kB)";
  return text;
}

// The address goes through href before escape_html; the visible text is only escaped.
std::string file_link(const View& v, const std::string& path) {
  const std::string relative = relative_path(path, v.folder);
  return "<a href=\"" + escape_html(href(relative)) + "\">" + escape_html(relative) + "</a>";
}

std::string written_link(const View& v, int pose) {
  const std::string path = v.written_path(pose);
  return path.empty() ? "–" : file_link(v, path);
}

// All the strings are inserted as they are, so callers must escape any plain text first.
std::string figure(const std::string& id, const std::string& heading, const std::string& svg,
                   const std::string& caption, const std::string& cls) {
  return "<figure id=\"" + id + "\"" + (cls.empty() ? "" : " class=\"" + cls + "\"") + "><h3>" + heading + "</h3>" +
         svg + "<figcaption>" + caption + "</figcaption></figure>\n";
}

}  // namespace ruvo::report
