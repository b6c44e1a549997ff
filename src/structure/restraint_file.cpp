// read_restraint_file: the tokens, the selection grammar (not binds tighter than and, and than
// or) and the evaluation of a tree atom by atom.
#include "structure/restraint_file.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/fatal.hpp"
#include "base/file.hpp"

namespace ruvo {

namespace {

// One word or separator with its 1-based source line, kept so that the parser can name a line long
// after the text was split.
struct Token {
  std::string text;
  int line = 0;
};

// A '!' also ends a word, so "CA!note" gives the token CA and then a comment; split_tokens handles
// '!' before it asks here, so it never becomes a token.
bool is_separator(char c) { return c == '(' || c == ')' || c == ':' || c == '!'; }

// Drops blanks and comments and makes each parenthesis and colon a token of its own, so "resid
// 10:20" becomes resid, 10, : and 20. No token is empty, which peek() relies on. A comment stops
// short of its newline, leaving that to the branch that counts lines.
std::vector<Token> split_tokens(const std::string& text) {
  std::vector<Token> tokens;
  int line = 1;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '!') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (is_separator(c)) {
      tokens.push_back({std::string(1, c), line});
      ++i;
    } else {
      const size_t start = i;
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && !is_separator(text[i])) ++i;
      tokens.push_back({text.substr(start, i - start), line});
    }
  }
  return tokens;
}

