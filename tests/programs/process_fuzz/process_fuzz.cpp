// process_fuzz: runs the built zeltra and varno (and zeltra-design, when it is named) with random
// command lines and fails on any run that a signal ends, that hangs, that exits with a status the
// program does not document, that ends with status 0 after a last-chance report (its
// "Terminating" line), or that prints the dump of an escaped C++ exception.
//
//   process_fuzz ZELTRA VARNO [RUNS [SECONDS [SEED [ZELTRA_DESIGN]]]]
//
// RUNS (default 2000) bounds the count, SECONDS (default 40) the time of the whole pass; the
// command lines follow from SEED (default 1) alone, so a failure comes back with the same seed.
// A run that writes nothing for 10 seconds hangs; standard input is /dev/null. Prints one line per
// failure (the status and the arguments, long ones cut) and a summary; exits 1 when anything
// failed. With PROCESS_FUZZ_SHOW set in the environment it prints every run.
//
// Documented statuses: zeltra 0, 23, 42, 252 and 255 (README); varno 2 for its own command line,
// 252, 255, and a standard code (0 to 54, 42 among them) after a standard error; zeltra-design 0,
// 1 (a file or the output could not be written) and 2 (a wrong command line).
//
// zeltra-design's command lines write plots, among their other options: into a folder of the
// pass's own (new names and an old plot), onto /dev/full, into a missing folder and, when the pass
// runs as root, into a tmpfs of 8 KiB that is full (an old plot on it; without root the pass says
// that it leaves those runs out). After each run the folders hold what they held before, but for
// the plots that a run of status 0 wrote whole: a changed or new file must be a whole SVG of a run
// that ended with 0, and nothing else may come or go (no partial plot, no temporary file).
//
// The differential pass holds a cross-built target's programs to this machine's:
//
//   process_fuzz --differential EMULATOR TARGET_ZELTRA TARGET_VARNO ZELTRA VARNO
//                [RUNS [SECONDS [SEED [JOBS]]]]
//
// runs each random command line with this machine's program and with the target's under
// EMULATOR (JOBS at a time, default 4) and fails on any difference in the bytes of standard
// output, in the exit status or in standard error (whose line ends a Windows program writes as CR
// LF: they are compared as LF). A Windows target's programs run in the C.UTF-8 locale, and
// command lines that Windows cannot carry are counted apart, not run: longer than its 32,767
// characters, or with an argument that is no UTF-8 (its command line is UTF-16). A WebAssembly
// target's programs (a .js file that node runs) cannot carry an argument that is no UTF-8 either:
// node decodes the command line as UTF-8 and hands on U+FFFD for a byte that is none. So is a run
// whose output passes 4 MiB, since its end depends on the pass's reading.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#if defined(__linux__)
#include <sys/mount.h>
#endif
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Rng {
  std::uint64_t s;
  std::uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  bool one_in(std::size_t n) { return below(n) == 0; }
  template <class T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(N)];
  }
};

constexpr std::size_t k_longest_argument = 100'000;
constexpr std::size_t k_longest_form = 70'000;

const char* const k_number_pieces[] = {"0",           "1",
                                       "9",           "12",
                                       "1000",        "159.15494",
                                       ".",           "e",
                                       "E",           "-",
                                       "+",           "#",
                                       "_",           "k",
                                       "2#",          "8#",
                                       "16#",         "#1P10",
                                       "P",           "p",
                                       "A",           "F",
                                       "x",           "1e308",
                                       "1e-308",      "0x",
                                       "~",           "'",
                                       "\"",          "^",
                                       " ",           "4294967296",
                                       "-2147483648", "18446744073709551616",
                                       "0.000001",    "inf",
                                       "nan"};
