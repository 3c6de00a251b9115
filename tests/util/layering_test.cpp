// SPDX-License-Identifier: GPL-3.0-or-later
// The library order, checked on every quoted include of src/ and tools/: util <- market <- net;
// util <- gfx <- views <- chart; dialogs and shell on top; platform/platform.h from anywhere; and no
// Qt header outside src/frontends/qt/, so the core builds and tests without a display. An include
// that resolves to no file fails too, as it could hide any arrow.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The layers below each layer of src/. A layer is a folder of src/; the longest folder that
// contains a file names its layer. "*" stands for every library of the core (no front-end).
struct Layer {
  const char* folder;
  std::vector<std::string> below;
};

const std::vector<Layer>& layers() {
  static const std::vector<Layer> table = {
      {"platform", {}},
      {"util", {}},
      {"market", {"util"}},
      {"net", {"market", "util"}},
      {"gfx", {"util"}},
      {"views", {"gfx", "market", "util"}},
      {"chart", {"views", "gfx", "market", "util"}},
      {"history", {"chart", "market", "util", "platform"}},
      {"dialogs", {"chart", "views", "gfx", "net", "market", "util", "platform"}},
      {"shell", {"dialogs", "history", "chart", "views", "gfx", "net", "market", "util", "platform"}},
      {"frontends/headless", {"*"}},  // the front-ends call into the shell and the layers below
      {"frontends/qt", {"*"}},
      {"main", {"*", "frontends/headless", "frontends/qt"}},  // the program: it picks a front-end
      {"tools", {"*"}},  // tools may borrow headers of any library
  };
  return table;
}

const char* const LIBRARIES[] = {"util", "platform", "market", "net", "gfx", "views", "chart", "history", "dialogs", "shell"};

// The layer of a path relative to the source root ("src/net/frame.cpp" -> "net", "tools/..." ->
// "tools"), or "" for a folder the order does not know.
std::string layer_of(const std::string& path) {
  if (path.rfind("tools/", 0) == 0) return "tools";
  if (path.rfind("src/", 0) != 0) return "";
  const std::string inner = path.substr(4);
  std::string best;
  for (const Layer& l : layers()) {
    const std::string f = std::string(l.folder) + "/";
    if (inner.rfind(f, 0) == 0 && f.size() > best.size() + 1) best = l.folder;
  }
  return best;
}

bool may_use(const std::string& from, const std::string& to) {
  if (from == to) return true;
  for (const Layer& l : layers()) {
    if (from != l.folder) continue;
    for (const std::string& b : l.below) {
      if (b == to) return true;
      if (b == "*")
        for (const char* lib : LIBRARIES)
          if (to == lib) return true;
    }
  }
  return false;
}

bool qt_header(const std::string& name) { return name.rfind("Q", 0) == 0 || name.rfind("qt", 0) == 0; }

// Why `file` may not include `target` (both relative to the source root; target "" when the
// include resolves to no file), or "" when it may.
std::string include_fault(const std::string& file, const std::string& target) {
  const std::string from = layer_of(file);
  if (from.empty()) return "its folder has no place in the library order";
  if (target.empty()) return "resolves to no file";
  if (from == "tools" && target.rfind("tools/", 0) == 0) return "";
  const std::string to = layer_of(target);
  if (to == "platform" && from != "platform") return "";  // the interface every layer may use
  if (to.empty() || to == "tools") return "reaches outside the libraries of src/";
  if (!may_use(from, to)) return from + " may not use " + to;
  return "";
}

// Where an include "name" of `file` resolves, relative to the source root: beside the file first,
// then from src/ (the libraries' include folder); "" when neither exists.
std::string resolve(const fs::path& root, const std::string& file, const std::string& name) {
  for (const fs::path& base : {(root / file).parent_path(), root / "src"}) {
    const fs::path p = (base / name).lexically_normal();
    if (fs::is_regular_file(p)) return p.lexically_relative(root).generic_string();
  }
  return "";
}

// "file:line: #include ... : reason" of every include of one source text that breaks the order.
std::vector<std::string> faults_of(const fs::path& root, const std::string& file, const std::string& text) {
  static const std::regex include_line(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::vector<std::string> out;
  const bool in_qt = file.rfind("src/frontends/qt/", 0) == 0;
  size_t start = 0;
  for (int line = 1; start < text.size(); ++line) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string l = text.substr(start, end - start);
    start = end + 1;
    std::smatch m;
    if (!std::regex_search(l, m, include_line)) continue;
    const std::string name = m[2].str();
    std::string why;
    if (m[1] == "<")
      why = qt_header(name) && !in_qt ? "a Qt header outside src/frontends/qt/" : "";
    else
      why = include_fault(file, resolve(root, file, name));
    if (!why.empty()) out.push_back(file + ":" + std::to_string(line) + ": " + l + ": " + why);
  }
  return out;
}

