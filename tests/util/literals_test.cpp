// SPDX-License-Identifier: GPL-3.0-or-later
// Every 8-bit string literal of the program and its tools that holds a character beyond ASCII must
// become CP1250 at compile time ("..."_pl): a plain literal would hand UTF-8 bytes to code that reads
// CP1250, and the text would show garbled in a box or on the status line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Literal {
  int line;          // where it starts
  std::string text;  // the bytes between the quotes, escapes as written
  bool converted;    // followed by the _pl suffix
};

bool identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The narrow string literals of one source text; comments, character literals and the wide or
// UTF-8-typed literals (u"", U"", L"", u8"") are passed over.
std::vector<Literal> narrow_literals(const std::string& s) {
  std::vector<Literal> out;
  int line = 1;
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    char c = s[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '/') {
      while (i < n && s[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      i += 2;
      while (i + 1 < n && !(s[i] == '*' && s[i + 1] == '/')) line += s[i++] == '\n';
      i += 2;
    } else if (c == '\'' && !(i > 0 && identifier_char(s[i - 1]))) {  // not a digit separator
      for (++i; i < n && s[i] != '\''; ++i)
        if (s[i] == '\\') ++i;
      ++i;
    } else if (c == '"') {
      // The prefix decides the type: R"( )" is still narrow, u8/u/U/L are not.
      size_t p = i;
      while (p > 0 && identifier_char(s[p - 1])) --p;
      std::string prefix = s.substr(p, i - p);
      bool raw = !prefix.empty() && prefix.back() == 'R';
      if (raw) prefix.pop_back();
      const bool narrow = prefix.empty();
      const int start = line;
      std::string text;
      if (raw) {
        size_t open = s.find('(', i);
        std::string close = ")" + s.substr(i + 1, open - i - 1) + "\"";
        size_t end = s.find(close, open);
        if (end == std::string::npos) end = n;
        text = s.substr(open + 1, end - open - 1);
        for (char t : text) line += t == '\n';
        i = end + close.size();
      } else {
        for (++i; i < n && s[i] != '"' && s[i] != '\n'; ++i) {
          if (s[i] == '\\' && i + 1 < n) text += s[i++];
          text += s[i];
        }
        ++i;
      }
      if (narrow) out.push_back({start, text, s.compare(i, 3, "_pl") == 0 && !identifier_char(i + 3 < n ? s[i + 3] : ' ')});
    } else {
      ++i;
    }
  }
  return out;
}

bool beyond_ascii(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80) return true;
  return false;
}

// "file:line: text" of every literal that would reach the program as UTF-8.
std::vector<std::string> unconverted(const std::string& path, const std::string& source) {
  std::vector<std::string> found;
  for (const Literal& l : narrow_literals(source))
    if (!l.converted && beyond_ascii(l.text)) found.push_back(path + ":" + std::to_string(l.line) + ": " + l.text);
  return found;
}

TEST(Cp1250Literals, TheScannerTellsConvertedFromPlainLiterals) {
  const std::string source =
      "// a comment with \"zażółć\" in quotes\n"
      "/* and \"gęś\"\n across lines */\n"
      "f(\"Połączony\"_pl, \"ascii\", 'x', '\"', 1'000);\n"
      "g(\"Lista jest już pełna\");\n"
      "h(u\"wide ąę\", u8\"typed ść\", L\"żź\", R\"(raw ó)\");\n"
      "k(\"escaped \\\" quote ń\");\n";
  const std::vector<std::string> found = unconverted("x.cpp", source);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0], "x.cpp:5: Lista jest już pełna");
  EXPECT_EQ(found[1], "x.cpp:6: raw ó");
  EXPECT_EQ(found[2], "x.cpp:7: escaped \\\" quote ń");
}

TEST(Cp1250Literals, NoPlainLiteralBeyondAsciiInTheProgramOrItsTools) {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  int files = 0;
  for (const char* folder : {"src", "tools"}) {
    const fs::path root = fs::path(TARVIK_SOURCE_DIR) / folder;
    ASSERT_TRUE(fs::is_directory(root)) << root;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      ++files;
      for (std::string& f : unconverted(fs::relative(e.path(), TARVIK_SOURCE_DIR).string(), text.str()))
        found.push_back(std::move(f));
    }
  }
  EXPECT_GT(files, 50);
  std::string list;
  for (const std::string& f : found) list += f + "\n";
  EXPECT_TRUE(found.empty()) << "literals that reach the program as UTF-8 instead of CP1250:\n" << list;
}

}  // namespace