const char* const k_form_pieces[] = {
    "D",  "Z",   "T",   "M",     "S", "N", "$",  "*",  "#",   "=",   "H",      "h",  "B",
    "O",  "C",   "L",   "U",     "X", "x", ".",  ",",  "e",   "E",   "p",      "1",  "5",
    "13", "255", "256", "65537", "-", "_", "D#", "d#", ".d5", "MD#", "1.H13p", "C#", "4294967297"};
const char* const k_zeltra_options[] = {"-R", "-C", "-F",  "-r",   "-c", "-f",
                                        "-",  "--", "-RC", "-R=1", "-X"};
const char* const k_subcommands[] = {
    "form-integer", "form-real", "form-string", "read-integer", "read-real", "unquote", "help",
    "form",         "",          "--bits"};
const char* const k_varno_options[] = {"--bits", "8",         "16", "32", "64",
                                       "7",      "--runtime", "--", "--x"};

// A few pieces; now and then one of them repeated up to `longest` bytes in between.
template <std::size_t N>
std::string text_of(Rng& rng, const char* const (&pieces)[N], std::size_t longest) {
  std::string t;
  const std::size_t count = rng.below(8);
  for (std::size_t i = 0; i < count; ++i) t += rng.pick(pieces);
  if (rng.one_in(12)) {
    const std::string piece = rng.pick(pieces);
    const std::size_t length = 1 + rng.below(longest);
    std::string run;
    while (run.size() < length) run += piece;
    run.resize(length);
    t.insert(rng.below(t.size() + 1), run);
    if (t.size() > longest) t.resize(longest);
  }
  return t;
}

// Any bytes but NUL (an argument cannot hold one).
std::string random_bytes(Rng& rng) {
  std::string t(rng.below(12), ' ');
  for (char& c : t) c = static_cast<char>(1 + rng.below(255));
  return t;
}

// Half of the numbers are well formed, so that what follows them (a form) is reached.
const char* const k_plain_numbers[] = {"0",     "1",    "1.5",   "-2.25", "159.15494", "1e10",
                                       "-1e-5", "1000", "#1P10", "16#FF", "255",       "-128"};

std::string number(Rng& rng) {
  if (rng.one_in(2)) return rng.pick(k_plain_numbers);
  return rng.one_in(8) ? random_bytes(rng) : text_of(rng, k_number_pieces, k_longest_argument);
}

std::string form(Rng& rng) {
  return rng.one_in(8) ? random_bytes(rng) : text_of(rng, k_form_pieces, k_longest_form);
}

std::vector<std::string> zeltra_arguments(Rng& rng) {
  std::vector<std::string> args;
  const std::size_t count = rng.below(7);
  for (std::size_t i = 0; i < count; ++i)
    args.push_back(rng.below(3) == 0 ? std::string(rng.pick(k_zeltra_options)) : number(rng));
  return args;
}

// Mostly a well-formed command line (a subcommand, perhaps options, its operands in their
// kinds); otherwise any pieces.
std::vector<std::string> varno_arguments(Rng& rng) {
  std::vector<std::string> args = {rng.pick(k_subcommands)};
  while (rng.one_in(4)) args.push_back(rng.pick(k_varno_options));
  const std::string& sub = args.front();
  if (rng.one_in(5)) {
    const std::size_t count = rng.below(4);
    for (std::size_t i = 0; i < count; ++i)
      args.push_back(rng.below(2) == 0 ? number(rng) : form(rng));
  } else if (sub.rfind("form-", 0) == 0) {
    args.push_back(sub == "form-string" ? form(rng) : number(rng));
    args.push_back(form(rng));
  } else if (sub.rfind("read-", 0) == 0) {
    args.push_back(number(rng));
    if (rng.one_in(2)) args.push_back(rng.one_in(2) ? number(rng) : std::to_string(rng.below(9)));
  } else if (sub == "unquote") {
    args.push_back(number(rng));
  }
  return args;
}

// zeltra-design's command lines ------------------------------------------------------------------

