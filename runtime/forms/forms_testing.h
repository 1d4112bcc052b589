// Test seam of the forms (runtime/forms/forms.h).
#pragma once

namespace varno_run {

// The short paths of the common forms (remembered plain integer forms and zero-filled widths, the
// common fixed and scientific real forms), on by default. Off, every call goes through the general
// formatters, so that tests can compare both ways. Not for use while other threads format.
void use_short_paths(bool on);

}  // namespace varno_run
