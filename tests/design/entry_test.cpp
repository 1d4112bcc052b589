// The core's entry as the handler procedure it is: a runtime error raised while it runs comes
// back as the one-line error of a command line that cannot be run, the frames between are left,
// and the next run is as any other. This is also how the web page runs it: without the process
// entry.
#include "designer/core/entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "designer/core/entry_testing.h"
#include "runtime/cells/cell.h"
#include "runtime/exceptions/messages.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/process/process.h"

using namespace varno;

namespace {

// A procedure of the runtime that fails as a reader does: an ordinary message with a subject.
void failing_reader() {
  static const Procedure k_proc{"DESIGN.TEST.READER", 1};
  Frame frame(k_proc);
  OwnedCell subject = OwnedCell::adopt(new_cell("4k7"));
  raise_exception(binder_message(BinderRow::missing_lead_digit_in_real), subject, 21);
}

TEST(Entry, ARuntimeErrorBecomesTheOneLineErrorAndTheNextRunIsAnyOther) {
  varno::start_runtime();
  design::set_entry_step_for_testing(failing_reader);
  const design::Outcome failed = design::run_command_line({"-R", "4k7", "-C", "100n"});
  design::set_entry_step_for_testing(nullptr);
  EXPECT_EQ(failed.status, design::k_status_usage);
  EXPECT_EQ(failed.error,
            "zeltra-design: the runtime refused the design: 4k7: ERROR:  Missing lead digit in a "
            "real constant.");
  const design::Outcome next = design::run_command_line({"-R", "4k7", "-C", "100n"});
  EXPECT_EQ(next.status, design::k_status_done) << next.error;
  EXPECT_EQ(next.result.r, 4700);
}

}  // namespace