// Values that a design takes for each option, and some that it refuses.
const char* const k_resistances[] = {"1k", "4k7", "470R", "10", "1M5", "R47", "4.7kohm", "1_000"};
const char* const k_capacitances[] = {"100n", "1u", "2p2", "10n", "1", "4n7"};
const char* const k_frequencies[] = {"1k", "50Hz", "1.5kHz", "10", "159.2", "1e3"};
const char* const k_times[] = {"1ms", "1e-3", "470u"};
const char* const k_refused_values[] = {"0", "-1", "1e308", "1e-308", "abc",
                                        "",  "µ",  "1..2",  "nan",    "1kF"};
const char* const k_design_series[] = {"E6", "E12", "E24", "E48", "E96", "E192", "E7", ""};
const char* const k_design_flags[] = {"--low-pass", "--high-pass", "--json", "--csv",
                                      "--ascii",    "--plot=-",    "-h",     "--version",
                                      "--",         "--tol",       "-X",     "--plot"};

// Where a run's plots go: the pass's own folder, a full tmpfs inside it (when one is mounted).
struct PlotPlaces {
  std::string folder;
  std::string full_disk;  // empty: none
};

std::string plot_target(Rng& rng, const PlotPlaces& places) {
  switch (rng.below(8)) {
    case 0:
      return "/dev/full";
    case 1:
      return places.folder + "/no/such/folder/bode.svg";
    case 2:
    case 3:
      if (!places.full_disk.empty())
        return places.full_disk + (rng.one_in(2) ? "/bode.svg" : "/new.svg");
      [[fallthrough]];
    default: {
      static const char* const k_names[] = {"bode.svg", "a.svg", "b.svg", "old.svg"};
      return places.folder + "/" + rng.pick(k_names);
    }
  }
}

// Mostly a design that can be made (two values), with a plot among its options; otherwise any
// pieces. Sweeps stay short: the console writes a byte per system call.
std::vector<std::string> design_arguments(Rng& rng, const PlotPlaces& places) {
  std::vector<std::string> args;
  // A value for the option: mostly one it takes, sometimes one it refuses or any bytes.
  auto value = [&](char option) {
    if (rng.one_in(12)) return random_bytes(rng);
    if (rng.one_in(6)) return std::string(rng.pick(k_refused_values));
    switch (option) {
      case 'R':
        return std::string(rng.pick(k_resistances));
      case 'C':
        return std::string(rng.pick(k_capacitances));
      case 't':
        return std::string(rng.pick(k_times));
      default:
        return std::string(rng.pick(k_frequencies));
    }
  };
  if (!rng.one_in(10)) {
    static const char* const k_pairs[] = {"RC", "RF", "FC", "tR", "F", "t"};
    for (const char* option = rng.pick(k_pairs); *option != '\0'; ++option) {
      const std::string v = value(*option);
      if (*option == 't') {
        args.push_back("--tau=" + v);
      } else {
        args.push_back(std::string("-") + *option);
        args.push_back(v);
      }
    }
  }
  // Up to three more options, each of another kind (an option given twice is refused).
  const std::size_t extras = rng.below(4);
  bool used[8] = {};
  for (std::size_t i = 0; i < extras; ++i) {
    const std::size_t kind = rng.below(8);
    if (used[kind] && !rng.one_in(10)) continue;
    used[kind] = true;
    switch (kind) {
      case 0:
        args.push_back(std::string(rng.one_in(2) ? "--series=" : "--cap-series=") +
                       rng.pick(k_design_series));
        break;
      case 1:
        args.push_back("--at=" + value('F') + (rng.one_in(2) ? "," + value('F') : ""));
        break;
      case 2:
        args.push_back("--sweep=" + value('F') + ".." + value('F') + ":" +
                       std::to_string(rng.below(300)));
        break;
      case 3:
        args.push_back("--digits=" + std::to_string(rng.below(19)));
        break;
      case 4:
        args.push_back("--pairs=" + std::to_string(rng.below(110)));
        break;
      case 5:
        args.push_back("--tolerance=" + std::to_string(rng.below(30)) + "%");
        break;
      default:
        args.push_back(rng.pick(k_design_flags));
        break;
    }
  }
  if (!rng.one_in(4)) {
    const std::string target = plot_target(rng, places);
    if (rng.one_in(2)) {
      args.push_back("--plot=" + target);
    } else {
      args.push_back("--plot");
      args.push_back(target);
    }
  }
  return args;
}

