// process_fuzz: runs the built zeltra and varno with random command lines and fails on any run
// that a signal ends, that hangs, that exits with a status neither program documents, or that
// prints the dump of an escaped C++ exception.
//
//   process_fuzz ZELTRA VARNO [RUNS [SECONDS [SEED]]]
//
// RUNS (default 2000) bounds the count, SECONDS (default 40) the time of the whole pass; the
// command lines follow from SEED (default 1) alone, so a failure comes back with the same seed.
// A run that writes nothing for 10 seconds hangs; standard input is /dev/null. Prints one line per
// failure (the status and the arguments, long ones cut) and a summary; exits 1 when anything
// failed. With PROCESS_FUZZ_SHOW set in the environment it prints every run.
//
// Documented statuses: zeltra 0, 23, 42, 252 and 255 (README); varno 2 for its own command line,
// 252, 255, and a standard code (0 to 54, 42 among them) after a standard error.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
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

bool zeltra_documents(int status) {
  return status == 0 || status == 23 || status == 42 || status == 252 || status == 255;
}
bool varno_documents(int status) {
  return status == 2 || status == 252 || status == 255 || (status >= 0 && status <= 54);
}

struct Run {
  bool hung = false;
  int signal = 0;
  int status = -1;
  std::string out;
};

constexpr auto k_quiet_limit = std::chrono::seconds(10);  // no output for this long: a hang
constexpr std::size_t k_output_kept = 4u << 20;           // the pass reads no more than this

// Runs the program with the arguments. A run hangs when it writes nothing for 10 seconds and has
// not ended. A run whose output passes 4 MiB (a long text repeated by its form, written a byte per
// system call) is not read further: the pass closes its end of the pipe, and the program's next
// write fails (status 23, which both programs document).
Run run(const std::string& program, const std::vector<std::string>& args) {
  Run r;
  int out[2];
  if (pipe(out) != 0) {
    r.status = -1;
    return r;
  }
  const pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv;
    std::string name = program.substr(program.rfind('/') + 1);
    argv.push_back(name.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  auto deadline = std::chrono::steady_clock::now() + k_quiet_limit;
  char buffer[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      r.hung = true;
      kill(child, SIGKILL);
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    deadline = std::chrono::steady_clock::now() + k_quiet_limit;
    r.out.append(buffer, static_cast<std::size_t>(n));
    if (r.out.size() > k_output_kept) break;
  }
  close(out[0]);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: process_fuzz ZELTRA VARNO [RUNS [SECONDS [SEED]]]\n");
    return 2;
  }
  const std::string programs[2] = {argv[1], argv[2]};
  const long runs = argc > 3 ? std::atol(argv[3]) : 2000;
  const long seconds = argc > 4 ? std::atol(argv[4]) : 40;
  const std::uint64_t seed = argc > 5 ? std::strtoull(argv[5], nullptr, 10) : 1;
  Rng rng{0x9E3779B97F4A7C15ull ^ (seed * 0xBF58476D1CE4E5B9ull)};
  if (rng.s == 0) rng.s = 1;
  signal(SIGPIPE, SIG_IGN);
  // PROCESS_FUZZ_SHOW=1 prints every run (to see what the command lines are like).
  const bool show_all = std::getenv("PROCESS_FUZZ_SHOW") != nullptr;

  const auto started = std::chrono::steady_clock::now();
  long done = 0, failures = 0;
  long by_program[2] = {0, 0};
  for (; done < runs; ++done) {
    if (std::chrono::steady_clock::now() - started > std::chrono::seconds(seconds)) break;
    const int which = static_cast<int>(rng.below(2));
    const std::vector<std::string> args = which == 0 ? zeltra_arguments(rng) : varno_arguments(rng);
    const Run r = run(programs[which], args);
    ++by_program[which];
    std::string fault;
    if (r.hung) {
      fault = "hung";
    } else if (r.signal != 0) {
      fault = "killed by signal " + std::to_string(r.signal);
    } else if (!(which == 0 ? zeltra_documents(r.status) : varno_documents(r.status))) {
      fault = "undocumented status " + std::to_string(r.status);
    } else if (r.out.find("msc:  Unhandled exception.") != std::string::npos ||
               r.out.find("Bam:  code=e06d7363") != std::string::npos) {
      fault = "escaped C++ exception, status " + std::to_string(r.status);
    }
    if (show_all)
      std::printf("run %ld: status %d: %s%s\n", done, r.status, which == 0 ? "zeltra" : "varno",
                  shown(args).c_str());
    if (!fault.empty()) {
      ++failures;
      if (failures <= 20)
        std::printf("FAILED run %ld: %s: %s%s\n", done, fault.c_str(),
                    which == 0 ? "zeltra" : "varno", shown(args).c_str());
    }
  }
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("process fuzz: seed %llu, %ld runs (%ld zeltra, %ld varno) in %.1f s, %ld failed\n",
              static_cast<unsigned long long>(seed), done, by_program[0], by_program[1], took,
              failures);
  return failures == 0 ? 0 : 1;
}
