/*
 * Gives each message text a 32-bit identity and turns an identity back into the cell of its text.
 * An identity under 65536 is a standard code, which indexes the standard table; a larger one is
 * the address of a slot that holds a cell, either a row of the binder's or the runtime table or a
 * slot made by new_message. The first use of a table builds all three together, and the slots then
 * stay in place, so an identity can be kept and compared as a plain number. message_of makes the
 * way back, with cell 0 standing for an empty message.
 */
#include "runtime/exceptions/messages.h"

#include <string_view>

#include "platform/pages.h"

namespace varno {

namespace {

constexpr std::string_view k_binder_texts[] = {
    "ERROR:  Expected a final argument.",                                            // 0
    "ERROR:  Too many arguments,",                                                   // 1
    "ERROR:  Argument set twice.",                                                   // 2
    "ERROR:  Duplicate keys in list.",                                               // 3
    "ERROR:  Ambiguous keyword.",                                                    // 4
    "ERROR:  Radiax must be 2 or 8.",                                                // 5
    "FAULT:  Can't find a character past the string.",                               // 6
    "ERROR:  Quote under 2 characters long.",                                        // 7
    "ERROR:  No text after escape (\?\?\?).",                                        // 8
    "ERROR:  Expected 3 decimal digits.",                                            // 9
    "ERROR:  Decimal character code is over 255.",                                   // 10
    "ERROR:  A leading undercore is not allowed in a hexadecimal quote sequence.",   // 11
    "ERROR:  Expected pairs of hexadecimal digits.",                                 // 12
    "ERROR:  No closing pound sign in a hexadecimal sequence.",                      // 13
    "ERROR:  Expected a hexadecimal digit in a quote sequence.",                     // 14
    "ERROR:  A trailing undercore is not allowed in a hexadecimal quote sequence.",  // 15
    "ERROR:  Invalid control character.",                                            // 16
    "ERROR:  Missing closing delimiter.",                                            // 17
    "ERROR:  Missing integer decimal constant.",                                     // 18
    "ERROR:  Trailing underscore on an integer constant.",                           // 19
    "ERROR:  An integer decimal constant is too big.",                               // 20
    "ERROR:  A negative integer constant is too big.",                               // 21
    "FAULT:  Invalid unary prefix.",                                                 // 22
    "ERROR:  Junk after a constant integer.",                                        // 23
    "ERROR:  A binary constant is too big.",                                         // 24
    "ERROR:  No digits in an integer constant.",                                     // 25
    "ERROR:  Junk after an integer constant.",                                       // 26
    "ERROR:  An octal constant is too big.",                                         // 27
    "ERROR:  A Hexadecimal constant is too big.",                                    // 28
    "ERROR:  Missing lead digit in a real constant.",                                // 29
    "FAULT:  Missing hexadecimal number.",                                           // 30
    "ERROR:  Signed integer overflow.",                                              // 31
    "ERROR:  Trailing underscore on a constant.",                                    // 32
    "FAULT:  Missing decimal number.",                                               // 33
};

// Here the row is itself the standard code that a raise uses. write_standard_error, for example,
// answers 23 for a failed write, and row 23 is "Output: Could not write to a stream.". Had a row
// been added above it, 23 would read as the neighbouring text about a failed read, and nothing at
// compile time would notice, because only the number of rows is checked.
constexpr std::string_view k_standard_texts[] = {
    "ERROR:  Generic error.",                                           // 0
    "ERROR:  Exception during a seek operation.",                       // 1
    "ERROR:  Reserved message -1.",                                     // 2
    "ERROR:  Trigonometric argument out of bounds.",                    // 3
    "ERROR:  System error on a file size.",                             // 4
    "ERROR:  Converting a string longer than 1 to integer.",            // 5
    "ERROR:  Past End Of File on a string read.",                       // 6
    "ERROR:  Input string exceeds 2^24 characters.",                    // 7
    "ERROR:  Reserved message 0.",                                      // 8
    "ERROR:  Too many default input streams.",                          // 9
    "ERROR:  Too many default output streams.",                         // 10
    "ERROR:  Log2 of zero.",                                            // 11
    "ERROR:  Function index under 0.",                                  // 12
    "ERROR:  Function index <= 0.",                                     // 13
    "ERROR:  Tail of a null string.",                                   // 14
    "ERROR:  Middle of a null string.",                                 // 15
    "ERROR:  Open: The file does not exist.",                           // 16
    "ERROR:  Open: Can not open a directory.",                          // 17
    "ERROR:  Open: No access to a path directory.",                     // 18
    "ERROR:  Open: Not permitted to access a stream.",                  // 19
    "ERROR:  Open: The stream is in use by another.",                   // 20
    "ERROR:  Open: Too many files are open.",                           // 21
    "ERROR:  Input: Could not read from a stream.",                     // 22
    "ERROR:  Output: Could not write to a stream.",                     // 23
    "ERROR:  Output: The file system is full.",                         // 24
    "ERROR:  Output: The output buffer overflowed.",                    // 25
    "ERROR:  Output: The upper byte is non-zero.",                      // 26
    "ERROR:  Reserved message 1.",                                      // 27
    "ERROR:  Reserved message 2.",                                      // 28
    "ERROR:  Reserved message 3.",                                      // 29
    "ERROR:  Reserved message 4.",                                      // 30
    "ERROR:  Reserved message 5.",                                      // 31
    "ERROR:  Reserved message 6.",                                      // 32
    "FAULT:  A user defined invarient failed.",                         // 33
    "FAULT:  Attempted to propagate an exception from a safe method.",  // 34
    "FAULT:  Attempted to reenter a handler without a retry.",          // 35
    "FAULT:  Memory heap overflow.",                                    // 36
    "FAULT:  Memory stack overflow.",                                   // 37
    "FAULT:  Method stack frame overflow.",                             // 38
    "FAULT:  String allocation overflow.",                              // 39
    "FAULT:  Tried to address location 0.",                             // 40
    "FAULT:  Tried to address below 2^16.",                             // 41
    "FAULT:  Tried to address protected memory.",                       // 42
    "FAULT:  Tried to address unmapped memory.",                        // 43
    "FAULT:  Integer divide by zero.",                                  // 44
    "FAULT:  Floating point divide by zero.",                           // 45
    "FAULT:  Floating point underflow.",                                // 46
    "FAULT:  Floating point overflow.",                                 // 47
    "FAULT:  Floating point inexact result.",                           // 48
    "FAULT:  Floating point invalid operand.",                          // 49
    "FAULT:  An array index is out of bounds.",                         // 50
    "FAULT:  Integer overflow.",                                        // 51
    // "invarient" (33, 52) and "occured" (54) are the messages' own spellings, kept as reports print
    // them.
    "FAULT:  An object invarient was violated.",                        // 52
    "FAULT:  An unknown machine check occurred.",                       // 53
    "FAULT:  An exception occured in a fault handler.",                 // 54
};

// Several texts here also stand in the binder's table: "Missing closing delimiter." is row 104
// here and row 17 there. They remain different messages, since an identity is the address of a
// slot and not the text, so rows must not be merged because they read alike. Row 95 has its
// question marks escaped for the same trigraph as the binder's row 8.
constexpr std::string_view k_runtime_texts[] = {
    "FAULT:  Cannot clear an unopened circular buffer.",                                   // 0
    "FAULT:  Cannot deserialize a string.",                                                // 1
    "FAULT:  Suffix can not be empty.",                                                    // 2
    "FAULT:  Called a sequence too many times.",                                           // 3
    "FAULT:  Index is above the heap.",                                                    // 4
    "ERROR:  Repeat value is 0.",                                                          // 5
    "ERROR:  Truncate before first digit.",                                                // 6
    "ERROR:  Can't mix lead character types.",                                             // 7
    "ERROR:  No signs in a form.",                                                         // 8
    "ERROR:  No dollar signs in a form.",                                                  // 9
    "FAULT:  Place is 0.",                                                                 // 10
    "ERROR:  Literal missing at end of the form.",                                         // 11
    "FAULT:  The circular buffer is already open.",                                        // 12
    "ERROR:  Underscore is not permitted before the first digit in an integer constant.",  // 13
    "ERROR:  Missing integer constant.",                                                   // 14
    "ERROR:  Trailing underscore on an integer constant,",                                 // 15
    "ERROR:  A signed integer constant is too big.",                                       // 16
    "ERROR:  Junk after an integer constant.",                                             // 17
    "ERROR:  Only 1 # allowed in form.",                                                   // 18
    "ERROR:  # in form must follow C, L or U.",                                            // 19
    "ERROR:  Trailing underscore on an integer constant.",                                 // 20
    "ERROR:  A binary constant is too big.",                                               // 21
    "ERROR:  No digits in an integer constant.",                                           // 22
    "ERROR:  Misplaced $ or *.",                                                           // 23
    "ERROR:  Misplaced M.",                                                                // 24
    "ERROR:  Misplaced S.",                                                                // 25
    "ERROR:  Misplaced N in a form.",                                                      // 26
    "ERROR:  Misplaced Z in a form.",                                                      // 27
    "ERROR:  Misplaced D in a form.",                                                      // 28
    "ERROR:  More than 1 'T' in a form.",                                                  // 29
    "ERROR:  T can not be used after #.",                                                  // 30
    "ERROR:  Multiple decimal points in a form.",                                          // 31
    "ERROR:  Over 1 'M' in a scientific form.",                                            // 32
    "ERROR:  Over 1 'S' in a scientific form.",                                            // 33
    "ERROR:  'N' not allowed in scientific forms.",                                        // 34
    "ERROR:  Leading 'Z' not allowed in scientific forms.",                                // 35
    "NYI: denormal",                                                                       // 36
    "NYI: many fractional digits",                                                         // 37
    "ERROR:  Variable fractional digits not allowed.",                                     // 38
    "ERROR:  Invalid floating point format.",                                              // 39
    "NYI:  denormal sign check???",                                                        // 40
    "ERROR:  Extra delimiter after the text.",                                             // 41
    "ERROR:  Expected a \"1.\" mantissa in a real hexadecimal form.",                      // 42
    "ERROR: 'P' or 'p' expected after the fractional part.",                               // 43
    "ERROR:  Junk at the end of a format string.",                                         // 44
    "ERROR: Expected an \"H\" or \"h\" in a real hexadecimal form.",                       // 45
    "ERROR:  A Hexadecimal constant is too big.",                                          // 46
    "ERROR:  An octal constant is too big.",                                               // 47
    "ERROR:  Search pattern must be non-null.",                                            // 48
    "FAULT:  The iterator is not active.",                                                 // 49
    "FAULT:  A list delimiter can not be a quote.",                                        // 50
    "FAULT:  the start is past the end.",                                                  // 51
    "FAULT:  Cannot put elements in an unopened circular buffer.",                         // 52
    "FAULT:  Can't find a character past the string.",                                     // 53
    "FAULT:  Padded width cannot be negative..",                                           // 54
    "ERROR:  Missing integer decimal constant.",                                           // 55
    "ERROR:  An integer decimal constant is too big.",                                     // 56
    "ERROR:  A negative integer constant is too big.",                                     // 57
    "FAULT:  Invalid unary prefix.",                                                       // 58
    "ERROR:  Junk after a constant integer.",                                              // 59
    "ERROR:  Missing closing quote.",                                                      // 60
    "ERROR:  Missing lead digit in an integer constant.",                                  // 61
    "ERROR:  A decimal integer constant is too big.",                                      // 62
    "FAULT:  Heap underflow.",                                                             // 63
    "FAULT:  Tried to remove more elements than present in a heap.",                       // 64
    "FAULT:  Can't allocate a big string.",                                                // 65
    "FAULT:  Huge hunk not aligned on a Cell.",                                            // 66
    "ERROR:  Expected a tab stop over one.",                                               // 67
    "ERROR:  Tab fill character expected.",                                                // 68
    "ERROR:  Mismatched right parenthesis.",                                               // 69
    "FAULT:  No character set was given.",                                                 // 70
    "ERROR:  Empty item after a delimiter.",                                               // 71
    "ERROR:  Mixed radix in a form.",                                                      // 72
    "ERROR:  Decimals can not be rounded.",                                                // 73
    "ERROR:  Hex numbers can not be rounded.",                                             // 74
    "ERROR:  Mixed radix.",                                                                // 75
    "ERROR:  Octals can not be rounded.",                                                  // 76
    "ERROR:  Binarie numbers can not be rounded.",                                         // 77
    "ERROR:  T left of radix digit.",                                                      // 78
    "ERROR:  T truncate right of Z rounding.",                                             // 79
    "ERROR:  N mixed with Z rounding.",                                                    // 80
    "ERROR:  Z round is to the right of T truncation.",                                    // 81
    "FAULT:  No more memory is available.",                                                // 82
    "ERROR:  Top of an empty Heap.",                                                       // 83
    "FAULT:  Append result => 2^24 characters.",                                           // 84
    "NYI:  Appending to a null string.",                                                   // 85
    "ERROR:  Append result => 2^24 characters.",                                           // 86
    "NYI:  Right append is null.",                                                         // 87
    "ERROR:  Bottom of an empty Heap.",                                                    // 88
    "COPY.HUNK:  Size is under 0.",                                                        // 89
    "COPY.HUNK:  Size exceeds Block.Max.",                                                 // 90
    "FAULT:  Prefix can not be empty.",                                                    // 91
    "FAULT:  d+# in form.",                                                                // 92
    "FAULT:  Radix must be 2 through 36.",                                                 // 93
    "ERROR:  Quote under 2 characters long.",                                              // 94
    "ERROR:  No text after escape (\?\?\?).",                                              // 95
    "ERROR:  Expected 3 decimal digits.",                                                  // 96
    "ERROR:  Decimal character code is over 255.",                                         // 97
    "ERROR:  A leading undercore is not allowed in a hexadecimal quote sequence.",         // 98
    "ERROR:  Expected pairs of hexadecimal digits.",                                       // 99
    "ERROR:  No closing pound sign in a hexadecimal sequence.",                            // 100
    "ERROR:  Expected a hexadecimal digit in a quote sequence.",                           // 101
    "ERROR:  A trailing undercore is not allowed in a hexadecimal quote sequence.",        // 102
    "ERROR:  Invalid control character.",                                                  // 103
    "ERROR:  Missing closing delimiter.",                                                  // 104
    "FAULT:  Invalid quote character for a program argument.",                             // 105
    "ERROR:  Missing end quote.",                                                          // 106
    "FAULT:  The start is past the end.",                                                  // 107
    "ERROR:  Close_Tube is not defined.",                                                  // 108
};

// The arrays take their length from their initialisers, so a row added or dropped without changing
// the header's constant stops the build here. That matters because the constants, not the arrays,
// size the slot blocks and bound the loops in Tables. The checks see the count only: two rows
// swapped by mistake still pass.
static_assert(std::size(k_binder_texts) == k_binder_rows);
// standard_message compares a code with k_standard_rows alone, so this equality is also what keeps
// its lookup inside the table. With rows 0 to 54 the constant has to be 55.
static_assert(std::size(k_standard_texts) == k_standard_rows);
static_assert(std::size(k_runtime_texts) == k_runtime_rows);

// The slots of the binder's and runtime tables and the cells of the standard table, laid out once
// in static low memory so that a slot's address is a 32-bit identity.
struct Tables {
  // First of k_binder_rows slots in a row. The address of each slot is handed out as an identity,
  // so the block must neither move nor be laid out a second time once binder_message has been
  // called.
  Cell* binder;
  Cell* runtime;
  // Held as a plain member and not in low memory, because no address in it is ever given out: the
  // identity of a standard message is its code, and the code is the index.
  Cell standard[k_standard_rows];

