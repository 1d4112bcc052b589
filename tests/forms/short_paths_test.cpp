// The short paths of the common forms against the general formatters: 9,000 random forms, each
// with random values, give the same text (or the same raise) with the short paths and without
// them. The forms are drawn around the shapes the short paths take ("d#.d5", "MD#.Z5",
// "MZ.Z5eMD#", "MD#", "SD#", "Z7D") and just beside them, so that a shape taken by mistake shows
// too; the values around the edges of the short paths (zero, halves, rounding to the next power
// of ten, 2^63 once scaled, denormals, negatives, infinities and NaN).
#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/thread_testing.h"
#include "runtime/forms/forms_testing.h"
#include "tests/forms/forms_fixture.h"

using namespace varno;

namespace {

using namespace forms_test;

struct Picker {
  std::mt19937_64 random;
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(random() % n); }
  template <std::size_t N>
  const char* one_of(const char* const (&choices)[N]) {
    return choices[below(N)];
  }
  std::string count() {
    const std::size_t n = below(4);
    return n == 0 ? "" : std::to_string(1 + below(n == 3 ? 19 : 9));
  }
};

// The shapes of the short paths themselves, with a random field and count.
std::string short_real_form(Picker& p) {
  static const char* const k_fixed_integers[] = {"d#", "D#", "MD#", "md#", "SD#", "sd#"};
  static const char* const k_fields[] = {"d", "D", "Z", "z", "N", "n"};
  const std::string places = std::to_string(1 + p.below(18));
  if (p.below(3) == 0)
    return std::string(p.below(2) == 0 ? "MZ.Z" : "mz.z") + places + (p.below(2) == 0 ? "e" : "E") +
           (p.below(2) == 0 ? "MD#" : "md#");
  return std::string(p.one_of(k_fixed_integers)) + "." + p.one_of(k_fields) + places;
}

std::string real_form(Picker& p) {
  if (p.below(3) == 0) return short_real_form(p);
  static const char* const k_leads[] = {"", "", "M", "m", "S", "s", "$", "*"};
  static const char* const k_integers[] = {"D#", "d#", "Z", "z", "D", "DD", "N#", "H#", "ZD#"};
  static const char* const k_fields[] = {"D", "d", "Z", "z", "N", "n", "T", "DZ", "ZN", "_"};
  static const char* const k_exponents[] = {"MD#", "md#", "SD#", "D#", "MDD", "Md#", "MD"};
  std::string form = p.one_of(k_leads);
  const bool scientific = p.below(3) == 0;
  form += scientific && p.below(2) == 0 ? (p.below(2) == 0 ? "Z" : "z") : p.one_of(k_integers);
  if (p.below(8) != 0) {
    form += '.';
    form += p.one_of(k_fields);
    form += p.count();
    if (p.below(6) == 0) form += p.one_of(k_fields);
  }
  if (scientific) {
    form += p.below(2) == 0 ? 'e' : 'E';
    form += p.one_of(k_exponents);
  }
  return form;
}

std::string integer_form(Picker& p) {
  static const char* const k_forms[] = {"MD#", "SD#", "D#", "H#",  "h#", "Z7D", "ZD",  "ZZD", "z3d",
                                        "Z9D", "ZZ",  "MZ", "SH#", "O#", "Z1D", "ZDD", "D"};
  // Long zero-filled forms, written out or with a count, and their near misses.
  static const char* const k_long_forms[] = {"ZZZD",  "zZzd",  "Z40D",  "Z127D", "Z128D",
                                             "Z12D3", "ZZZDD", "ZZZZH", "Z0D",   "ZZDZD"};
  switch (p.below(6)) {
    case 0:
      return p.one_of(k_long_forms);
    case 1:
      return std::string(1 + p.below(1200), p.below(2) == 0 ? 'Z' : 'z') + "D";
    default:
      return p.one_of(k_forms);
  }
}

double real_value(Picker& p) {
  switch (p.below(10)) {
    case 0: {
      static const double k_edges[] = {0.0,
                                       -0.0,
                                       0.5,
                                       2.5,
                                       9.999995,
                                       9.9999949999,
                                       99999.999995,
                                       0.00001,
                                       1e-5,
                                       9e-05,
                                       1e15,
                                       9.2233720368547758e13,
                                       9.2233720368547758e18,
                                       1e19,
                                       std::numeric_limits<double>::denorm_min(),
                                       std::numeric_limits<double>::min(),
                                       std::numeric_limits<double>::max(),
                                       std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity(),
                                       std::numeric_limits<double>::quiet_NaN(),
                                       9.99999999999,
                                       99.9999999999,
                                       0.0999999999999,
                                       999999.999999999,
                                       1e-300,
                                       1e-305,
                                       1e300};
      return k_edges[p.below(sizeof k_edges / sizeof k_edges[0])];
    }
    case 1:  // exact halves at the last place of a few fraction widths
      return std::ldexp(static_cast<double>(p.below(2'000'000)), -static_cast<int>(1 + p.below(6)));
    case 2:
      return -std::ldexp(static_cast<double>(p.random() >> 11), -static_cast<int>(p.below(60)));
    default: {
      const double mantissa = 1.0 + static_cast<double>(p.random() >> 11) * 0x1p-53 * 9.0;
      const double sign = p.below(2) == 0 ? -1.0 : 1.0;
      if (p.below(2) == 0)  // across the whole range of doubles
        return sign * mantissa *
               std::pow(10.0, static_cast<double>(static_cast<int>(p.below(608)) - 307));
      return sign * mantissa *
             std::pow(10.0, static_cast<double>(static_cast<int>(p.below(61)) - 30));
    }
  }
}

