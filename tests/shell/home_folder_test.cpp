// SPDX-License-Identifier: GPL-3.0-or-later
// Which home folder a start takes: the option, then the variables, each path byte for byte, and
// the lengths the system refuses.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cstdlib>
#include <optional>
#include <string>

#include "shell/app.h"

namespace {

// The variables the rules read, set for one case and put back after it.
class HomeEnvironment {
 public:
  HomeEnvironment() {
    for (int i = 0; i < 3; ++i)
      if (const char* v = std::getenv(NAMES[i])) saved_[i] = v;
  }
  ~HomeEnvironment() {
    for (int i = 0; i < 3; ++i) set(NAMES[i], saved_[i] ? saved_[i]->c_str() : nullptr);
  }
  static void set(const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  static constexpr const char* NAMES[3] = {"TARVIK_HOME", "XDG_DATA_HOME", "HOME"};

 private:
  std::optional<std::string> saved_[3];
};

// "/t", folder names of at most 201 bytes, a trailing "/": exactly length bytes (5 or more).
std::string path_of_length(size_t length) {
  std::string path = "/t";
  while (length - path.size() > 203) path += "/" + std::string(200, 'k');
  return path + "/" + std::string(length - path.size() - 2, 'k') + "/";
}

TEST(HomeFolder, RulesKeepEveryByteAndRefuseWhatTheSystemWouldNot) {
  HomeEnvironment environment;
  ASSERT_EQ(path_of_length(342).size(), 342u);
  ASSERT_EQ(path_of_length(HOME_PATH_LIMIT).size(), static_cast<size_t>(HOME_PATH_LIMIT));
  // Every path the program makes under the longest home still fits the system's limit.
  static_assert(HOME_PATH_LIMIT + sizeof "QEL data/" - 1 + FOLDER_NAME_ROOM < PATH_MAX);
  const std::string longest = path_of_length(HOME_PATH_LIMIT);
  const std::string name_most = "/t/" + std::string(NAME_MAX, 'n') + "/";
  const std::string name_over = "/t/" + std::string(NAME_MAX + 1, 'n') + "/";
  struct Row {
    const char* what;
    std::string option, tarvik_home, xdg, home;  // empty: not given
    HomeFolder verdict;
    std::string folder;
  } rows[] = {
      {"option in Cyrillic", "/tmp/Домашняя папка", "/x", "", "", HomeFolder::found, "/tmp/Домашняя папка/"},
      {"option with its separator", "/tmp/Кот/", "", "", "", HomeFolder::found, "/tmp/Кот/"},
      {"TARVIK_HOME", "", "/srv/Дом", "/x", "/x", HomeFolder::found, "/srv/Дом/"},
      {"XDG_DATA_HOME", "", "", "/home/дмитрий/.local/share", "/x", HomeFolder::found,
       "/home/дмитрий/.local/share/tarvik/"},
      {"HOME", "", "", "", "/home/дмитрий", HomeFolder::found, "/home/дмитрий/.local/share/tarvik/"},
      {"a folder name the code page lacks and a byte of no script", "/tmp/日本\xFF", "", "", "", HomeFolder::found,
       "/tmp/日本\xFF/"},
      {"nothing", "", "", "", "", HomeFolder::unknown, ""},
      {"342 bytes", path_of_length(342), "", "", "", HomeFolder::found, path_of_length(342)},
      {"the longest", longest, "", "", "", HomeFolder::found, longest},
      {"one byte more", longest + "z", "", "", "", HomeFolder::too_long, ""},
      {"the longest folder name", name_most, "", "", "", HomeFolder::found, name_most},
      {"a folder name one byte longer", name_over, "", "", "", HomeFolder::too_long, ""},
      {"too long from a variable", "", longest + "z", "", "", HomeFolder::too_long, ""},
  };
  for (const Row& r : rows) {
    HomeEnvironment::set("TARVIK_HOME", r.tarvik_home.empty() ? nullptr : r.tarvik_home.c_str());
    HomeEnvironment::set("XDG_DATA_HOME", r.xdg.empty() ? nullptr : r.xdg.c_str());
    HomeEnvironment::set("HOME", r.home.empty() ? nullptr : r.home.c_str());
    char out[PATH_CAPACITY];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(resolve_home_folder(r.option.empty() ? nullptr : r.option.c_str(), out), r.verdict) << r.what;
    EXPECT_EQ(std::string(out), r.folder) << r.what;
  }
}

}  // namespace