  // Runs once, from tables(). Every slot is filled before tables() returns for the first time, so
  // no identity of a table row can be obtained while its slot is still without a cell.
  Tables() {
    // One block for the whole table puts the slot of row r at r * sizeof(Cell) past the first,
    // which is what the indexing in binder_message relies on. The memory comes from low_static
    // because an ordinary allocation could lie above 4 GiB, where slot_identity would cut the
    // address.
    binder = static_cast<Cell*>(platform::low_static(sizeof(Cell) * k_binder_rows));
    runtime = static_cast<Cell*>(platform::low_static(sizeof(Cell) * k_runtime_rows));
    for (int i = 0; i < k_binder_rows; ++i) binder[i] = constant_cell(k_binder_texts[i]);
    for (int i = 0; i < k_runtime_rows; ++i) runtime[i] = constant_cell(k_runtime_texts[i]);
    for (int i = 0; i < k_standard_rows; ++i) standard[i] = constant_cell(k_standard_texts[i]);
  }
};

// Built on the first call and not at program start, so that a static initialiser elsewhere can ask
// for a message without depending on the order of initialisation. The language makes that first
// construction safe between threads: others that arrive meanwhile wait for it, and afterwards the
// tables are only read.
const Tables& tables() {
  static const Tables t;
  return t;
}

// Keeps the low 32 bits of the address. The way back in message_of works only if the slot lies
// below 4 GiB (nothing is cut off), at 65536 or above (or it would be taken for a standard code)
// and on a multiple of four (message_of clears the two lowest bits). A slot from any other source
// than low_static has to meet the same three conditions.
std::uint32_t slot_identity(const Cell* slot) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(slot));
}

}  // namespace

