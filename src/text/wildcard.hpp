// Shell wildcard matching with the extended forms, as the C library's fnmatch(FNM_EXTMATCH) does
// it in the C locale, but in polynomial time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ruvo {

// Extended patterns longer than this are refused: the matcher keeps tables that grow with the
// square of the pattern.
constexpr size_t max_extended_pattern_length = 1024;

// True when the pattern uses an extended form ?( *( +( @( !( anywhere.
bool has_extended_form(std::string_view pattern);

// Matches texts against one pattern; the pattern's parses are kept between texts. Gives the
// same answers as fnmatch(pattern, text, FNM_EXTMATCH) in the C locale, whose own search of
// the extended forms takes time exponential in their number; here every sub-match (pattern
// position against a piece of text) is worked out once.
class WildcardMatcher {
 public:
  explicit WildcardMatcher(std::string pattern);
  bool matches(std::string_view text);

 private:
  struct Alternatives {
    bool valid = false;
    std::vector<std::string> list;
    std::vector<int> alone;   // each alternative as a pattern of its own
    std::vector<int> joined;  // each alternative followed by the rest, made when first needed
    size_t rest = 0;          // where the pattern goes on after the closing parenthesis
  };

  char at(int pattern, size_t i) const;
  int intern(std::string text);
  bool match_from(int pattern, size_t p, size_t n, size_t e);
  bool match_uncached(int pattern, size_t p, size_t n, size_t e);
  int extended(char op, int pattern, size_t p, size_t n, size_t e);
  Alternatives& alternatives(int pattern, size_t p);
  size_t group_end(int pattern, size_t p);
  size_t scan_group_end(int pattern, size_t p);
  bool skip_bracket(int pattern, size_t& p) const;

  std::vector<std::string> patterns_;
  std::unordered_map<std::string, int> ids_;
  std::unordered_map<unsigned long long, Alternatives> groups_;
  std::unordered_map<unsigned long long, size_t> group_ends_;
  std::unordered_map<unsigned long long, unsigned char> memo_;  // 1 match, 2 no match
  std::string_view text_;
};

}  // namespace ruvo
