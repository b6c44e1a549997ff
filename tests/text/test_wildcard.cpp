// WildcardMatcher against the C library's fnmatch, and on patterns fnmatch cannot finish.
#include <gtest/gtest.h>

#include <fnmatch.h>

#include <random>
#include <string>

#include "text/wildcard.hpp"

namespace ruvo {

namespace {

const char* const texts[] = {"", "a", "b", "ab", "ba", "aaa", "a1", "-1", "A", "[", "]", "(", ")", "|",
                             "\\", "!", "ab-", "1234", "aba", "*", "?", ":", "z", "a]", "[a", "-999", "CA"};

int openers(const std::string& p) {
  int n = 0;
  for (size_t i = 0; i + 1 < p.size(); ++i)
    if (std::string("?*+@!").find(p[i]) != std::string::npos && p[i + 1] == '(') ++n;
  return n;
}

void expect_same_as_fnmatch(const std::string& pattern) {
  WildcardMatcher matcher(pattern);
  for (const char* text : texts)
    ASSERT_EQ(matcher.matches(text), fnmatch(pattern.c_str(), text, FNM_EXTMATCH) == 0)
        << "pattern '" << pattern << "' text '" << text << "'";
}

}  // namespace

TEST(WildcardMatcher, NamedPatternsAgreeWithFnmatch) {
  // Wildcards, brackets with classes, ranges, escapes and unterminated forms, the extended
  // forms nested, empty and malformed.
  const char* patterns[] = {
      "*", "?", "a*", "*a", "a?b", "\\*", "\\", "a\\", "[ab]", "[!a]", "[^a]", "[]a]", "[!]a]", "[a-c]", "[c-a]",
      "[a-]", "[-a]", "[[:alpha:]]", "[[:digit:]-]", "[[:foo:]]", "[[:alpha:]", "[[=a=]]", "[[.a.]]", "[[.ab.]]",
      "[[.a.]-c]", "[a-[.c.]]", "[a-\\]]", "[\\]a]", "[", "[a", "a[", "@(a|b)", "@(a|b)*", "*(a)", "+(a)", "?(a)b",
      "!(a)", "!(a|b)", "!(*)", "@()", "@(", "@(a", "@(a|", "@(a)(", "*(a|b)c", "+(a|ab)", "@(a|@(b|c))",
      "!(!(a))", "*(*(a))", "@([)])", "@([)]|a)", "@(a\\|b)", "@(a\\)b)", "*@(a)", "*?(a)", "**(a)b", "*!(a)",
      "!(a)*", "?(a)?(b)", "@(*)", "+(*)", "+(?|?" "?)", "!(-*)", "@(1[5-9]|2[0-8])", "+([0-9])", "C@(A|B)", "!(5)",
      "@(a))", "a)", "(a)", "|a", "*(|a)", "@(|)", "+()", "[[:alpha:][:digit:]]", "[![:alpha:]]", "*[", "*\\",
      "*[a", "*@(", "?(", "x*(a)*(b)", "[a-z]*(1)"};
  for (const char* p : patterns) expect_same_as_fnmatch(p);
}

TEST(WildcardMatcher, BracketEdgesAgreeWithFnmatch) {
  // A range's end is never a class; ']' first and '!' or '^' after negation are members; an
  // unterminated bracket is a literal '['; escapes hold '-' and '!' as characters; collating
  // symbols at a range's ends and before "-]"; 'z' ends a class name; and once a member has
  // matched, the rest is passed over by other rules (unknown classes and long symbols go by,
  // a broken "[=" does not, "[:" at a range's end opens a class).
  const char* patterns[] = {
      "[+-[:alpha:]", "[ba-[:alpha:]]", "[[:alpha:]-z]", "[]-a]", "[]-]", "[^]]", "[!!]", "[!a-]", "[[=a=]",
      "[[.a.]", "[a[:z]", "[a\\-z]", "[\\a-c]", "[\\!a]", "[[.].]]", "[[.a.]-]", "[[.a.]-[.c.]]",
      "[a[.ab.]]", "[[:zz:]", "[[:yy:]", "[a[:foo:]]", "[a[=ab=]]", "[[=ab=]]", "[[=a=]-c]"};
  for (const char* p : patterns) expect_same_as_fnmatch(p);
}

TEST(WildcardMatcher, ClassNamesAtTheLengthLimit) {
  // fnmatch gives up on a class name of 2048 letters, and on one of 2047 when passing over it
  // after an earlier member has matched; shorter, a name that does not close is plain characters.
  for (const size_t length : {2046, 2047, 2048}) {
    const std::string name(length, 'a');
    SCOPED_TRACE(length);
    for (const std::string& p : {"[[:" + name + "1]", "[b[:" + name + "1]", "[b[:" + name + ":]]"})
      expect_same_as_fnmatch(p);
  }
}

TEST(WildcardMatcher, RandomPatternsAgreeWithFnmatch) {
  std::mt19937 random(20261222);
  const char* tokens[] = {"*", "?", "a", "b", "A", "1", "-", "[", "]", "!", "^", "\\", "(", ")", "|", "@(",
                          "*(", "+(", "?(", "!(", "[:alpha:]", "[:digit:]", "[:foo:]", "[=a=]", "[.a.]",
                          "[.ab.]", "a-z", "[a-c]", "[!a]", "[]a]", "[^b]", ":", "=", ".", "z", "[:", ":]"};
  const char alphabet[] = "ab1-*?[]!^\\()|@+:=.z";
  for (int k = 0; k < 300000; ++k) {
    std::string p;
    if (k % 2 == 0) {
      for (int i = 0, n = 1 + static_cast<int>(random() % 9); i < n; ++i) p += tokens[random() % std::size(tokens)];
    } else {
      for (int i = 0, n = 1 + static_cast<int>(random() % 16); i < n; ++i)
        p += alphabet[random() % (sizeof alphabet - 1)];
    }
    if (openers(p) > 4) continue;  // keeps the C library's search short
    expect_same_as_fnmatch(p);
    if (HasFatalFailure()) return;
  }
}

TEST(WildcardMatcher, PatternsThatHangTheSearchOfTheCLibrary) {
  std::string stars, nots, nested;
  for (int i = 0; i < 16; ++i) stars += "*(*)";
  for (int i = 0; i < 30; ++i) nots += "!(A)";
  for (int i = 0; i < 300; ++i) nested += "@(";
  nested += "CA";
  for (int i = 0; i < 300; ++i) nested += ")";
  WildcardMatcher m1(stars + "Z"), m2(nots + "Z"), m3(nested);
  EXPECT_FALSE(m1.matches("AAAA"));
  EXPECT_TRUE(m1.matches("AAAZ"));
  EXPECT_TRUE(m2.matches("BBBZ"));
  EXPECT_TRUE(m2.matches("Z"));
  EXPECT_TRUE(m3.matches("CA"));
  EXPECT_FALSE(m3.matches("CB"));
}

TEST(WildcardMatcher, ExtendedFormsAreRecognised) {
  EXPECT_TRUE(has_extended_form("C@(A|B)"));
  EXPECT_TRUE(has_extended_form("!(5)"));
  EXPECT_FALSE(has_extended_form("C[AB]*"));
  EXPECT_FALSE(has_extended_form("(A)"));
  EXPECT_FALSE(has_extended_form("A@"));
}

TEST(WildcardMatcher, UnclosedNestedGroupsAfterAStar) {
  // Every group around an unclosed one scans it again; unremembered, those scans took time
  // exponential in the nesting, minutes for a 69-character part.
  for (const std::string opener : {"*(", "?(", "+(", "@(", "!("}) {
    for (int depth = 1; depth <= 12; ++depth) {
      std::string shallow = "**";
      for (int i = 0; i < depth; ++i) shallow += opener;
      expect_same_as_fnmatch(shallow);
      expect_same_as_fnmatch(shallow + "a)");
      if (HasFatalFailure()) return;
    }
    std::string deep = "**";
    for (int i = 0; i < 500; ++i) deep += opener;
    WildcardMatcher matcher(deep);
    EXPECT_FALSE(matcher.matches("CA")) << opener;
  }
}

}  // namespace ruvo