// The row is not checked: the caller must keep it within 0 to k_binder_rows - 1, which is 0 to 33.
// The same row gives the same identity for as long as the process runs, but the number is an
// address and may differ in another run, so it is not one to store or to write into a test.
std::uint32_t binder_message(int row) {
  return slot_identity(&tables().binder[row]);
}
// Same rule as for the binder's rows, with 0 to 108 as the range. Row 17 here and row 17 of the
// binder's table are unrelated messages with different identities, so a row number means nothing
// without its table.
std::uint32_t runtime_message(int row) {
  return slot_identity(&tables().runtime[row]);
}

// Makes a message outside the tables. Each call takes a slot of its own and nothing here gives it
// back, so two calls with the same text yield two identities that do not compare equal. A message
// is therefore made once and its identity kept, not made anew at each raise.
std::uint32_t new_message(std::string_view text) {
  Cell* slot = static_cast<Cell*>(platform::low_static(sizeof(Cell)));
  *slot = constant_cell(text);
  // The slot already holds its cell at this point, so message_of can be given the identity as soon
  // as the caller has it.
  return slot_identity(slot);
}

// Accepts both sorts of identity and tells them apart by size alone. A value of 65536 or more is
// followed as an address, so it must come from binder_message, runtime_message or new_message, or
// be k_empty_message; an arbitrary large number would be read as a pointer.
Cell message_of(std::uint32_t identity) {
  // This test has to come before the low bits are cleared, since all bits of a standard code
  // count: 23 would become 20 and turn a failed write into "The stream is in use by another.".
  // Codes between the end of the table and 65535 also go this way and come out as the empty
  // message instead of being followed as addresses.
  if (identity < 65536) return standard_message(identity);
  // The two lowest bits are not part of the address, so an identity reaches the same slot whatever
  // they hold: 0x00450013 and 0x00450010 both lead to 0x00450010.
  std::uint32_t slot = identity & ~3u;
  // Answered before the load below, so k_empty_message needs no slot behind it. The comparison
  // takes the masked value, which makes the low two bits irrelevant here as well. Cell 0 is what
  // last_handler tests for when it leaves out the message line.
  if (slot == k_empty_message) return 0;
  // Widening through uintptr_t fills the upper half of a 64-bit address with zeros, which restores
  // the slot's address because slots lie in low memory. The tables need no building here: an
  // identity of a row exists only after tables() has run.
  return *reinterpret_cast<const Cell*>(static_cast<std::uintptr_t>(slot));
}