// The files of a folder (not below it) and their bytes.
using Files = std::map<std::string, std::string>;

Files files_of(const std::string& folder) {
  Files files;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return files;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    const std::string path = folder + "/" + name;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      files[name] = "(not a file)";
      continue;
    }
    std::ifstream in(path, std::ios::binary);
    files[name] =
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  closedir(dir);
  return files;
}

bool is_whole_plot(const std::string& text) {
  const std::string last = "</svg>\n";
  return text.rfind("<?xml", 0) == 0 && text.size() > last.size() &&
         text.compare(text.size() - last.size(), last.size(), last) == 0;
}

// What changed in a folder over a run that ended with `status`: "" when nothing but whole plots
// of a run of status 0 came or changed.
std::string folder_fault(const Files& before, const Files& after, int status) {
  for (const auto& [name, text] : before)
    if (after.find(name) == after.end()) return name + " is gone";
  for (const auto& [name, text] : after) {
    const auto was = before.find(name);
    if (was != before.end() && was->second == text) continue;
    const char* what = was == before.end() ? " is new" : " changed";
    if (status != 0) return name + what + " after status " + std::to_string(status);
    if (!is_whole_plot(text))
      return name + what + " and is no whole plot (" + std::to_string(text.size()) + " bytes)";
  }
  return "";
}

const std::string k_old_plot = "<svg>an old plot</svg>\n";

// The pass's plot folder: a fresh folder under /tmp with an old plot in it, and the full disk
// inside it when the pass may mount one (a tmpfs of 8 KiB, filled up by a file beside an old
// plot).
// Mounts a tmpfs of 8 KiB at `path`: true when it was mounted (Linux, as root).
bool mount_small_disk(const std::string& path) {
#if defined(__linux__)
  return geteuid() == 0 && mount("tmpfs", path.c_str(), "tmpfs", 0, "size=8k") == 0;
#else
  (void)path;
  return false;
#endif
}

void unmount(const std::string& path) {
#if defined(__linux__)
  umount(path.c_str());
#else
  (void)path;
#endif
}

class PlotFolder {
 public:
  PlotFolder() {
    char pattern[] = "/tmp/process_fuzz_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    places_.folder = pattern;
    std::ofstream(places_.folder + "/old.svg", std::ios::binary) << k_old_plot;
    const std::string disk = places_.folder + "/full";
    if (mkdir(disk.c_str(), 0755) == 0 && mount_small_disk(disk)) {
      mounted_ = disk;
      std::ofstream(disk + "/bode.svg", std::ios::binary) << k_old_plot;
      // Fill what is left: a tmpfs counts whole pages.
      std::ofstream filler(disk + "/filler", std::ios::binary);
      const std::string page(4096, 'x');
      for (int i = 0; i < 4 && filler; ++i) filler << page << std::flush;
      places_.full_disk = disk;
    }
  }
  ~PlotFolder() {
    if (!mounted_.empty()) unmount(mounted_);
    if (!places_.folder.empty()) (void)!std::system(("rm -rf '" + places_.folder + "'").c_str());
  }
  PlotFolder(const PlotFolder&) = delete;
  PlotFolder& operator=(const PlotFolder&) = delete;
  const PlotPlaces& places() const { return places_; }

 private:
  PlotPlaces places_;
  std::string mounted_;
};

bool design_documents(int status) {
  return status == 0 || status == 1 || status == 2;
}