std::string lower(const std::string& word) {
  std::string out = word;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The keywords are known by their first four letters, so "resi" and "residue" are resid; the
// short ones must be written whole.
bool is_keyword(const std::string& word, const char* keyword) {
  const std::string w = lower(word);
  const size_t length = std::strlen(keyword);
  // A word under four letters can only equal a short keyword: "res" is not resid, and "names" is
  // not name.
  if (length <= 4 || w.size() < 4) return w == keyword;
  // Past the fourth letter, the word must agree with the keyword as far as both reach: "residues"
  // is compared over five letters and passes as resid, while "resix" fails at the fifth.
  return w.compare(0, 4, keyword, 4) == 0 && std::strncmp(w.c_str(), keyword, std::min(w.size(), length)) == 0;
}

// The whole word must be a number: "1.5A" stops strtod at the A and is refused. errno is cleared
// first because strtod sets it on a range error but does not reset it on success.
bool parse_number(const std::string& word, double& value) {
  if (word.empty()) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtod(word.c_str(), &end);
  return *end == '\0' && errno == 0;
}

bool parse_integer(const std::string& word, int& value) {
  if (word.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(word.c_str(), &end, 10);
  // The range is checked while the value is still a long, so the cast below cannot lose digits; on
  // failure the caller's value is left untouched.
  if (*end != '\0' || errno != 0 || v < -999999 || v > 9999999) return false;
  value = static_cast<int>(v);
  return true;
}

// Recursive descent over the token list, with at_ as the only cursor. Each read_ method starts at
// the first token of its construct and leaves at_ just past the last. The path pointer is kept,
// not copied, so it must outlive the parser.
class Parser {
 public:
  Parser(std::vector<Token> tokens, const char* path) : tokens_(std::move(tokens)), path_(path) {}

  void read(RestraintFile& file) {
    while (at_ < tokens_.size()) {
      const Token& start = tokens_[at_];
      if (!is_keyword(start.text, "assign")) fail("'assign' expected, found '" + start.text + "'");
      ++at_;
      AssignRestraint restraint;
      restraint.line = start.line;
      // A fault inside the restraint is told by the line where it starts.
      restraint_line_ = start.line;
      read_selection(restraint.first);
      read_selection(restraint.second);
      std::vector<double> numbers;
      double value = 0;
      // The first word that is no number ends the list and must then be the next assign. Numbers
      // after the third are read past and dropped, so "2.0 0.2 0.3 1.0" keeps 2.0, 0.2 and 0.3.
      while (at_ < tokens_.size() && parse_number(tokens_[at_].text, value)) {
        numbers.push_back(value);
        ++at_;
      }
      if (numbers.size() < 3)
        throw FatalError(exit_bad_input,
                         format_message("Restraint %d (%s line %d) has fewer than three numbers\n",
                                        static_cast<int>(file.restraints.size()) + 1, path_, restraint.line));
      restraint.distance = numbers[0];
      restraint.minus = numbers[1];
      restraint.plus = numbers[2];
      file.restraints.push_back(std::move(restraint));
      // Back to 0, so that a stray word between restraints is reported at its own line and not at
      // that of the finished restraint.
      restraint_line_ = 0;
    }
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    const int line = restraint_line_ > 0    ? restraint_line_
                     : at_ < tokens_.size() ? tokens_[at_].line
                                            : (tokens_.empty() ? 1 : tokens_.back().line);
    throw FatalError(exit_bad_input, format_message("Syntax error in %s line %d: %s\n", path_, line, what.c_str()));
  }
  // At the end of the tokens this gives an empty string, which equals no token or keyword, so
  // callers can compare without checking at_ first. It is static because a reference to it is
  // returned.
  const std::string& peek() const {
    static const std::string end_of_file;
    return at_ < tokens_.size() ? tokens_[at_].text : end_of_file;
  }
  std::string shown() const { return at_ < tokens_.size() ? "'" + tokens_[at_].text + "'" : "the end of the file"; }
  void expect(const char* what) {
    if (peek() != what) fail(std::string("'") + what + "' expected, found " + shown());
    ++at_;
  }
  // Nodes refer to each other by index because push_back may move the whole vector, which would
  // break pointers.
  int add(SelectionTree& tree, SelectionNode node) {
    tree.nodes.push_back(std::move(node));
    return static_cast<int>(tree.nodes.size()) - 1;
  }

  void read_selection(SelectionTree& tree) {
    expect("(");
    // The returned index can be dropped: each operator is added after its operands, so the root is
    // the last node of the tree.
    read_or(tree);
    expect(")");
  }
  // Chains group to the left: "a or b or c" stores a, b, or(0,1), c, or(2,3) as nodes 0 to 4.
  int read_or(SelectionTree& tree) {
    int left = read_and(tree);
    while (is_keyword(peek(), "or")) {
      ++at_;
      const int right = read_and(tree);
      SelectionNode node;
      node.kind = SelectionNode::either;
      node.left = left;
      node.right = right;
      left = add(tree, node);
    }
    return left;
  }
  // Called for each operand of an or, which makes and bind tighter: in "a or b and c", the and
  // node joins b and c before the or node is added.
  int read_and(SelectionTree& tree) {
    int left = read_factor(tree);
    while (is_keyword(peek(), "and")) {
      ++at_;
      const int right = read_factor(tree);
      SelectionNode node;
      node.kind = SelectionNode::both;
      node.left = left;
      node.right = right;
      left = add(tree, node);
    }
    return left;
  }
  // Takes the next word whatever it spells, even a keyword, and keeps its letter case. Parentheses
  // and colons are refused, as they belong to the grammar.
  std::string read_value(const std::string& keyword) {
    const std::string& value = peek();
    if (at_ >= tokens_.size() || value == "(" || value == ")" || value == ":")
      fail("a value expected after " + keyword + ", found " + shown());
    ++at_;
    return value;
  }
  int read_factor(SelectionTree& tree) {
    if (at_ >= tokens_.size()) fail("a selection expected, found the end of the file");
    const std::string word = tokens_[at_].text;
    SelectionNode node;
    if (word == "(") {
      ++at_;
      const int inner = read_or(tree);
      expect(")");
      // Parentheses leave no node of their own; the grouping survives in the child indices alone.
      return inner;
    }
    ++at_;
    if (is_keyword(word, "not")) {
      node.kind = SelectionNode::negated;
      // Takes a single factor, so "not a and b" means (not a) and b; a wider operand needs
      // parentheses.
      node.left = read_factor(tree);
    } else if (is_keyword(word, "all")) {
      node.kind = SelectionNode::all;
    } else if (is_keyword(word, "resid")) {
      node.text = read_value(word);
      if (peek() == ":") {
        ++at_;
        const std::string high = read_value(word);
        node.kind = SelectionNode::resid_range;
        // Both ends must be plain integers: patterns and insertion codes such as 10A are refused
        // here, though a single resid accepts them as text.
        if (!parse_integer(node.text, node.low) || !parse_integer(high, node.high))
          fail("a range of residue numbers expected, found '" + node.text + ":" + high + "'");
        node.text += ":" + high;
      } else {
        node.kind = SelectionNode::resid;
      }
    } else if (is_keyword(word, "segid")) {
      node.kind = SelectionNode::segid;
      node.text = read_value(word);
    } else if (is_keyword(word, "chain")) {
      node.kind = SelectionNode::chain;
      node.text = read_value(word);
    } else if (is_keyword(word, "name")) {
      node.kind = SelectionNode::name;
      node.text = read_value(word);
    } else if (is_keyword(word, "resname")) {
      node.kind = SelectionNode::resname;
      node.text = read_value(word);
    } else {
      // Steps back onto the unknown word so that shown() quotes it and not the one after it.
      --at_;
      fail("a selection expected, found " + shown());
    }
    return add(tree, node);
  }

  std::vector<Token> tokens_;
  const char* path_;
  size_t at_ = 0;
  int restraint_line_ = 0;  // the line of the assign being read, 0 between restraints
};

void put_node(const SelectionTree& tree, int index, std::string& out) {
  const SelectionNode& node = tree.nodes[static_cast<size_t>(index)];
  // Indexed by SelectionNode::Kind, so the order must follow the enum. "resid" stands twice
  // because a range prints under the same keyword, its text already being "10:20".
  static const char* const names[] = {"all", "resid", "resid", "segid", "chain", "name", "resname", "and", "or", "not"};
  out += "(";
  out += names[node.kind];
  if (node.kind == SelectionNode::all) {
  } else if (node.kind == SelectionNode::both || node.kind == SelectionNode::either) {
    out += " ";
    put_node(tree, node.left, out);
    out += " ";
    put_node(tree, node.right, out);
  } else if (node.kind == SelectionNode::negated) {
    out += " ";
    put_node(tree, node.left, out);
  } else {
    out += " " + node.text;
  }
  out += ")";
}

// Decides for one atom, k counting from 0, by walking down from the node at index; and and or skip
// the right side once the left settles the answer.
bool atom_selected(const SelectionTree& tree, int index, const Molecule& m, size_t k) {
  const SelectionNode& node = tree.nodes[static_cast<size_t>(index)];
  switch (node.kind) {
    case SelectionNode::all:
      return true;
    case SelectionNode::resid: {
      // The residue as text: its number and, when it has one, its insertion code.
      char text[16];
      const char code = m.insertion_codes[k];
      if (code != '\0' && code != ' ')
        std::snprintf(text, sizeof text, "%d%c", m.residue_numbers[k], code);
      else
        std::snprintf(text, sizeof text, "%d", m.residue_numbers[k]);
      // The insertion code is part of the text, so "15" does not select residue 15A, while "15*"
      // selects 15 and 15A but also 150.
      return restraint_name_matches(node.text.c_str(), text);
    }
    case SelectionNode::resid_range:
      // Compares numbers only, so 15A lies within 10:20. A range with low above high selects
      // nothing.
      return node.low <= m.residue_numbers[k] && m.residue_numbers[k] <= node.high;
    case SelectionNode::segid:
      return restraint_name_matches(node.text.c_str(), m.segment_ids[k]);
    case SelectionNode::chain: {
      const char chain[2] = {m.chain_ids[k], '\0'};
      return restraint_name_matches(node.text.c_str(), chain);
    }
    case SelectionNode::name:
      return restraint_name_matches(node.text.c_str(), m.atom_names[k]);
    case SelectionNode::resname:
      return restraint_name_matches(node.text.c_str(), m.residue_names[k]);
    case SelectionNode::both:
      return atom_selected(tree, node.left, m, k) && atom_selected(tree, node.right, m, k);
    case SelectionNode::either:
      return atom_selected(tree, node.left, m, k) || atom_selected(tree, node.right, m, k);
    case SelectionNode::negated:
      return !atom_selected(tree, node.left, m, k);
  }
  return false;
}

}  // namespace

void parse_restraint_text(const std::string& text, const char* path, RestraintFile& file) {
  // Clears whatever the caller's object held, so restraints of an earlier read do not mix with
  // these. If parsing throws, the restraints completed before the fault remain in it.
  file = RestraintFile{};
  file.path = path;
  Parser(split_tokens(text), path).read(file);
}

void read_restraint_file(const char* path, RestraintFile& file) {
  File input = open_or_die(path, "r");
  std::string text;
  char buffer[1 << 14];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, input.get())) > 0) text.append(buffer, got);
  // fread returns 0 both at the end and on an error; without this test a partly read file would be
  // parsed as if whole.
  if (std::ferror(input.get()))
    throw FatalError(exit_bad_input, format_message("Error reading %s: %s\n", path, std::strerror(errno)));
  parse_restraint_text(text, path, file);
}