// Unlike the row functions, this one takes any value. The code is unsigned, so one comparison
// covers both ends: 54 gives the last row, 55 gives cell 0, and a -1 converted on the way in
// becomes 4294967295 and gives cell 0 too.
Cell standard_message(std::uint32_t code) {
  // Codes past the table have no row; they read as the empty message.
  return code < static_cast<std::uint32_t>(k_standard_rows) ? tables().standard[code] : 0;
}

}  // namespace varno

namespace varno_run {
using namespace varno;  // NOLINT(google-build-using-namespace)
// The recorded count of the first table, which the binder's rows shared with five rows of a
// program's own; it keeps its recorded value although the runtime now holds only the binder's.
std::uint32_t except_() {
  // 34 binder rows and the five others make 39. The number is a literal on purpose and does not
  // follow k_binder_rows, so it must not serve as a bound for binder_message: rows 34 to 38 have
  // no slot in the table.
  return 39;
}
// Follows the table: the count is 55 and the highest standard code with a text is one less. A row
// added together with its constant shows up here without a further change.
std::uint32_t notice() {
  return k_standard_rows;
}
// Also tied to its constant, now 109, so valid arguments of runtime_message run up to one below
// this result.
std::uint32_t except__() {
  return k_runtime_rows;
}
}  // namespace varno_run