bool zeltra_documents(int status) {
  return status == 0 || status == 23 || status == 42 || status == 252 || status == 255;
}
bool varno_documents(int status) {
  return status == 2 || status == 252 || status == 255 || (status >= 0 && status <= 54);
}

struct Run {
  bool hung = false;
  bool cut = false;  // the output passed k_output_kept and was not read further
  int signal = 0;
  int status = -1;
  std::string out;
  std::string err;
};

constexpr auto k_quiet_limit = std::chrono::seconds(10);  // no output for this long: a hang
constexpr int k_not_started = 127;  // the status of a child whose program did not start
constexpr std::size_t k_output_kept = 4u << 20;  // the pass reads no more than this

// How to start a program: directly, or under an emulator (a Windows program under wine in the
// C.UTF-8 locale, in which wine hands it UTF-8 arguments as typed).
struct Launch {
  std::string emulator;  // empty: none
  bool windows = false;
  bool utf8_arguments_only = false;  // Windows, and node for a WebAssembly program
  // The folder the program runs in (empty: the pass's own). zeltra-design runs in the pass's
  // folder, so that a plot named by a bare word ("--plot --tol") lands where the check sees it.
  std::string folder;
};

// Runs the program with the arguments. A run hangs when it writes nothing for 10 seconds and has
// not ended. A run whose output passes 4 MiB (a long text repeated by its form, written a byte per
// system call) is not read further: the pass closes its end of the pipe, and the program's next
// write fails (status 23, which both programs document).
Run run(const std::string& program, const std::vector<std::string>& args,
        const Launch& launch = {}) {
  Run r;
  int out[2], err[2];
  if (pipe(out) != 0) return r;
  if (pipe(err) != 0) {
    close(out[0]);
    close(out[1]);
    return r;
  }
  // A program named by a relative path is found from the pass's folder, not the run's.
  std::string program_path = program;
  if (!launch.folder.empty() && !program.empty() && program[0] != '/') {
    char here[4096];
    if (getcwd(here, sizeof here) != nullptr) program_path = std::string(here) + "/" + program;
  }
  const pid_t child = fork();
  if (child == 0) {
    if (!launch.folder.empty() && chdir(launch.folder.c_str()) != 0) _exit(k_not_started);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    if (launch.windows) setenv("LC_ALL", "C.UTF-8", 1);
    std::vector<char*> argv;
    std::string name = program.substr(program.rfind('/') + 1);
    std::string path = program_path, emulator = launch.emulator;
    if (!emulator.empty()) argv.push_back(emulator.data());
    argv.push_back(emulator.empty() ? name.data() : path.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(emulator.empty() ? path.c_str() : emulator.c_str(), argv.data());
    const char* why = std::strerror(errno);
    (void)!write(2, "process_fuzz: exec failed: ", 27);
    (void)!write(2, why, std::strlen(why));
    (void)!write(2, "\n", 1);
    _exit(k_not_started);
  }
  close(out[1]);
  close(err[1]);
  auto deadline = std::chrono::steady_clock::now() + k_quiet_limit;
  char buffer[65536];
  pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&r.out, &r.err};
  int open_ends = 2;
  while (open_ends > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      r.hung = true;
      kill(child, SIGKILL);
      break;
    }
    if (poll(p, 2, static_cast<int>(left)) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (p[i].fd < 0 || (p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t n = read(p[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(p[i].fd);
        p[i].fd = -1;
        --open_ends;
        continue;
      }
      deadline = std::chrono::steady_clock::now() + k_quiet_limit;
      into[i]->append(buffer, static_cast<std::size_t>(n));
    }
    if (r.out.size() + r.err.size() > k_output_kept) {
      r.cut = true;
      break;
    }
  }
  for (pollfd& end : p)
    if (end.fd >= 0) close(end.fd);
  // A program whose output was cut ends at its next write; one that does not is a hang too.
  int status = 0;
  for (int waited = 0; waitpid(child, &status, WNOHANG) == 0; ++waited) {
    if (waited == 1000) {
      r.hung = true;
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    usleep(10'000);
  }
  if (WIFSIGNALED(status) && !r.hung) r.signal = WTERMSIG(status);
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
}

std::string shown(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& a : args) {
    std::string piece =
        a.size() > 60 ? a.substr(0, 40) + "...(" + std::to_string(a.size()) + " bytes)" : a;
    line += " '" + piece + "'";
  }
  return line;
}

// Whether the text is UTF-8 (what a Windows command line, which is UTF-16, can carry).
bool is_utf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The bytes that follow the lead, and the least code point of that length.
    std::size_t more = 0;
    std::uint32_t least = 0;
    if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      least = 0x10000;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      more = 2;
      least = 0x800;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      more = 1;
      least = 0x80;
    } else if (lead >= 0x80) {
      return false;
    }
    if (text.size() - i <= more) return false;
    std::uint32_t code = more == 0 ? lead : lead & (0x3Fu >> more);
    for (std::size_t k = 1; k <= more; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3Fu);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return false;
    i += more + 1;
  }
  return true;
}

