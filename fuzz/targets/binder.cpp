// VARNO$ARGUMENT.POSITIONAL: argument vectors against zeltra's signature and against one with a
// switch, lists, unquoted kinds and keys that abbreviate each other.
//
// Input: one byte choosing the signature, then the arguments separated by 0 bytes (at most 40).
// Checks: the binder returns 1 or raises; with zeltra's signature every bound value is one of the
// arguments (an empty one as two double quotes) or the default "0".
#include <set>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "runtime/arguments/arguments.h"

using namespace varno;

namespace {

struct Declared {
  const char* key;
  std::uint32_t kind;
  const char* fallback;
};

// ROOT's own declaration: R, C and F, plain values with the default "0".
const Declared k_zeltra[] = {{"R", 50, "0"}, {"C", 50, "0"}, {"F", 50, "0"}};
// A switch first, two lists, the unquoted kinds (one with a quoted default), and keys that
// abbreviate each other.
const Declared k_mixed[] = {
    {"S", varno::k_kind_switch, ""},
    {"LIST", varno::k_kind_list, ""},
    {"RATE", 50, "1"},
    {"RANGE", varno::k_kind_unquoted, "'r''s'"},
    {"Q", varno::k_kind_unquoted_alt, ""},
    {"D", varno::k_kind_unquoted_default, "\"^065^#42_43#\""},
    {"L2", varno::k_kind_list_alt, "x"},
    {"RAT", varno::k_kind_switch, ""},
};
// Two parameters with the same key.
const Declared k_duplicate[] = {{"KEY", 50, ""}, {"KEY", 50, ""}, {"K", 273, ""}};

struct Table {
  const Declared* declared;
  std::size_t count;
};
const Table k_tables[] = {{k_zeltra, 3}, {k_mixed, 8}, {k_duplicate, 3}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t choice = in.byte();
  const Table& table = k_tables[choice < 128 ? 0 : choice < 224 ? 1 : 2];
  std::vector<std::string> arguments;
  while (!in.done() && arguments.size() < 40) arguments.emplace_back(in.until_zero());
  std::vector<const char*> argv{"fuzz"};
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  std::uint8_t status = 0;
  std::vector<std::string> values;
  fuzz::Result r = fuzz::call([&] {
    varno::Signature signature;
    std::vector<varno::Parameter> parameters(table.count);
    std::vector<OwnedCell> bound(table.count);
    varno::signature(signature, constant_cell("FUZZ"), static_cast<std::int32_t>(table.count),
                     parameters.data(), 0, constant_cell("A fuzzed command line."));
    for (std::size_t i = 0; i < table.count; ++i) {
      OwnedCell key = fuzz::text_cell(table.declared[i].key);
      OwnedCell fallback = fuzz::text_cell(table.declared[i].fallback);
      varno::parameter(signature, key, static_cast<std::int32_t>(varno::ParameterType::number),
                       table.declared[i].kind, fallback, 0, 0, 0, 0);
    }
    status = varno::argument_positional(static_cast<std::int32_t>(argv.size() - 1), argv.data(),
                                        signature, static_cast<std::int32_t>(bound.size()),
                                        bound.data());
    for (const OwnedCell& v : bound) values.push_back(cell_string(v));
  });
  if (r.ended) return 0;
  if (status != 1) fuzz::fail("the binder returned " + std::to_string(status));
  if (&table == &k_tables[0]) {
    std::set<std::string> allowed(arguments.begin(), arguments.end());
    allowed.insert("0");
    allowed.insert("\"\"");
    for (const std::string& v : values)
      if (allowed.count(v) == 0) fuzz::fail("zeltra's signature bound " + fuzz::shown(v));
  }
  return 0;
}
