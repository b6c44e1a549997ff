// Fuzz target: WildcardMatcher against the C library's fnmatch; the input is a text line, then the pattern.
#include <fnmatch.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "fuzz_support.hpp"
#include "text/wildcard.hpp"

namespace {

// Names and residue numbers are at most a few characters; a little more explores more states.
constexpr size_t max_text_length = 16;

// fnmatch tries every way of splitting the text among extended groups, so it is asked only
// where that stays well under a second: a short text, few groups, few alternatives.
bool fnmatch_can_answer(const std::string& pattern, const std::string& text) {
  if (text.size() > 6) return false;
  int groups = 0, alternatives = 0;
  for (size_t k = 0; k < pattern.size(); ++k) {
    if (pattern[k] == '|') ++alternatives;
    if (pattern[k] == '(' && k > 0 && std::strchr("*+?@!", pattern[k - 1]) != nullptr) ++groups;
  }
  return groups <= 4 && alternatives <= 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const char* newline = static_cast<const char*>(std::memchr(bytes, '\n', size));
  if (newline == nullptr) return 0;
  // Both are C strings in the program: each ends at its first NUL byte.
  std::string text(bytes, newline), pattern(newline + 1, bytes + size);
  text.resize(std::strlen(text.c_str()));
  pattern.resize(std::strlen(pattern.c_str()));
  // select_atoms hands the matcher no longer part.
  if (text.size() > max_text_length || pattern.size() > ruvo::max_extended_pattern_length) return 0;
  try {
    ruvo::WildcardMatcher matcher(pattern);
    const bool matched = matcher.matches(text);
    // select_atoms keeps one matcher for every name: what it kept from other texts must not
    // sway the answer.
    ruvo::WildcardMatcher reused(pattern);
    reused.matches("RECA");
    reused.matches(text + text);
    if (reused.matches(text) != matched) {
      std::fprintf(ruvo::fuzz::report_stream, "WildcardMatcher reused differs: pattern '%s' text '%s'\n",
                   pattern.c_str(), text.c_str());
      std::abort();
    }
    if (fnmatch_can_answer(pattern, text)) {
      const bool expected = fnmatch(pattern.c_str(), text.c_str(), FNM_EXTMATCH) == 0;
      if (matched != expected) {
        std::fprintf(ruvo::fuzz::report_stream, "WildcardMatcher says %d, fnmatch %d: pattern '%s' text '%s'\n",
                     matched, expected, pattern.c_str(), text.c_str());
        std::abort();
      }
    }
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
