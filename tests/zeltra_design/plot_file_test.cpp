// The plot's file end to end: written whole or not at all. A plot that is written replaces the old
// file and leaves nothing else in its folder; a plot that cannot be written (a full device, a full
// disk, a folder that is missing or read-only) ends with status 1 and the one line, nothing on
// standard output, the old file as it was and no file of its own left behind. Never status 0
// after a last-chance report.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/install/install_support.h"
#include "tests/support/run_process.h"

namespace {

using install_test::file_text;
using install_test::TemporaryFolder;

const std::vector<std::string> k_args = {"-R", "1k", "-C", "1u", "--plot"};
const std::string k_old_plot = "<svg>the old plot</svg>\n";

ProcessResult plot_into(const std::string& path) {
  std::vector<std::string> args = k_args;
  args.push_back(path);
  RunOptions options;
  options.env = {"LC_ALL=C", "LC_CTYPE", "LANG"};
  return run_process(bin_path("zeltra-design"), args, options);
}

// A line of standard error, which a Windows program's text stream ends in CR LF.
std::string err_line(const std::string& text) {
  return text + (target_is_windows() ? "\r\n" : "\n");
}

// The outcome of a plot that could not be written.
void expect_refused(const ProcessResult& r, const std::string& path) {
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            err_line("zeltra-design: --plot \"" + path + "\": the file could not be written"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find("Terminating"), std::string::npos);
}

// Every name in a folder (files, links, anything), sorted.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void write_old_plot(const std::string& path) {
  std::ofstream(path, std::ios::binary) << k_old_plot;
}

// The plot as zeltra-design writes it, from its first line to its last.
bool is_whole_svg(const std::string& text) {
  const std::string last = "</svg>\n";
  return text.rfind("<?xml", 0) == 0 && text.size() > last.size() &&
         text.compare(text.size() - last.size(), last.size(), last) == 0;
}

TEST(PlotFile, ReplacesTheOldFileWholeAndLeavesNothingElse) {
  TemporaryFolder folder;
  const std::string bode = folder.path() + "/bode.svg";
  write_old_plot(bode);
  const ProcessResult r = plot_into(bode);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(is_whole_svg(file_text(bode))) << file_text(bode).substr(0, 80);
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"bode.svg"});
  // A new file too.
  const ProcessResult fresh = plot_into(folder.path() + "/new.svg");
  EXPECT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_EQ(file_text(folder.path() + "/new.svg"), file_text(bode));
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"bode.svg", "new.svg"}));
}

// The new plot keeps the old one's permissions, and a name as long as a folder allows is written
// like any other.
TEST(PlotFile, KeepsThePermissionsAndTakesLongNames) {
  if (target_is_windows()) GTEST_SKIP() << "Windows files have no permission bits";
  TemporaryFolder folder;
  const std::string bode = folder.path() + "/bode.svg";
  write_old_plot(bode);
  ASSERT_EQ(chmod(bode.c_str(), 0600), 0);
  ASSERT_EQ(plot_into(bode).status, 0);
  struct stat st;
  ASSERT_EQ(stat(bode.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  const std::string long_name = std::string(250, 'n') + ".svg";
  const ProcessResult r = plot_into(folder.path() + "/" + long_name);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(is_whole_svg(file_text(folder.path() + "/" + long_name)));
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"bode.svg", long_name}));
}

// A link stays a link: the file it leads to is replaced.
TEST(PlotFile, ReplacesTheFileThatALinkLeadsTo) {
  if (target_is_windows()) GTEST_SKIP() << "no symbolic links for Windows programs here";
  TemporaryFolder folder;
  const std::string bode = folder.path() + "/bode.svg";
  write_old_plot(bode);
  ASSERT_EQ(symlink("bode.svg", (folder.path() + "/link.svg").c_str()), 0);
  const ProcessResult r = plot_into(folder.path() + "/link.svg");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_symlink(folder.path() + "/link.svg"));
  EXPECT_TRUE(is_whole_svg(file_text(bode)));
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"bode.svg", "link.svg"}));
}

