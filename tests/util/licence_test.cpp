// SPDX-License-Identifier: GPL-3.0-or-later
// Every source file of the tree names its licence in an SPDX line at its top (after a script's #!
// line), so a file copied out of the tree keeps it; the font tables of res/fonts/ are pictures and
// carry theirs in res/ beside them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

bool is_source(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".cpp" || ext == ".h" || ext == ".py" || ext == ".sh" || ext == ".cmake" ||
         p.filename() == "CMakeLists.txt";
}

// The first three lines of the file hold the identifier.
bool names_licence(const fs::path& p) {
  std::ifstream in(p);
  std::string line;
  for (int i = 0; i < 3 && std::getline(in, line); ++i)
    if (line.find("SPDX-License-Identifier: GPL-3.0-or-later") != std::string::npos) return true;
  return false;
}

TEST(Licence, EverySourceFileNamesItsLicence) {
  const fs::path root = TARVIK_SOURCE_DIR;
  std::string missing;
  int files = 0;
  for (const char* folder : {"src", "tests", "bench", "fuzz", "tools", "scripts", "cmake", "res", "packaging", ".ci"}) {
    if (!fs::is_directory(root / folder)) continue;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / folder)) {
      if (!e.is_regular_file()) continue;
      const bool script = std::string(folder) == ".ci";
      if (!is_source(e.path()) && !script) continue;
      ++files;
      if (!names_licence(e.path())) missing += e.path().lexically_relative(root).generic_string() + "\n";
    }
  }
  if (!names_licence(root / "CMakeLists.txt")) missing += "CMakeLists.txt\n";
  EXPECT_GT(files, 200);
  EXPECT_TRUE(missing.empty()) << "without an SPDX line:\n" << missing;
}

}  // namespace