std::string selection_text(const SelectionTree& tree) {
  std::string out;
  if (!tree.nodes.empty()) put_node(tree, static_cast<int>(tree.nodes.size()) - 1, out);
  return out;
}

std::vector<int> evaluate_selection(const SelectionTree& tree, const Molecule& molecule) {
  std::vector<int> ordinals;
  // Without nodes there is no root to index, so an empty tree selects no atoms.
  if (tree.nodes.empty()) return ordinals;
  const int root = static_cast<int>(tree.nodes.size()) - 1;
  for (size_t k = 0; k < static_cast<size_t>(molecule.atom_count); ++k)
    if (atom_selected(tree, root, molecule, k)) ordinals.push_back(static_cast<int>(k) + 1);
  return ordinals;
}

bool restraint_name_matches(const char* pattern, const char* text) {
  auto same = [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
  };
  // Greedy with one point to go back to: the last * and the text position it has taken up to.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*text != '\0') {
    // Tested before the literal comparison, so a * in the pattern is a wildcard even where the
    // text itself has a *.
    if (*pattern == '*') {
      star = pattern++;
      resume = text;
    } else if (*pattern != '\0' && (*pattern == '%' || same(*pattern, *text))) {
      ++pattern;
      ++text;
    } else if (star != nullptr) {
      // On a mismatch the last * takes one more character and matching resumes behind it. For
      // "H*1" against "HB11", the * first takes nothing, then B, then B1, and the last 1 matches.
      // Earlier stars need no retry, since their shortest fit leaves the most text for the rest.
      pattern = star + 1;
      text = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  // With the text used up, only trailing stars may remain: "H*" matches "H", but "H%" does not.
  return *pattern == '\0';
}

}  // namespace ruvo