// The length of the Windows command line that wine makes of the program's path and the
// arguments, counted generously: each argument quoted, with room for an escape before each '"'
// and '\\'.
std::size_t windows_command_line_length(const std::string& program,
                                        const std::vector<std::string>& args) {
  std::size_t length = program.size() + 3;
  for (const std::string& a : args) {
    length += a.size() + 3;
    for (char c : a) length += c == '"' || c == '\\' ? 1 : 0;
  }
  return length;
}

constexpr std::size_t k_windows_command_line_limit = 32767;

// Line ends as LF, for standard error that a Windows program writes as a text stream.
std::string with_lf_line_ends(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// The first byte where two texts part, for the report of a difference.
std::string where_they_part(const std::string& ours, const std::string& theirs) {
  std::size_t at = 0;
  while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at]) ++at;
  auto piece = [at](const std::string& t) {
    std::string p = t.substr(at > 20 ? at - 20 : 0, 60);
    std::string shown;
    for (char c : p) {
      if (c == '\r')
        shown += "\\r";
      else if (c == '\n')
        shown += "\\n";
      else
        shown += c;
    }
    return shown;
  };
  return "at byte " + std::to_string(at) + ": here \"" + piece(ours) + "\", target \"" +
         piece(theirs) + "\"";
}

struct Line {
  int which;  // 0 zeltra, 1 varno
  std::vector<std::string> args;
};

