// Faults that the sanitizer runs and the fuzz targets found, one case each, so that they stay
// fixed. Several only fail under `make sanitize`, where the undefined behaviour stops the test.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runtime/cells/cell.h"
#include "runtime/forms/forms.h"

using namespace varno;

namespace {

std::string double_text(double x, const char* form) {
  OwnedCell text = OwnedCell::adopt(varno_run::form_double(x, constant_cell(form)));
  return cell_string(text);
}

// The real formatter appended an empty fraction piece with memcpy from a null pointer
// (FormText::append of an empty view): undefined behaviour, reported by UBSan.
TEST(Regressions, EmptyFractionPiecesAppendNothing) {
  EXPECT_EQ(double_text(std::nextafter(9e-05, 1.0), ""), "0.00009");
  EXPECT_EQ(double_text(0.0, "MZ.Z#eMD#"), " 0.0e0");
  EXPECT_EQ(double_text(159.15494309189535, "d#.d5"), "159.15494");
}

}  // namespace
