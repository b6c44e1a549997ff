// WildcardMatcher: the wildcard and extended-pattern rules of fnmatch(FNM_EXTMATCH), C locale,
// with every sub-match remembered.
#include "text/wildcard.hpp"

#include <fnmatch.h>

#include <cctype>
#include <cstring>

namespace ruvo {

namespace {

bool is_opener(char c) { return c == '?' || c == '*' || c == '+' || c == '@' || c == '!'; }

// Longest class name looked at before a bracket expression is given up as ill-formed.
constexpr size_t class_name_limit = 2048;

// The character classes of the C locale, by name.
constexpr const char* class_names[] = {"alnum", "alpha", "blank", "cntrl", "digit", "graph",
                                       "lower", "print", "punct", "space", "upper", "xdigit"};

int class_index(const std::string& name) {
  for (int k = 0; k < 12; ++k)
    if (name == class_names[k]) return k;
  return -1;
}

bool in_class(int index, unsigned char c) {
  switch (index) {
    case 0: return std::isalnum(c) != 0;
    case 1: return std::isalpha(c) != 0;
    case 2: return std::isblank(c) != 0;
    case 3: return std::iscntrl(c) != 0;
    case 4: return std::isdigit(c) != 0;
    case 5: return std::isgraph(c) != 0;
    case 6: return std::islower(c) != 0;
    case 7: return std::isprint(c) != 0;
    case 8: return std::ispunct(c) != 0;
    case 9: return std::isspace(c) != 0;
    case 10: return std::isupper(c) != 0;
    default: return std::isxdigit(c) != 0;
  }
}

}  // namespace

bool has_extended_form(std::string_view pattern) {
  for (size_t i = 0; i + 1 < pattern.size(); ++i)
    if (is_opener(pattern[i]) && pattern[i + 1] == '(') return true;
  return false;
}

WildcardMatcher::WildcardMatcher(std::string pattern) { intern(std::move(pattern)); }

bool WildcardMatcher::matches(std::string_view text) {
  // The tables pack a text position in 12 bits and a pattern position in 16; names and
  // residue numbers are far shorter, and anything longer goes to the C library.
  if (text.size() >= 4096 || patterns_[0].size() >= 32768) {
    const std::string terminated(text);
    return fnmatch(patterns_[0].c_str(), terminated.c_str(), FNM_EXTMATCH) == 0;
  }
  text_ = text;
  memo_.clear();
  return match_from(0, 0, 0, text.size());
}

char WildcardMatcher::at(int pattern, size_t i) const {
  const std::string& s = patterns_[pattern];
  return i < s.size() ? s[i] : '\0';
}

int WildcardMatcher::intern(std::string text) {
  // A pattern stops at its first NUL, as a C string would.
  text.resize(std::strlen(text.c_str()));
  auto found = ids_.find(text);
  if (found != ids_.end()) return found->second;
  const int id = static_cast<int>(patterns_.size());
  ids_.emplace(text, id);
  patterns_.push_back(std::move(text));
  return id;
}

bool WildcardMatcher::match_from(int pattern, size_t p, size_t n, size_t e) {
  const unsigned long long key = (static_cast<unsigned long long>(pattern) << 40) |
                                 (static_cast<unsigned long long>(p) << 24) | (static_cast<unsigned long long>(n) << 12) |
                                 static_cast<unsigned long long>(e);
  auto found = memo_.find(key);
  if (found != memo_.end()) return found->second == 1;
  const bool result = match_uncached(pattern, p, n, e);
  memo_[key] = result ? 1 : 2;
  return result;
}

// The pattern from position p against text [n, e).
bool WildcardMatcher::match_uncached(int pattern, size_t p, size_t n, size_t e) {
  for (;;) {
    unsigned char c = static_cast<unsigned char>(at(pattern, p++));
    if (c == '\0') return n == e;
    switch (c) {
      case '?':
        if (at(pattern, p) == '(') {
          const int r = extended('?', pattern, p, n, e);
          if (r >= 0) return r == 0;
        }
        if (n == e) return false;
        break;
      case '\\':
        c = static_cast<unsigned char>(at(pattern, p++));
        if (c == '\0') return false;  // a trailing backslash matches nothing
        if (n == e || static_cast<unsigned char>(text_[n]) != c) return false;
        break;
      case '*': {
        if (at(pattern, p) == '(') {
          const int r = extended('*', pattern, p, n, e);
          if (r >= 0) return r == 0;
        }
        // Further stars and question marks, and groups that may match nothing right after a
        // star, fold into it.
        for (c = static_cast<unsigned char>(at(pattern, p++)); c == '?' || c == '*';
             c = static_cast<unsigned char>(at(pattern, p++))) {
          if (at(pattern, p) == '(') {
            const size_t end = group_end(pattern, p);
            if (end != p) {
              p = end;
              continue;
            }
          }
          if (c == '?') {
            if (n == e) return false;
            ++n;
          }
        }
        if (c == '\0') return true;
        --p;
        // The rest is tried at every position before the end of the text, not at the end.
        if (c == '[' || ((c == '@' || c == '+' || c == '!') && at(pattern, p + 1) == '(')) {
          for (; n < e; ++n)
            if (match_from(pattern, p, n, e)) return true;
        } else {
          unsigned char literal = c == '\\' ? static_cast<unsigned char>(at(pattern, p + 1)) : c;
          for (; n < e; ++n)
            if (static_cast<unsigned char>(text_[n]) == literal && match_from(pattern, p, n, e)) return true;
        }
        return false;
      }
      case '[': {
        if (n == e) return false;
        const size_t start = p;
        const Bracket b = bracket(pattern, p, static_cast<unsigned char>(text_[n]));
        if (b == Bracket::no_match) return false;
        if (b == Bracket::literal) {
          p = start;
          if (static_cast<unsigned char>(text_[n]) != '[') return false;
        }
        break;
      }
      case '+':
      case '@':
      case '!':
        if (at(pattern, p) == '(') {
          const int r = extended(static_cast<char>(c), pattern, p, n, e);
          if (r >= 0) return r == 0;
        }
        if (n == e || static_cast<unsigned char>(text_[n]) != c) return false;
        break;
      default:
        if (n == e || static_cast<unsigned char>(text_[n]) != c) return false;
    }
    ++n;
  }
}

// The closing position of a group opened at p (pointing at '('), or p when it has none.
// Remembered: every group around an unclosed one scans it again, which would take time
// exponential in the nesting ("**(*(*(..." with no closing parenthesis).
size_t WildcardMatcher::group_end(int pattern, size_t p) {
  const unsigned long long key = (static_cast<unsigned long long>(pattern) << 32) | p;
  auto found = group_ends_.find(key);
  if (found != group_ends_.end()) return found->second;
  const size_t end = scan_group_end(pattern, p);
  group_ends_.emplace(key, end);
  return end;
}

size_t WildcardMatcher::scan_group_end(int pattern, size_t p) {
  const size_t start = p;
  for (;;) {
    const char c = at(pattern, ++p);
    if (c == '\0') return start;
    if (c == '[') {
      if (!skip_bracket(pattern, p)) return start;
    } else if (is_opener(c) && at(pattern, p + 1) == '(') {
      p = group_end(pattern, p + 1);
      if (at(pattern, p) == '\0') return start;
    } else if (c == ')') {
      return p + 1;
    }
  }
}

// How a group's scan passes over a bracket expression, p at its '[': a leading '!' or '^' and a
// leading ']' belong to it. Leaves p at the closing ']'; false when there is none.
bool WildcardMatcher::skip_bracket(int pattern, size_t& p) const {
  char d = at(pattern, ++p);
  if (d == '!' || d == '^') d = at(pattern, ++p);
  if (d == ']') ++p;
  while (at(pattern, p) != ']')
    if (at(pattern, p++) == '\0') return false;
  return true;
}

WildcardMatcher::Alternatives& WildcardMatcher::alternatives(int pattern, size_t p) {
  const unsigned long long key = (static_cast<unsigned long long>(pattern) << 32) | p;
  auto found = groups_.find(key);
  if (found != groups_.end()) return found->second;
  Alternatives a;
  int level = 0;
  size_t start = p + 1, q = p + 1;
  for (; level >= 0; ++q) {
    const char c = at(pattern, q);
    if (c == '\0') return groups_[key] = a;  // no closing parenthesis: not a group
    if (c == '[') {
      if (!skip_bracket(pattern, q)) return groups_[key] = a;
    } else if (is_opener(c) && at(pattern, q + 1) == '(') {
      ++level;
    } else if (c == ')' || c == '|') {
      if (level == 0) {
        a.list.push_back(patterns_[pattern].substr(start, q - start));
        a.alone.push_back(intern(a.list.back()));
        if (c == '|') start = q + 1;
      }
      if (c == ')') --level;
    }
  }
  a.valid = true;
  a.rest = q;
  return groups_[key] = a;
}

// -1: not a group (the opener is an ordinary character); 0: match; 1: no match.
int WildcardMatcher::extended(char op, int pattern, size_t p, size_t n, size_t e) {
  Alternatives& groups = alternatives(pattern, p);
  if (!groups.valid) return -1;
  const size_t rest = groups.rest;
  const std::vector<int>& alone = groups.alone;
  switch (op) {
    case '*':
      if (match_from(pattern, rest, n, e)) return 0;
      [[fallthrough]];
    case '+':
      for (int alternative : alone)
        for (size_t rs = n; rs <= e; ++rs)
          if (match_from(alternative, 0, n, rs) &&
              (match_from(pattern, rest, rs, e) || (rs != n && match_from(pattern, p - 1, rs, e))))
            return 0;
      return 1;
    case '?':
      if (match_from(pattern, rest, n, e)) return 0;
      [[fallthrough]];
    case '@':
      // Each alternative is matched together with the rest of the pattern, as one text.
      if (groups.joined.size() != groups.list.size()) {
        const std::string tail = patterns_[pattern].substr(rest);
        for (const std::string& text : groups.list) groups.joined.push_back(intern(text + tail));
      }
      for (int joined : groups.joined)
        if (match_from(joined, 0, n, e)) return 0;
      return 1;
    default:  // '!'
      for (size_t rs = n; rs <= e; ++rs) {
        bool any = false;
        for (int alternative : alone)
          if (match_from(alternative, 0, n, rs)) {
            any = true;
            break;
          }
        if (!any && match_from(pattern, rest, rs, e)) return 0;
      }
      return 1;
  }
}

// A collating symbol "[.x.]" with p at its '.': only single characters name one in this
// locale. Leaves p after it.
bool WildcardMatcher::collating_symbol(int pattern, size_t& p, unsigned char& symbol) const {
  const size_t start = p;
  size_t length = 0;
  for (;;) {
    const char k = at(pattern, ++p);
    if (k == '.' && at(pattern, p + 1) == ']') {
      p += 2;
      break;
    }
    if (k == '\0') return false;
    ++length;
  }
  symbol = static_cast<unsigned char>(at(pattern, start + 1));
  return length == 1;
}

// A bracket expression at p (just after '['), tested against c; on a match p is left after it.
WildcardMatcher::Bracket WildcardMatcher::bracket(int pattern, size_t& p, unsigned char c) {
  const bool negated = at(pattern, p) == '!' || at(pattern, p) == '^';
  if (negated) ++p;
  unsigned char d = static_cast<unsigned char>(at(pattern, p++));
  bool matched = false;
  for (;;) {
    // Only an ordinary member or a collating symbol can open a range.
    bool may_open_range = false, plain = false;
    unsigned char low = 0;
    if (d == '\\') {
      if (at(pattern, p) == '\0') return Bracket::no_match;
      d = static_cast<unsigned char>(at(pattern, p++));
      plain = true;
    } else if (d == '[' && at(pattern, p) == ':') {
      const size_t start = p;
      std::string name;
      bool is_class = true;
      for (;;) {
        if (name.size() == class_name_limit) return Bracket::no_match;
        const char k = at(pattern, ++p);
        if (k == ':' && at(pattern, p + 1) == ']') {
          p += 2;
          break;
        }
        if (k < 'a' || k >= 'z') {
          is_class = false;
          break;
        }
        name += k;
      }
      if (is_class) {
        const int known = class_index(name);
        if (known < 0) return Bracket::no_match;
        if (in_class(known, c)) {
          matched = true;
          break;
        }
        d = static_cast<unsigned char>(at(pattern, p++));
      } else {
        p = start;
        d = '[';
        plain = true;
      }
    } else if (d == '[' && at(pattern, p) == '=') {
      const size_t start = p;
      const char k = at(pattern, ++p);
      if (k == '\0' || at(pattern, p + 1) != '=' || at(pattern, p + 2) != ']') {
        p = start;
        d = '[';
        plain = true;
      } else {
        p += 3;
        if (static_cast<unsigned char>(k) == c) {
          matched = true;
          break;
        }
        d = static_cast<unsigned char>(at(pattern, p++));
      }
    } else if (d == '\0') {
      return Bracket::literal;  // unterminated: the '[' is an ordinary character
    } else if (d == '[' && at(pattern, p) == '.') {
      unsigned char symbol;
      if (!collating_symbol(pattern, p, symbol)) return Bracket::no_match;
      const bool is_range = at(pattern, p) == '-' && at(pattern, p + 1) != '\0';
      if (!is_range && symbol == c) {
        matched = true;
        break;
      }
      low = symbol;
      d = static_cast<unsigned char>(at(pattern, p++));
      may_open_range = true;
    } else {
      plain = true;
    }
    if (plain) {
      const bool is_range = at(pattern, p) == '-' && at(pattern, p + 1) != '\0' && at(pattern, p + 1) != ']';
      if (!is_range && d == c) {
        matched = true;
        break;
      }
      low = d;
      d = static_cast<unsigned char>(at(pattern, p++));
      may_open_range = true;
    }
    if (may_open_range && d == '-' && at(pattern, p) != ']') {
      unsigned char high = static_cast<unsigned char>(at(pattern, p++));
      if (high == '[' && at(pattern, p) == '.') {
        if (!collating_symbol(pattern, p, high)) return Bracket::no_match;
      } else {
        if (high == '\\') high = static_cast<unsigned char>(at(pattern, p++));
        if (high == '\0') return Bracket::no_match;
      }
      if (low <= c && c <= high) {
        matched = true;
        break;
      }
      d = static_cast<unsigned char>(at(pattern, p++));
    }
    if (d == ']') break;
  }
  if (!matched) return negated ? Bracket::matched : Bracket::no_match;
  // Skip what is left of a bracket expression that already matched.
  for (;;) {
    const char k = at(pattern, p++);
    if (k == ']') break;
    if (k == '\0') return Bracket::literal;
    if (k == '\\') {
      if (at(pattern, p) == '\0') return Bracket::no_match;
      ++p;
    } else if (k == '[' && at(pattern, p) == ':') {
      const size_t start = p;
      size_t count = 0;
      for (;;) {
        const char m = at(pattern, ++p);
        if (++count == class_name_limit) return Bracket::no_match;
        if (at(pattern, p) == ':' && at(pattern, p + 1) == ']') break;
        if (m < 'a' || m >= 'z') {
          p = start - 2;
          break;
        }
      }
      p += 2;
    } else if (k == '[' && at(pattern, p) == '=') {
      if (at(pattern, ++p) == '\0') return Bracket::no_match;
      if (at(pattern, ++p) != '=' || at(pattern, p + 1) != ']') return Bracket::no_match;
      p += 2;
    } else if (k == '[' && at(pattern, p) == '.') {
      for (;;) {
        const char m = at(pattern, ++p);
        if (m == '\0') return Bracket::no_match;
        if (m == '.' && at(pattern, p + 1) == ']') break;
      }
      p += 2;
    }
  }
  return negated ? Bracket::no_match : Bracket::matched;
}

}  // namespace ruvo