int differential(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr,
                 "usage: process_fuzz --differential EMULATOR TARGET_ZELTRA TARGET_VARNO ZELTRA "
                 "VARNO [RUNS [SECONDS [SEED [JOBS]]]]\n");
    return 2;
  }
  Launch target;
  target.emulator = argv[2];
  const std::string targets[2] = {argv[3], argv[4]};
  const std::string programs[2] = {argv[5], argv[6]};
  target.windows = targets[0].size() > 4 && targets[0].ends_with(".exe");
  target.utf8_arguments_only = target.windows || targets[0].ends_with(".js");
  const long runs = argc > 7 ? std::atol(argv[7]) : 600;
  const long seconds = argc > 8 ? std::atol(argv[8]) : 120;
  const std::uint64_t seed = argc > 9 ? std::strtoull(argv[9], nullptr, 10) : 1;
  const int jobs = argc > 10 ? std::max(1, std::atoi(argv[10])) : 4;
  Rng rng{0x9E3779B97F4A7C15ull ^ (seed * 0xBF58476D1CE4E5B9ull)};
  if (rng.s == 0) rng.s = 1;
  signal(SIGPIPE, SIG_IGN);

  std::vector<Line> lines;
  for (long i = 0; i < runs; ++i) {
    const int which = static_cast<int>(rng.below(2));
    lines.push_back({which, which == 0 ? zeltra_arguments(rng) : varno_arguments(rng)});
  }
  // What Windows or node cannot carry is counted, not run.
  enum Verdict : int { pending, same, differs, too_long, not_utf8, too_much_output, not_reached };
  std::vector<int> verdicts(lines.size(), pending);
  std::vector<std::string> details(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (target.windows && windows_command_line_length(targets[lines[i].which], lines[i].args) >
                              k_windows_command_line_limit)
      verdicts[i] = too_long;
    else if (target.utf8_arguments_only &&
             !std::all_of(lines[i].args.begin(), lines[i].args.end(), is_utf8))
      verdicts[i] = not_utf8;
  }

  const auto started = std::chrono::steady_clock::now();
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < lines.size();) {
      if (verdicts[i] != pending) continue;
      if (std::chrono::steady_clock::now() - started > std::chrono::seconds(seconds)) {
        verdicts[i] = not_reached;
        continue;
      }
      const Line& line = lines[i];
      const Run here = run(programs[line.which], line.args);
      Run there = run(targets[line.which], line.args, target);
      // An emulator that failed to start the program (wine losing its server: status 1, nothing
      // written; a start that fails, 127, as a shell gives for a program it cannot run) or hung
      // while starting it is the emulator's failure: the run is made again, up to twice. Neither
      // program ends with 1 or 127 or hangs, so a real one fails every time.
      const auto not_started = [](const Run& r) {
        return r.hung || ((r.status == 1 || r.status == k_not_started) && r.out.empty());
      };
      for (int retry = 0; retry < 2 && not_started(there); ++retry)
        there = run(targets[line.which], line.args, target);
      std::string why;
      if (here.cut || there.cut) {
        verdicts[i] = too_much_output;
        continue;
      }
      if (here.hung || there.hung)
        why = here.hung ? "hung here" : "hung on the target";
      else if (here.signal != 0 || there.signal != 0)
        why = "killed by a signal";
      else if (here.status != there.status)
        why = "status " + std::to_string(here.status) + " here, " + std::to_string(there.status) +
              " on the target";
      else if (here.out != there.out)
        why = "standard output " + where_they_part(here.out, there.out);
      else if (here.err != (target.windows ? with_lf_line_ends(there.err) : there.err))
        why = "standard error " + where_they_part(here.err, there.err);
      verdicts[i] = why.empty() ? same : differs;
      details[i] = why;
    }
  };
  std::vector<std::thread> workers;
  for (int j = 0; j < jobs; ++j) workers.emplace_back(work);
  for (std::thread& w : workers) w.join();

  long counts[7] = {};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ++counts[verdicts[i]];
    if (verdicts[i] == differs && counts[differs] <= 20)
      std::printf("DIFFERS run %zu: %s: %s%s\n", i, details[i].c_str(),
                  lines[i].which == 0 ? "zeltra" : "varno", shown(lines[i].args).c_str());
  }
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf(
      "differential: seed %llu, %ld command lines in %.1f s: %ld the same, %ld differ; not run: "
      "%ld beyond Windows' 32,767 characters, %ld with an argument that is no UTF-8, %ld with "
      "more than 4 MiB of output, %ld past the time\n",
      static_cast<unsigned long long>(seed), runs, took, counts[same], counts[differs],
      counts[too_long], counts[not_utf8], counts[too_much_output], counts[not_reached]);
  return counts[differs] == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--differential") return differential(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: process_fuzz ZELTRA VARNO [RUNS [SECONDS [SEED [ZELTRA_DESIGN]]]]\n");
    return 2;
  }
  const std::string programs[3] = {argv[1], argv[2], argc > 6 ? argv[6] : ""};
  const std::size_t program_count = programs[2].empty() ? 2 : 3;
  const long runs = argc > 3 ? std::atol(argv[3]) : 2000;
  const long seconds = argc > 4 ? std::atol(argv[4]) : 40;
  const std::uint64_t seed = argc > 5 ? std::strtoull(argv[5], nullptr, 10) : 1;
  static const char* const k_names[3] = {"zeltra", "varno", "zeltra-design"};
  PlotFolder plots;
  if (program_count == 3 && plots.places().folder.empty()) {
    std::fprintf(stderr, "process_fuzz: no folder for the plots\n");
    return 2;
  }
  if (program_count == 3 && plots.places().full_disk.empty())
    std::printf(
        "process fuzz: no tmpfs could be mounted (it needs root): the plots onto a full "
        "disk are left out\n");
  Rng rng{0x9E3779B97F4A7C15ull ^ (seed * 0xBF58476D1CE4E5B9ull)};
  if (rng.s == 0) rng.s = 1;
  signal(SIGPIPE, SIG_IGN);
  // PROCESS_FUZZ_SHOW=1 prints every run (to see what the command lines are like).
  const bool show_all = std::getenv("PROCESS_FUZZ_SHOW") != nullptr;

  const auto started = std::chrono::steady_clock::now();
  long done = 0, failures = 0;
  long by_program[3] = {0, 0, 0};
  for (; done < runs; ++done) {
    if (std::chrono::steady_clock::now() - started > std::chrono::seconds(seconds)) break;
    const int which = static_cast<int>(rng.below(program_count));
    const std::vector<std::string> args = which == 0   ? zeltra_arguments(rng)
                                          : which == 1 ? varno_arguments(rng)
                                                       : design_arguments(rng, plots.places());
    const std::string& folder = plots.places().folder;
    const std::string& disk = plots.places().full_disk;
    Files before, before_on_disk;
    if (which == 2) {
      before = files_of(folder);
      before_on_disk = files_of(disk);
    }
    Launch launch;
    if (which == 2) launch.folder = folder;
    const Run r = run(programs[which], args, launch);
    ++by_program[which];
    const bool documented = which == 0   ? zeltra_documents(r.status)
                            : which == 1 ? varno_documents(r.status)
                                         : design_documents(r.status);
    std::string fault;
    if (r.hung) {
      fault = "hung";
    } else if (r.signal != 0) {
      fault = "killed by signal " + std::to_string(r.signal);
    } else if (!documented) {
      fault = "undocumented status " + std::to_string(r.status);
    } else if (r.out.find("msc:  Unhandled exception.") != std::string::npos ||
               r.out.find("Bam:  code=") != std::string::npos) {
      fault = "the guard's handler (an escaped exception), status " + std::to_string(r.status);
    } else if (r.status == 0 && r.out.find(")  Terminating after ") != std::string::npos) {
      fault = "status 0 after a last-chance report";
    } else if (which == 2) {
      fault = folder_fault(before, files_of(folder), r.status);
      if (fault.empty()) fault = folder_fault(before_on_disk, files_of(disk), r.status);
      // The old plot comes back for the next runs, whatever this one made of it.
      std::ofstream(folder + "/old.svg", std::ios::binary) << k_old_plot;
    }
    if (show_all)
      std::printf("run %ld: status %d: %s%s\n", done, r.status, k_names[which],
                  shown(args).c_str());
    if (!fault.empty()) {
      ++failures;
      if (failures <= 20)
        std::printf("FAILED run %ld: %s: %s%s\n", done, fault.c_str(), k_names[which],
                    shown(args).c_str());
    }
  }
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::string design_runs =
      program_count == 3 ? ", " + std::to_string(by_program[2]) + " zeltra-design" : "";
  std::printf("process fuzz: seed %llu, %ld runs (%ld zeltra, %ld varno%s) in %.1f s, %ld failed\n",
              static_cast<unsigned long long>(seed), done, by_program[0], by_program[1],
              design_runs.c_str(), took, failures);
  return failures == 0 ? 0 : 1;
}
