// The command line's front ends render a design as the text that zeltra-design prints by default,
// as the terminal plot of --plot -, and as the help and version texts. Each only formats
// the core's Result (designer/core/design.h); the JSON, the CSV and the SVG are the core's own
// (json.h, csv.h, svg.h), since the web page gives them too.
//
// Text is UTF-8 (Ω, µ, τ, ω, °, ±) or ASCII (ohm, u, tau, omega, deg, +/-). Every line ends in a
// line feed. The functions need the runtime started (their numbers go through its forms).
#pragma once

#include <string>
#include <string_view>

#include "designer/core/entry.h"

namespace design_cli {

// The summary of the design, the parts, the tolerance and the response tables.
std::string render_text(const design::Result& r, const design::Command& c, bool utf8);
// The magnitude against frequency on 72 columns: the exact curve '*', the standard parts' 'o'.
std::string render_terminal_plot(const design::Result& r, bool utf8);

std::string_view help_text();
std::string version_text();

// Whether the locale asks for UTF-8: the first of LC_ALL, LC_CTYPE and LANG that is set and not
// empty names a UTF-8 character set ("C.UTF-8", "en_US.utf8"). The same rule on every system.
bool locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang);

}  // namespace design_cli
