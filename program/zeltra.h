// The zeltra program: a calculator for first-order RC filters, F = 1 / (2 pi R C).
//
// ROOT declares the command line (R in ohms, C in microfarads, F in hertz; by keyword -R -C -F or
// by position), binds it, and either prints the help text (no arguments) or converts the values
// and calls ZELTRA. ZELTRA computes the one value that is missing (a value of 0 counts as not
// given) and prints all three through the form "d#.d5"; any other combination raises one of five
// messages, which ZELTRA's own handler prints with an empty line and the help text. ZELTRA is the
// program's only handler procedure.
#pragma once

#include <cstdint>

// ROOT: the root procedure that the process entry calls. The environment is not read.
void root(std::int32_t argc, char** argv, char** envp);
// ZELTRA: the RC calculation (values as doubles; 0 or NaN means not given). Holds no cells.
void zeltra(double r, double c, double f);
// HELP.ZELTRA: the four help lines.
void help_zeltra();