TEST(PlotFile, AFullDeviceIsAFailedWrite) {
  // Windows has no /dev/full; the folder cases below fail its writes instead.
  if (target_is_windows()) GTEST_SKIP() << "no /dev/full for Windows programs";
  expect_refused(plot_into("/dev/full"), "/dev/full");
}

TEST(PlotFile, AMissingOrReadOnlyFolderLeavesNothing) {
  TemporaryFolder folder;
  expect_refused(plot_into(folder.path() + "/no/such/folder/bode.svg"),
                 folder.path() + "/no/such/folder/bode.svg");
  // A file where the folder should be.
  write_old_plot(folder.path() + "/plain");
  expect_refused(plot_into(folder.path() + "/plain/below.svg"), folder.path() + "/plain/below.svg");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"plain"});
  EXPECT_EQ(file_text(folder.path() + "/plain"), k_old_plot);
  // A folder that may not be written: root may write any (the tmpfs case below has one that is
  // read-only to everyone).
  if (geteuid() == 0 || target_is_windows()) return;
  const std::string locked = folder.path() + "/locked";
  ASSERT_TRUE(std::filesystem::create_directory(locked));
  write_old_plot(locked + "/bode.svg");
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  expect_refused(plot_into(locked + "/bode.svg"), locked + "/bode.svg");
  EXPECT_EQ(file_text(locked + "/bode.svg"), k_old_plot);
  EXPECT_EQ(names_in(locked), std::vector<std::string>{"bode.svg"});
  // A file that may not be written, in a folder that may: refused as a write in place would be.
  ASSERT_EQ(chmod(locked.c_str(), 0755), 0);
  ASSERT_EQ(chmod((locked + "/bode.svg").c_str(), 0444), 0);
  expect_refused(plot_into(locked + "/bode.svg"), locked + "/bode.svg");
  EXPECT_EQ(file_text(locked + "/bode.svg"), k_old_plot);
  EXPECT_EQ(names_in(locked), std::vector<std::string>{"bode.svg"});
}

// A small tmpfs mounted for the test's time (root only); unmounted before its folder goes.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& path) : path_(path) {
    std::filesystem::create_directory(path);
    mounted_ =
        geteuid() == 0 &&
        std::system(("mount -t tmpfs -o size=8k tmpfs '" + path + "' 2>/dev/null").c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) std::system(("umount '" + path_ + "'").c_str());
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  bool make_read_only() {
    return std::system(("mount -o remount,ro '" + path_ + "'").c_str()) == 0;
  }

 private:
  std::string path_;
  bool mounted_ = false;
};

// The plot (11 KiB) does not fit on a disk of 8 KiB: the old plot on it stays as it was, and the
// part that was written is gone. Then the same disk read-only.
TEST(PlotFile, AFullOrReadOnlyDiskLeavesTheOldFileAsItWas) {
  TemporaryFolder folder;
  const std::string disk_path = folder.path() + "/disk";
  SmallDisk disk(disk_path);
  if (!disk.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (it needs root)";
  const std::string bode = disk_path + "/bode.svg";
  write_old_plot(bode);
  expect_refused(plot_into(bode), bode);
  EXPECT_EQ(file_text(bode), k_old_plot);
  EXPECT_EQ(names_in(disk_path), std::vector<std::string>{"bode.svg"});
  // A new name on the full disk leaves nothing either.
  expect_refused(plot_into(disk_path + "/new.svg"), disk_path + "/new.svg");
  EXPECT_EQ(names_in(disk_path), std::vector<std::string>{"bode.svg"});

  ASSERT_TRUE(disk.make_read_only());
  expect_refused(plot_into(bode), bode);
  EXPECT_EQ(file_text(bode), k_old_plot);
  EXPECT_EQ(names_in(disk_path), std::vector<std::string>{"bode.svg"});
}

}  // namespace
