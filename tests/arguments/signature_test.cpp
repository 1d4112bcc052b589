// Declaring a command line: the signature and parameter records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/arguments/arguments.h"
#include "runtime/cells/link_blocks.h"
#include "tests/support/exception_fixture.h"
#include "tests/support/program_table.h"

using namespace varno;

namespace {

using varno::Parameter;
using varno::Signature;

TEST(Signature, StoresCopiesAndResetsTheCount) {
  Parameter params[2];
  Signature sig;
  sig.count = 7;  // an earlier declaration
  OwnedCell name = OwnedCell::adopt(new_cell("ZELTRA"));
  OwnedCell description = OwnedCell::adopt(new_cell("Given any two values determine the third."));
  varno::signature(sig, name, 3, params, 5, description);
  EXPECT_EQ(sig.count, 0);
  EXPECT_EQ(sig.option, 5);
  EXPECT_EQ(sig.parameters, params);
  EXPECT_EQ(cell_string(sig.name), "ZELTRA");
  EXPECT_EQ(cell_string(sig.description), "Given any two values determine the third.");
  // Copies: the record never shares the caller's hunks.
  EXPECT_NE(sig.name.get(), name.get());
  EXPECT_NE(sig.description.get(), description.get());
}

TEST(Signature, ParametersGetPositionsAndCopiedFields) {
  Parameter params[3];
  Signature sig;
  varno::signature(sig, constant_cell("ZELTRA"), 3, params, 0, 0);
  OwnedCell key = OwnedCell::adopt(new_cell("RESISTANCE"));
  OwnedCell fallback = OwnedCell::adopt(new_cell("1000"));
  OwnedCell alternate = OwnedCell::adopt(new_cell("OHMS"));
  varno::parameter(sig, key, 3, 50, fallback, constant_cell("Resistance  in ohms"), alternate, 0,
                   0);
  varno::parameter(sig, immediate_cell("C"), 0xFF, 819, immediate_cell("0"), 0, 0, 3, 99);
  varno::parameter(sig, immediate_cell("F"), 8, 70000, 0, 0, 0, 2, 0);
  EXPECT_EQ(sig.count, 3);
  EXPECT_EQ(params[0].position, 1);
  EXPECT_EQ(params[1].position, 2);
  EXPECT_EQ(params[2].position, 3);

  EXPECT_EQ(cell_string(params[0].key), "RESISTANCE");
  EXPECT_EQ(cell_string(params[0].default_value), "1000");
  EXPECT_EQ(cell_string(params[0].alternate), "OHMS");
  EXPECT_EQ(cell_string(params[0].description), "Resistance  in ohms");
  EXPECT_EQ(params[0].kind, 50u);
  EXPECT_EQ(params[0].type, 3);
  EXPECT_EQ(params[0].marked, 0);

  // Only the low 3 bits of the type and the low bit of the flag are kept; the kind is kept whole.
  EXPECT_EQ(params[1].type, 7);
  EXPECT_EQ(params[1].marked, 1);
  EXPECT_EQ(params[1].kind, 819u);
  EXPECT_EQ(params[2].type, 0);
  EXPECT_EQ(params[2].marked, 0);
  EXPECT_EQ(params[2].kind, 70000u);
  EXPECT_EQ(params[2].reserved, 0);

  // Changing the caller's cells afterwards does not change the records.
  key.reset(new_cell("CHANGED!"));
  fallback.reset(new_cell("CHANGED!"));
  EXPECT_EQ(cell_string(params[0].key), "RESISTANCE");
  EXPECT_EQ(cell_string(params[0].default_value), "1000");
}

// The declaration by name stores what the recorded one stores with the same codes, and nothing in
// the fields that it leaves out.
TEST(Signature, TheDeclarationByNameStoresTheSameRecord) {
  Parameter by_code[1];
  Parameter by_name[1];
  Signature coded;
  Signature named;
  varno::signature(coded, constant_cell("OHM"), 1, by_code, 0, 0);
  varno::signature(named, constant_cell("OHM"), 1, by_name, 0, 0);
  varno::parameter(coded, immediate_cell("V"), 3, 50, immediate_cell("0"),
                   constant_cell("Voltage in volts"), 0, 0, 0);
  varno::parameter(named, immediate_cell("V"), ParameterKind::value, immediate_cell("0"),
                   constant_cell("Voltage in volts"));
  EXPECT_EQ(by_name[0].kind, by_code[0].kind);
  EXPECT_EQ(by_name[0].type, by_code[0].type);
  EXPECT_EQ(by_name[0].marked, 0);
  EXPECT_EQ(by_name[0].alternate.get(), 0u);
  EXPECT_EQ(by_name[0].position, 1);
  EXPECT_EQ(cell_string(by_name[0].description), "Voltage in volts");
  EXPECT_EQ(static_cast<std::uint32_t>(ParameterKind::switch_keyword), k_kind_switch);
  EXPECT_EQ(static_cast<std::uint32_t>(ParameterKind::list), k_kind_list);
}

// The help text: the name and description, then a line per parameter with its keyword column
// aligned; a switch takes no VALUE, a parameter without a default or description says none.
TEST(Signature, TheHelpTextComesFromTheDeclarations) {
  Parameter params[3];
  Signature sig;
  varno::signature(sig, constant_cell("SORT"), 3, params, 0, constant_cell("Sorts the lines."));
  varno::parameter(sig, constant_cell("OUTPUT"), ParameterKind::value, constant_cell("out.txt"),
                   constant_cell("The file to write"));
  varno::parameter(sig, immediate_cell("R"), ParameterKind::switch_keyword, 0,
                   constant_cell("Reverse the order"));
  varno::parameter(sig, immediate_cell("K"), ParameterKind::list, 0, 0);
  EXPECT_EQ(help_text(sig),
            "SORT: Sorts the lines.\n"
            "  -OUTPUT VALUE  The file to write (default: out.txt)\n"
            "  -R             Reverse the order\n"
            "  -K VALUE\n");
  EXPECT_EQ(sig.count, 3);

  Signature bare;
  varno::signature(bare, constant_cell("NONE"), 0, nullptr, 0, 0);
  EXPECT_EQ(help_text(bare), "NONE\n");
}

TEST(Signature, RedeclaringReplacesTheOldFieldsAndReleasesThem) {
  Parameter params[1];
  Signature sig;
  varno::signature(sig, constant_cell("FIRST PROGRAM"), 1, params, 0, 0);
  varno::parameter(sig, constant_cell("LONGKEY"), 0, 50, constant_cell("DEFAULT"), 0, 0, 0, 0);
  std::uint64_t before = release_count();
  varno::signature(sig, constant_cell("SECOND PROGRAM"), 1, params, 0, 0);
  EXPECT_EQ(release_count() - before, 1u);  // the old name
  EXPECT_EQ(sig.count, 0);
  varno::parameter(sig, immediate_cell("K"), 0, 50, 0, 0, 0, 0, 0);
  EXPECT_EQ(release_count() - before, 3u);  // and the old key and default
  EXPECT_EQ(sig.count, 1);
  EXPECT_EQ(cell_string(params[0].key), "K");
  EXPECT_EQ(params[0].default_value.get(), 0u);
}

TEST(Signature, RecordsReleaseTheirCellsWhenTheFrameEnds) {
  std::uint64_t before = release_count();
  {
    Parameter params[1];
    Signature sig;
    varno::signature(sig, constant_cell("ZELTRA"), 1, params, 0,
                     constant_cell("Given any two values determine the third."));
    varno::parameter(sig, constant_cell("RESISTANCE"), 3, 50, constant_cell("1000.0"),
                     constant_cell("Resistance  in ohms"), constant_cell("ALTERNATE"), 0, 0);
  }
  // name, description; key, default, description, alternate
  EXPECT_EQ(release_count() - before, 6u);
}

TEST(Signature, RecordLayout) {
  EXPECT_EQ(sizeof(Parameter), 24u);
  Parameter p;
  p.type = 5;
  p.marked = 1;
  unsigned char bytes[sizeof(Parameter)];
  std::memcpy(bytes, &p, sizeof p);
  EXPECT_EQ(bytes[20], 0x0D);  // type in bits 0-2, marked in bit 3, the other bits zero
}

}  // namespace

