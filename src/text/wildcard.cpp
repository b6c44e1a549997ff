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

int class_index(std::string_view name) {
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

char at(std::string_view s, size_t i) { return i < s.size() ? s[i] : '\0'; }

enum class Bracket { no_match, matched, literal };

// One member of a bracket expression as it stands in the pattern.
struct BracketMember {
  enum Kind { character, char_class, equivalence, collating, bad_equivalence, ill_formed, end };
  Kind kind = end;
  unsigned char c = 0;   // the character, or the one an equivalence class or collating symbol names
  int class_index = -1;  // char_class: -1 for a name the C locale does not know
  size_t length = 0;     // collating: how many characters stand between "[." and ".]"
};

// What may stand at either end of a range, at p: a character, an escaped one or a collating
// symbol. Leaves p after it.
BracketMember read_symbol(std::string_view s, size_t& p) {
  const char d = at(s, p);
  if (d == '\0') return {BracketMember::end};
  if (d == '\\') {
    if (at(s, p + 1) == '\0') return {BracketMember::ill_formed};
    p += 2;
    return {BracketMember::character, static_cast<unsigned char>(at(s, p - 1))};
  }
  if (d == '[' && at(s, p + 1) == '.') {
    const size_t start = p + 2;
    for (p = start; !(at(s, p) == '.' && at(s, p + 1) == ']'); ++p)
      if (at(s, p) == '\0') return {BracketMember::ill_formed};
    const size_t length = p - start;
    p += 2;
    return {BracketMember::collating, static_cast<unsigned char>(at(s, start)), -1, length};
  }
  ++p;
  return {BracketMember::character, static_cast<unsigned char>(d)};
}

// One member at p, a range's end aside, leaving p after it. A "[:" or "[=" that does not go on
// as a class is an ordinary '['; a class name reaching name_limit letters is ill-formed.
BracketMember read_member(std::string_view s, size_t& p, size_t name_limit) {
  if (at(s, p) == '[' && at(s, p + 1) == ':') {
    const size_t start = p + 2;
    for (size_t q = start; q - start < name_limit; ++q) {
      const char k = at(s, q);
      if (k == ':' && at(s, q + 1) == ']') {
        p = q + 2;
        return {BracketMember::char_class, 0, class_index(s.substr(start, q - start))};
      }
      // The bound is fnmatch's own: it ends a class name at the first character outside 'a' to
      // 'y', so 'z' ends one as a digit or a capital would, and the '[' is then an ordinary
      // member. No class of the C locale has a 'z' in its name, so real classes are unaffected;
      // an unknown name with one, "[[:zz:]]", is plain characters rather than a class that fails
      // the whole expression.
      if (k < 'a' || k >= 'z') {
        ++p;
        return {BracketMember::character, '['};
      }
    }
    return {BracketMember::ill_formed};
  }
  if (at(s, p) == '[' && at(s, p + 1) == '=') {
    const char k = at(s, p + 2);
    if (k == '\0' || at(s, p + 3) != '=' || at(s, p + 4) != ']') {
      ++p;
      return {BracketMember::bad_equivalence, '['};
    }
    p += 5;
    return {BracketMember::equivalence, static_cast<unsigned char>(k)};
  }
  return read_symbol(s, p);
}

enum class Member { missed, hit, ill_formed, unterminated };

// The member at p against c, as the start of a range where it is one; leaves p after it.
Member match_member(std::string_view s, size_t& p, unsigned char c) {
  const BracketMember m = read_member(s, p, class_name_limit);
  switch (m.kind) {
    case BracketMember::end: return Member::unterminated;
    case BracketMember::ill_formed: return Member::ill_formed;
    case BracketMember::char_class:
      if (m.class_index < 0) return Member::ill_formed;
      return in_class(m.class_index, c) ? Member::hit : Member::missed;
    case BracketMember::equivalence: return m.c == c ? Member::hit : Member::missed;
    case BracketMember::collating:
      if (m.length != 1) return Member::ill_formed;  // only single characters name one in this locale
      break;
    case BracketMember::character:
    case BracketMember::bad_equivalence: break;
  }
  // Only an ordinary member or a collating symbol can open a range. A '-' just before the closing
  // ']' is a member of its own, yet a collating symbol in front of it is still taken for a range's
  // start and matches nothing by itself. Before a '-' that ends the pattern, x still matches x
  // (and the expression then proves unterminated); any other character meets a range with no end.
  const bool dash = at(s, p) == '-';
  const char after = at(s, p + 1);
  const bool alone = !dash || after == '\0' || (after == ']' && m.kind != BracketMember::collating);
  if (alone && m.c == c) return Member::hit;
  if (!dash || after == ']') return Member::missed;
  ++p;
  const BracketMember high = read_symbol(s, p);
  if (high.kind != BracketMember::character && !(high.kind == BracketMember::collating && high.length == 1))
    return Member::ill_formed;
  return m.c <= c && c <= high.c ? Member::hit : Member::missed;
}

// Passes over what is left of an expression that has matched, p after the member that did, and
// leaves p after the closing ']'. Ranges are not looked at here, so "[:" at a range's end opens
// a class; unknown class names and longer collating symbols go by, a broken "[=" does not.
Bracket skip_members(std::string_view s, size_t& p) {
  while (at(s, p) != ']') {
    // fnmatch refuses a class name one letter shorter here than when testing it: 2047 letters.
    const BracketMember m = read_member(s, p, class_name_limit - 1);
    if (m.kind == BracketMember::end) return Bracket::literal;
    if (m.kind == BracketMember::ill_formed || m.kind == BracketMember::bad_equivalence) return Bracket::no_match;
  }
  ++p;
  return Bracket::matched;
}

// A bracket expression at p (just after '['), tested against c; on a match p is left after it.
Bracket bracket(std::string_view s, size_t& p, unsigned char c) {
  const bool negated = at(s, p) == '!' || at(s, p) == '^';
  if (negated) ++p;
  // The first member is read before any ']' is looked for: "[]a]" holds ']' and 'a'.
  do {
    switch (match_member(s, p, c)) {
      case Member::hit: {
        const Bracket rest = skip_members(s, p);
        if (rest != Bracket::matched) return rest;
        return negated ? Bracket::no_match : Bracket::matched;
      }
      case Member::missed: break;
      case Member::ill_formed: return Bracket::no_match;
      case Member::unterminated: return Bracket::literal;  // the '[' is an ordinary character
    }
  } while (at(s, p) != ']');
  ++p;
  return negated ? Bracket::matched : Bracket::no_match;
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
        const Bracket b = bracket(patterns_[pattern], p, static_cast<unsigned char>(text_[n]));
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

}  // namespace ruvo