TEST(Layering, RulesOfTheOrder) {
  struct Case {
    const char* file;
    const char* target;  // as resolved; "" for none
    bool allowed;
  };
  const Case cases[] = {
      {"src/net/frame.cpp", "src/market/dispatch.h", true},
      {"src/market/dispatch.cpp", "src/net/frame.h", false},  // upward
      {"src/market/dispatch.cpp", "src/gfx/surface.h", false},  // sideways
      {"src/util/file.cpp", "src/platform/platform.h", true},
      {"src/util/file.cpp", "src/platform/installed_host.h", true},
      {"src/util/file.cpp", "src/frontends/headless/headless.h", false},  // core -> front-end
      {"src/gfx/font.cpp", "src/market/records.h", false},
      {"src/views/view.cpp", "src/views/view_common.h", true},
      {"src/views/view.cpp", "src/chart/chart.h", false},
      {"src/chart/chart_draw.cpp", "src/views/view.h", true},
      {"src/chart/chart_draw.cpp", "src/net/session.h", false},
      {"src/dialogs/server.cpp", "src/net/network.h", true},
      {"src/dialogs/server.cpp", "src/shell/app.h", false},
      {"src/shell/app.cpp", "src/dialogs/server.h", true},
      {"src/shell/app.cpp", "src/frontends/qt/window.h", false},
      {"src/shell/app.cpp", "src/frontends/headless/headless_program.h", false},
      {"src/platform/host.cpp", "src/util/text.h", false},  // the interface stands on nothing
      {"src/platform/host.cpp", "src/platform/installed_host.h", true},
      {"src/main/tarvik_main.cpp", "src/frontends/qt/window.h", true},
      {"src/main/tarvik_main.cpp", "src/frontends/headless/headless_program.h", true},
      {"src/frontends/qt/window.cpp", "src/shell/app.h", true},
      {"src/frontends/qt/window.cpp", "src/frontends/headless/headless.h", false},  // sideways
      {"src/frontends/headless/headless_host.cpp", "src/util/text.h", true},
      {"src/frontends/headless/headless_host.cpp", "src/frontends/qt/window.h", false},
      {"src/frontends/headless/headless_host.cpp", "src/main/tarvik_main.h", false},  // upward
      {"src/frontends/other/x.cpp", "src/util/text.h", false},  // a front-end the order does not know
      {"src/newlib/x.cpp", "src/util/text.h", false},  // a folder the order does not know
      {"src/net/frame.cpp", "", false},                // resolves to nothing
      {"src/net/frame.cpp", "tools/quote-sim/sim_wire.h", false},
      {"tools/quote-sim/sim_market.cpp", "src/util/text.h", true},
      {"tools/quote-sim/sim_market.cpp", "tools/quote-sim/sim_wire.h", true},
      {"tools/quote-sim/sim_market.cpp", "src/frontends/qt/window.h", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(include_fault(c.file, c.target).empty(), c.allowed) << c.file << " -> " << c.target;

  // Qt headers by name, only inside the window back-end.
  const fs::path root = TARVIK_SOURCE_DIR;
  const std::string qt = "#include <QWidget>\n#include <qtconcurrentrun.h>\n#include <queue>\n";
  EXPECT_EQ(faults_of(root, "src/gfx/x.cpp", qt).size(), 2u);
  EXPECT_TRUE(faults_of(root, "src/frontends/qt/x.cpp", qt).empty());
  // Beside the file first, then from src/; "../" is followed.
  EXPECT_EQ(resolve(root, "src/views/view.cpp", "view_common.h"), "src/views/view_common.h");
  EXPECT_EQ(resolve(root, "src/views/view.cpp", "../net/frame.h"), "src/net/frame.h");
  EXPECT_EQ(faults_of(root, "src/market/x.cpp", "  #  include \"../net/frame.h\"  // why\n").size(), 1u);
}

TEST(Layering, EveryIncludeOfTheProgramAndItsToolsFollowsTheOrder) {
  const fs::path root = TARVIK_SOURCE_DIR;
  std::vector<std::string> found;
  int files = 0;
  for (const char* folder : {"src", "tools"}) {
    ASSERT_TRUE(fs::is_directory(root / folder)) << root / folder;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / folder)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(e.path(), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ++files;
      for (std::string& f : faults_of(root, e.path().lexically_relative(root).generic_string(), text))
        found.push_back(std::move(f));
    }
  }
  EXPECT_GT(files, 50);
  std::string list;
  for (const std::string& f : found) list += f + "\n";
  EXPECT_TRUE(found.empty()) << "includes against the library order:\n" << list;
}

}  // namespace