namespace {

TEST(ModuleBody, DoesNothingAtStartUpAndDrainsAtFinalisation) {
  std::uint64_t before = release_count();
  std::uint32_t blocks = varno::free_block_count();
  varno::root_argument(0);
  varno::root_argument(1);
  varno::root_argument(0x80);
  // The library's heaps are never filled: the drains find nothing to give back.
  EXPECT_EQ(release_count(), before);
  EXPECT_EQ(varno::free_block_count(), blocks);
}

// The count and positions are 8 bits: 255 parameters fill them, and a 256th is refused before it
// touches the signature or the array (it would have wrapped the count to 0).
TEST(Signature, AParameterBeyondTheEightBitCountIsRefused) {
  static Parameter params[256];
  static Signature sig;
  varno::signature(sig, constant_cell("MANY"), 256, params, 0, 0);
  for (int i = 0; i < 255; ++i) varno::parameter(sig, immediate_cell("K"), 3, 50, 0, 0, 0, 0, 0);
  EXPECT_EQ(sig.count, 255);
  EXPECT_EQ(params[254].position, 255);
  varno_test::Raised r = varno_test::capture_raise(
      [] { varno::parameter(sig, constant_cell("LAST"), 3, 50, 0, 0, 0, 0, 0); });
  EXPECT_TRUE(r.raised);
  EXPECT_EQ(r.identity, program_message(6));
  EXPECT_EQ(r.procedure, "VARNO$PARAMETER");
  EXPECT_EQ(r.report,
            "\r\nERROR:  Too many arguments,\r\n(Varno$Parameter)  Terminating after a fatal "
            "exception occured.\r\n");
  EXPECT_EQ(sig.count, 255);
  EXPECT_EQ(params[255].position, 0);
  EXPECT_EQ(params[255].key.get(), 0u);
  varno_test::reset_exceptions();
}

}  // namespace