std::int64_t integer_value(Picker& p) {
  std::uint64_t bits = p.random();
  if (p.below(3) != 0) bits >>= p.below(64);
  if (p.below(4) == 0) bits = 0 - bits;
  return static_cast<std::int64_t>(bits);
}

// Standard output on /dev/null while it lives (the reports of raises go there), and the exit
// seam, which ends the call instead of the thread.
class Quiet {
 public:
  Quiet()
      : saved_(dup(1)), old_hook_(platform::set_exit_thread_hook([](std::int32_t code) {
          throw varno_test::ThreadEnded{code};
        })) {
    std::fflush(stdout);
#if defined(_WIN32)
    const int null = open("NUL", O_WRONLY);
#else
    const int null = open("/dev/null", O_WRONLY);
#endif
    dup2(null, 1);
    close(null);
  }
  ~Quiet() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
    platform::set_exit_thread_hook(old_hook_);
  }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;

 private:
  int saved_;
  platform::ExitHook old_hook_;
};

// The text of a result, and a note when its cell is not canonical: a hunk of a text of four
// characters or more, in the layout its length chooses, zeros after it to the end of its last
// word (a text written past its end shows here).
std::string laid_out_text(Cell owned) {
  const OwnedCell cell = OwnedCell::adopt(owned);
  const std::string text = cell_string(cell);
  if (!is_hunk(cell)) return text.size() <= 3 ? text : text + " (not a hunk)";
  const std::uint8_t* hunk = hunk_address(cell);
  const std::int32_t size = hunk_size(hunk);
  bool canonical = text.size() >= 4 && (hunk[0] != 0) == (text.size() <= 255);
  for (std::int32_t i = size; i % 4 != 0; ++i) canonical = canonical && hunk[i] == 0;
  return canonical ? text : text + " (not canonical)";
}

// The text, or the raise's message, line and procedure.
template <class Call>
std::string outcome(bool short_paths, Call call) {
  varno_run::use_short_paths(short_paths);
  try {
    return "text \"" + laid_out_text(call()) + "\"";
  } catch (const varno_test::ThreadEnded&) {
    const ExceptionState& s = exception_state();
    return "raise " + cell_string(message_of(s.identity)) + " at " +
           std::to_string(s.current.line) + " in " + cell_string(s.current.name);
  }
}

// The report a call ends with (empty when it returns).
template <class Call>
std::string report(bool short_paths, Call call) {
  varno_run::use_short_paths(short_paths);
  return varno_test::run_captured([&] { (void)text_of(call()); }).output;
}

struct Mismatch {
  std::string what, general, short_paths;
};

// The general formatters' outcome, and the short paths' twice (the first call may read and
// remember the form, the second prints through it); a raise's report is compared too.
template <class Call>
bool same(Call call, const std::string& what, Mismatch& m) {
  const std::string general = outcome(false, call);
  for (int i = 0; i < 2; ++i) {
    const std::string short_paths = outcome(true, call);
    if (short_paths != general) {
      m = {what, general, short_paths};
      return false;
    }
  }
  // Reports are compared for one raise in eight (each comparison captures four of them).
  static int raises = 0;
  if (general.rfind("raise", 0) == 0 && raises++ % 8 == 0 &&
      report(false, call) != report(true, call)) {
    m = {what + " (its report)", report(false, call), report(true, call)};
    return false;
  }
  return true;
}

class ShortPaths : public FormsTest {
 protected:
  void TearDown() override {
    varno_run::use_short_paths(true);
    FormsTest::TearDown();
  }
};

TEST_F(ShortPaths, GiveTheGeneralFormattersTextFor9000RandomForms) {
  Picker p{std::mt19937_64(20261226)};
  int compared = 0;
  Mismatch m;
  {
    Quiet quiet;
    for (int i = 0; i < 9000 && m.what.empty(); ++i) {
      const bool real = p.below(3) != 0;
      const std::string form = real ? real_form(p) : integer_form(p);
      const Text form_cell(form);
      for (int k = 0; k < 4; ++k) {
        bool ok;
        if (real) {
          const double x = real_value(p);
          ok = same([&] { return varno_run::form_double(x, form_cell); },
                    std::to_string(x) + " through \"" + form + "\"", m);
        } else {
          const std::int64_t v = integer_value(p);
          ok = same([&] { return varno_run::form_cell(v, form_cell); },
                    std::to_string(v) + " through \"" + form + "\"", m);
        }
        if (!ok) break;
        ++compared;
      }
    }
  }
  EXPECT_EQ(m.general, m.short_paths) << m.what;
  EXPECT_EQ(compared, 36000);
}

// The scientific short path finds the decimal exponent without log10 away from the powers of ten:
// at every power, just beside it and at the edges of that shortcut, it gives the general text.
TEST_F(ShortPaths, ScientificFormsAtEveryPowerOfTen) {
  const Text form("MZ.Z5eMD#");
  Mismatch m;
  for (int k = -307; k <= 308 && m.what.empty(); ++k) {
    const double power = std::pow(10.0, k);
    for (double x :
         {power, std::nextafter(power, 0.0), std::nextafter(power, HUGE_VAL), power * (1 + 1e-11),
          power * (1 - 1e-11), power * (1 + 2e-11), power * (1 - 2e-11), power * 5})
      if (!same([&] { return varno_run::form_double(x, form); },
                std::to_string(x) + " (10^" + std::to_string(k) + ")", m))
        break;
  }
  EXPECT_EQ(m.general, m.short_paths) << m.what;
}

}  // namespace
