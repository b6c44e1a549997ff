// The file names of the PyMOL script as Python bytes literals: read back by a plain decoder of
// Python's own rules for them, every byte comes back, and the literal is printable ASCII only.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "filter/run_report.hpp"

namespace ruvo {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Python's reading of a double-quoted bytes literal b"...": the simple escapes, \xhh and
// octal \ooo; a backslash before any other character stays as it is. Nothing when the text is
// not one whole literal (an unescaped quote inside, no closing quote, a raw line break).
std::optional<std::string> python_decode(const std::string& literal) {
  if (literal.size() < 3 || literal.compare(0, 2, "b\"") != 0) return std::nullopt;
  std::string out;
  size_t i = 2;
  while (i < literal.size()) {
    const char c = literal[i];
    if (c == '"') return i + 1 == literal.size() ? std::optional<std::string>(out) : std::nullopt;
    if (c == '\n' || c == '\r') return std::nullopt;
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;  // bytes literals are ASCII
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= literal.size()) return std::nullopt;
    const char e = literal[i + 1];
    i += 2;
    switch (e) {
      case '\\': out += '\\'; break;
      case '\'': out += '\''; break;
      case '"': out += '"'; break;
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      case 'x': {
        if (i + 2 > literal.size() || hex_value(literal[i]) < 0 || hex_value(literal[i + 1]) < 0) return std::nullopt;
        out += static_cast<char>(hex_value(literal[i]) * 16 + hex_value(literal[i + 1]));
        i += 2;
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          int value = e - '0';
          for (int n = 0; n < 2 && i < literal.size() && literal[i] >= '0' && literal[i] <= '7'; ++n, ++i)
            value = value * 8 + (literal[i] - '0');
          out += static_cast<char>(value & 0xff);
        } else {
          out += '\\';
          out += e;
        }
    }
  }
  return std::nullopt;
}

void expect_safe_literal(const std::string& name) {
  const std::string literal = python_bytes_literal(name);
  for (char c : literal) ASSERT_TRUE(c >= 0x20 && c < 0x7f) << "not printable ASCII in " << literal;
  const std::optional<std::string> back = python_decode(literal);
  ASSERT_TRUE(back.has_value()) << literal << " is not one literal";
  EXPECT_EQ(*back, name) << literal;
}

}  // namespace

TEST(PythonBytesLiteral, NamesOfEveryKind) {
  const struct {
    std::string name, literal;
  } cases[] = {
      {"../2nwl-5.pdb", R"(b"../2nwl-5.pdb")"},
      {"", R"(b"")"},
      {"a\";print(424242);\".pdb", R"(b"a\";print(424242);\".pdb")"},
      {"a$(touch p);b c.pdb", R"(b"a$(touch p);b c.pdb")"},
      {"back\\slash\\", R"(b"back\\slash\\")"},
      {"'single'", R"(b"'single'")"},
      {"a\nb\tc\rd", R"(b"a\nb\tc\rd")"},
      {"python end", R"(b"python end")"},
      {"a\npython end\nb", R"(b"a\npython end\nb")"},
      {"r\xc3\xa9" "cepteur.pdb", R"(b"r\xc3\xa9cepteur.pdb")"},  // UTF-8
      {"\xff\xfe not UTF-8", R"(b"\xff\xfe not UTF-8")"},
      {std::string("\x01\x1f\x7f\x80", 4) + std::string(1, '\0'), R"(b"\x01\x1f\x7f\x80\x00")"},
      {"\\x41", R"(b"\\x41")"},  // an escape's text stays text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.literal);
    EXPECT_EQ(python_bytes_literal(c.name), c.literal);
    expect_safe_literal(c.name);
  }
}

// Every byte alone and beside the characters that end or start an escape, then random names.
TEST(PythonBytesLiteral, EveryByteReadsBack) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    expect_safe_literal(byte);
    expect_safe_literal("\\" + byte + "\"" + byte + "7");
  }
  std::mt19937_64 random(18);
  for (int k = 0; k < 20000; ++k) {
    std::string name(random() % 40, ' ');
    for (char& c : name) c = static_cast<char>(random() % 4 == 0 ? "\\\"'\n0x7"[random() % 7] : random() % 256);
    expect_safe_literal(name);
  }
}

}  // namespace ruvo
