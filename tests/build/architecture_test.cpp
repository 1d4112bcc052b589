// docs/architecture.md's table of contracts names every header of every module: its contract
// headers, its internal ones and its test seams, each in its own column, so that the table a
// reader trusts is the one the tree has.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The cells of the table row that begins with "| <module> |", or none.
std::vector<std::string> row_of(const std::string& doc, const std::string& module) {
  std::istringstream lines(doc);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("| " + module + " |", 0) != 0) continue;
    std::vector<std::string> cells;
    std::istringstream row(line.substr(1));
    for (std::string cell; std::getline(row, cell, '|');) cells.push_back(cell);
    return cells;
  }
  return {};
}

// The headers directly in a folder.
std::vector<std::string> headers_in(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::is_directory(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".h") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool names(const std::string& cell, const std::string& header) {
  return cell.find("`" + header + "`") != std::string::npos;
}

TEST(ArchitectureDoc, TheContractTableNamesEveryHeaderInItsColumn) {
  const fs::path source = VARNO_SOURCE_DIR;
  const std::string doc = file_text(source / "docs/architecture.md");
  const struct {
    const char* module;
    const char* folder;
  } modules[] = {
      {"platform", "platform"},
      {"cells", "runtime/cells"},
      {"exceptions", "runtime/exceptions"},
      {"numbers", "runtime/numbers"},
      {"forms", "runtime/forms"},
      {"arguments", "runtime/arguments"},
      {"streams", "runtime/streams"},
      {"process", "runtime/process"},
      {"designer core", "designer/core"},
      {"designer front end", "designer/cli"},
  };
  for (const auto& m : modules) {
    SCOPED_TRACE(m.module);
    const std::vector<std::string> row = row_of(doc, m.module);
    ASSERT_GE(row.size(), 4u) << "no row for the module";
    for (const std::string& header : headers_in(source / m.folder)) {
      const bool seam = header.ends_with("_testing.h");
      EXPECT_TRUE(names(row[seam ? 3 : 1], header)) << header;
    }
    for (const std::string& header : headers_in(source / m.folder / "internal"))
      EXPECT_TRUE(names(row[2], header)) << "internal/" << header;
  }
}

}  // namespace
