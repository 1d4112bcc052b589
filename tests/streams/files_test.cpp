// Opening in the four ways, flushing, seeking, closing, file names and file sizes, on real files
// in a temporary folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/pages_testing.h"
#include "stream_fixture.h"

using namespace varno;

using namespace stream_test;

namespace {

using OpenWay = std::uint32_t (*)(Cell, Stream*);

// The name is only for the trace message, so that a failed expectation inside a loop says which
// way of opening it was.
struct Way {
  const char* name;
  OpenWay open;
};
// The order matters: it is the column order of FailureCase::codes and the order of the answers in
// PermissionsRefuseOpens. An entry moved or inserted here shifts both tables.
const Way k_ways[] = {{"open_input", open_input},
                      {"create_output", create_output},
                      {"open_update", open_update},
                      {"open_append", open_append}};

class Files : public StreamTest {
 protected:
  // The byte starts as 0xEE so that a read which answers 0 without storing anything shows up as a
  // wrong value. The end of the file also comes back through here with answer 0, as byte 11 and
  // then 12.
  std::uint8_t next_byte(Stream s) {
    std::uint8_t byte = 0xEE;
    EXPECT_EQ(read_character(&byte, s), 0u);
    return byte;
  }
};

TEST_F(Files, EachWayOpensInItsState) {
  std::string path = dir.file("f");
  write_file(path, "old");
  Stream in = open(open_input, path);
  EXPECT_EQ(stream_record(in)->state, k_state_empty);
  EXPECT_EQ(next_byte(in), 'o');
  close(in);
  // A successful close sets the caller's variable to 0; FailedCloseKeepsTheRecordForASecondClose
  // shows the other outcome.
  EXPECT_EQ(in, 0u);

  Stream app = open(open_append, path);
  EXPECT_EQ(stream_record(app)->state, k_state_buffered);
  // Nothing is pending right after the open: the old content stays in the file and is not loaded
  // into the buffer, so the close writes just "+new" behind it.
  EXPECT_EQ(stream_record(app)->count, 0);
  write_cell(text("+new"), app);
  close(app);
  EXPECT_EQ(read_file(path), "old+new");

  Stream up = open(open_update, path);
  EXPECT_EQ(stream_record(up)->state, k_state_direct);
  EXPECT_EQ(next_byte(up), 'o');
  close(up);
  EXPECT_EQ(read_file(path), "old+new");  // not truncated

  Stream out = open(create_output, path);
  EXPECT_EQ(stream_record(out)->state, k_state_buffered);
  // The file is already empty here, before a write or the close, so the truncation belongs to the
  // open itself.
  EXPECT_EQ(read_file(path), "");  // truncated
  close(out);

  // The ways that may create a file create a missing one.
  for (auto way : {create_output, open_update, open_append}) {
    // All rounds use one name, so the file left by the round before is unlinked first; otherwise
    // the later ways would open an existing file.
    std::string fresh = dir.file("fresh");
    ::unlink(fresh.c_str());
    Stream s = open(way, fresh);
    write_cell(immediate_cell("z"), s);
    close(s);
    EXPECT_EQ(read_file(fresh), "z");
  }
}

struct FailureCase {
  const char* situation;
  // A std::string and not a char pointer, because one case carries a NUL inside the name.
  std::string name;        // relative to the temporary folder
  // Indexed like k_ways; 0 means that the open succeeds.
  std::uint32_t codes[4];  // input, create, update, append
};

// A new output is made only where no file has the name: an existing file (even one that cannot be
// read) and a link, wherever it points, are refused with 19 and left as they were.
TEST_F(Files, ANewOutputIsMadeOnlyWhereNothingHasTheName) {
  const std::string fresh = dir.file("fresh");
  Stream s = open(create_new_output, fresh);
  EXPECT_EQ(stream_record(s)->state, k_state_buffered);
  write_cell(text("new"), s);
  close(s);
  EXPECT_EQ(read_file(fresh), "new");

  ASSERT_EQ(::symlink(fresh.c_str(), dir.file("link").c_str()), 0);
  // The target of this link does not exist. An open that followed the link would create "nowhere",
  // which the access check at the end rules out.
  ASSERT_EQ(::symlink(dir.file("nowhere").c_str(), dir.file("dangling").c_str()), 0);
  for (const char* name : {"fresh", "link", "dangling"}) {
    SCOPED_TRACE(name);
    Stream t = 0;
    EXPECT_EQ(create_new_output(text(dir.file(name)), &t), 19u);
    // Even a refused open hands out a record, with the code as its state, so each round has to
    // close it.
    EXPECT_EQ(stream_record(t)->state, 19);
    EXPECT_EQ(close_stream(&t), 0u);
  }
  EXPECT_EQ(read_file(fresh), "new");
  EXPECT_EQ(::access(dir.file("nowhere").c_str(), F_OK), -1);
}

TEST_F(Files, FailedOpensAnswerTheirCodeAndHandOutTheRecord) {
  write_file(dir.file("plain"), "p");
  ::mkdir(dir.file("folder").c_str(), 0700);
  // "missing" gives 16 to input only, since the other ways create it. The NUL case needs its
  // explicit length of 7 (five letters, the NUL and the x), or the literal would end at the NUL.
  // As "plain" exists, a name cut at the NUL would open with 0 instead of being refused.
  const std::vector<FailureCase> cases = {
      {"missing file", "missing", {16, 0, 0, 0}},
      {"missing directory", "no-such-folder/f", {18, 18, 18, 18}},
      {"a file used as a directory", "plain/f", {18, 18, 18, 18}},
      {"a directory", "folder", {19, 19, 19, 19}},
      {"a NUL inside the name", std::string("plain\0x", 7), {18, 19, 18, 18}},
  };
  for (const FailureCase& c : cases) {
    // Input has to come first: create_output makes the file "missing" in the next round, and after
    // that an input open would find it.
    for (int w = 0; w < 4; ++w) {
      SCOPED_TRACE(std::string(c.situation) + ", " + k_ways[w].name);
      Stream s = 0;
      std::uint32_t answer = k_ways[w].open(text(dir.path() + "/" + c.name), &s);
      EXPECT_EQ(answer, c.codes[w]);
      // An assertion and not an expectation, because the record of s is looked up next.
      ASSERT_NE(s, 0u);
      StreamRecord* r = stream_record(s);
      // On success the state depends on the way of opening, so only failures are compared here:
      // the code is the state, and there is neither a descriptor nor a buffer.
      if (answer != 0) {
        EXPECT_EQ(r->state, static_cast<std::int16_t>(answer));
        EXPECT_EQ(r->handle, -1);
        EXPECT_EQ(r->buffer, nullptr);
      }
      // Closing a record whose open failed succeeds and gives it up, as there is nothing to write
      // or to close.
      EXPECT_EQ(close_stream(&s), 0u);
      EXPECT_EQ(s, 0u);
    }
  }
}

TEST_F(Files, PermissionsRefuseOpens) {
  ::chmod(dir.path().c_str(), 0755);
  // The folder was made by mkdtemp with mode 0700. It is opened to 0755 first, since otherwise the
  // user "nobody" could not reach the files and their own modes would not be what is tested.
  write_file(dir.file("read-only"), "r");
  ::chmod(dir.file("read-only").c_str(), 0444);
  write_file(dir.file("write-only"), "w");
  ::chmod(dir.file("write-only").c_str(), 0222);
  std::vector<std::int64_t> answers = unprivileged([&] {
    // The body may run in a forked child, where a failed expectation would not reach this process.
    // So it only collects numbers, and the comparison is made outside.
    std::vector<std::int64_t> got;
    for (const char* name : {"read-only", "write-only"}) {
      for (const Way& way : k_ways) {
        Stream s = 0;
        got.push_back(way.open(text(dir.file(name)), &s));
        got.push_back(close_stream(&s));
      }
    }
    return got;
  });
  // Each way's answer, then the close of its record.
  const std::vector<std::int64_t> expected = {0,  0, 19, 0, 19, 0, 19, 0,   // read-only
                                              19, 0, 0,  0, 19, 0, 0,  0};  // write-only
  EXPECT_EQ(answers, expected);
}

TEST_F(Files, EmptyName) {
  Stream s = 0;
  // Cell 0 is the empty name. Input treats it like a missing file: it answers 16 and hands out a
  // record that must be closed.
  EXPECT_EQ(open_input(0, &s), 16u);
  EXPECT_EQ(stream_record(s)->state, 16);
  close(s);
  // The writing ways raise 16 instead of answering it, and t stays 0, so there is no record to
  // close.
  for (auto way : {create_output, create_new_output, open_update, open_append}) {
    Stream t = 0;
    auto raised = catch_raise([&] { way(0, &t); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->identity, 16u);
    EXPECT_EQ(raised->line, 0);
    EXPECT_EQ(raised->name, "");
    EXPECT_EQ(t, 0u);
  }
}

// A page source that refuses mappings of one size and serves the others.
platform::PageSource g_real_pages = nullptr;
std::size_t g_refused_size = 0;
// Only an exact match is refused, so mappings of other sizes made during the open still succeed.
// Forwarding needs g_real_pages, which the test fills from the result of set_page_source; no page
// may be asked for between the two.
void* refusing_pages(std::size_t bytes) {
  return bytes == g_refused_size ? nullptr : g_real_pages(bytes);
}

// POSIX open gives the lowest unused number, and closing it at once leaves it free. The same
// answer before and after an operation shows that no descriptor at or below it was left open.
int lowest_free_descriptor() {
  int fd = ::open("/dev/null", O_RDONLY);
  ::close(fd);
  return fd;
}

TEST_F(Files, NoMemoryForTheRecordOrTheBufferRaises16WithTheName) {
  std::string path = dir.file("f");
  write_file(path, "abc");
  OwnedCell name = text(path);
  // Let the hunk store take its region before pages are refused.
  free_file_name_text(name, file_name_text(name));
  int free_fd = lowest_free_descriptor();
  // 4096 bytes is the mapping of the record. 8192 is that of the buffer, whose 6400 bytes do not
  // fit in one page of 4096.
  for (std::size_t refused : {std::size_t{4096}, std::size_t{8192}}) {
    SCOPED_TRACE(refused);
    g_refused_size = refused;
    g_real_pages = platform::set_page_source(refusing_pages);
    // 7 is a mark that shows whether open_input wrote to s. Without a record s is left at 7;
    // without a buffer it ends as 0.
    Stream s = 7;
    auto raised = catch_raise([&] { open_input(name, &s); });
    // Restored before the checks, since a failed assertion leaves the test at once and would leave
    // the refusing source installed for later tests.
    platform::set_page_source(g_real_pages);
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->identity, 16u);
    EXPECT_EQ(raised->subject, path);
    EXPECT_EQ(s, refused == 8192 ? 0u : 7u);
    EXPECT_EQ(lowest_free_descriptor(), free_fd);  // the file was closed again
  }
}

TEST_F(Files, FileNameText) {
  EXPECT_EQ(file_name_text(0), nullptr);
  // The lengths are 2, 16 and 302 characters, so short and long names are both converted.
  for (const std::string& name :
       std::vector<std::string>{"ab", "dir/sub/file.txt", std::string(300, 'n') + "/x"}) {
    OwnedCell c = text(name);
    char* t = file_name_text(c);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(t), name);  // slashes kept, NUL-terminated
    // The text goes back together with the cell it was made from.
    free_file_name_text(c, t);
  }
}

TEST_F(Files, FlushWritesThePendingBytesAndCommits) {
  EXPECT_EQ(flush_stream(k_no_stream), 0u);
  EXPECT_EQ(flush_stream(k_console), 0u);
  std::string path = dir.file("out");
  Stream s = open(create_output, path);
  write_cell(immediate_cell("abc"), s);
  EXPECT_EQ(flush_stream(s), 0u);
  // write_cell only filled the buffer; the flush made the single system write, of all three bytes.
  EXPECT_EQ(script.write_log.size(), 1u);
  EXPECT_EQ(stream_record(s)->count, 0);
  EXPECT_EQ(read_file(path), "abc");
  EXPECT_EQ(flush_stream(s), 0u);  // nothing pending: no write
  EXPECT_EQ(script.write_log.size(), 1u);
  // A descriptor that cannot be committed (a pipe, a device) is not a failure.
  script.syncs = {fail(EINVAL)};
  // The planned EINVAL reaches the sync call, yet the answer is 0 and the record stays usable for
  // output. The EIO in FlushFailures gives 23 instead.
  EXPECT_EQ(flush_stream(s), 0u);
  EXPECT_EQ(stream_record(s)->state, k_state_buffered);
  close(s);
}

TEST_F(Files, FlushFailures) {
  struct Case {
    const char* what;
    Outcome write, sync;
    std::uint32_t code;
  };
  // Three bytes are pending in each case. A write that takes 2 of them is code 25, while an error
  // from the write or from the sync is 23.
  const Case cases[] = {{"write fails", fail(), pass(), 23},
                        {"short write", at_most(2), pass(), 25},
                        {"commit fails", pass(), fail(), 23}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s = open(create_output, dir.file("out"));
    write_cell(immediate_cell("abc"), s);
    // Planned only after the open and write_cell, so that the flush is the first to take these
    // outcomes.
    script.writes = {c.write};
    script.syncs = {c.sync};
    EXPECT_EQ(flush_stream(s), c.code);
    EXPECT_EQ(stream_record(s)->state, static_cast<std::int16_t>(c.code));
    // The pending bytes are dropped even when the flush fails. That is why the close below has
    // nothing to write and answers 0.
    EXPECT_EQ(stream_record(s)->count, 0);
    close(s);
    // Drops a sync outcome that the flush did not use, so that it cannot reach a later call.
    script.syncs.clear();
  }
}

TEST_F(Files, SeekOnTheConsoleOrStreamZeroRaises1) {
  for (Stream s : {k_no_stream, k_console}) {
    auto raised = catch_raise([&] { seek_stream(s, 0); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->identity, 1u);
    EXPECT_EQ(raised->line, 0);
    EXPECT_EQ(raised->name, "");
  }
}

TEST_F(Files, SeekDropsUnreadInput) {
  std::string path = dir.file("in");
  write_file(path, "0123456789");
  Stream s = open(open_input, path);
  EXPECT_EQ(next_byte(s), '0');
  // The first read took all ten bytes into the buffer, so '1' to '9' are still unread. They must
  // go, or the next read would give '1' instead of '7'.
  EXPECT_EQ(seek_stream(s, 7), 0u);
  EXPECT_EQ(stream_record(s)->state, 0);
  EXPECT_EQ(stream_record(s)->next, stream_record(s)->buffer);
  EXPECT_EQ(next_byte(s), '7');
  close(s);
}

TEST_F(Files, SeekAtEndOfFileRefillsAtOnce) {
  std::string path = dir.file("in");
  write_file(path, "abc");
  Stream s = open(open_input, path);
  for (int i = 0; i < 3; ++i) next_byte(s);
  EXPECT_EQ(next_byte(s), 11);
  // The read before met the end and left the end-of-file state. From there the seek reads ahead
  // itself: from position 1 of "abc" two bytes remain, hence state -2.
  EXPECT_EQ(seek_stream(s, 1), 0u);
  EXPECT_EQ(stream_record(s)->state, -2);  // refilled with "bc", nothing consumed
  EXPECT_EQ(next_byte(s), 'b');
  EXPECT_EQ(next_byte(s), 'c');
  EXPECT_EQ(next_byte(s), 11);
  EXPECT_EQ(next_byte(s), 12);
  // This seek starts from the second end state, after byte 12. It also refills at once, and at
  // position 3 of a 3-byte file it gets nothing.
  EXPECT_EQ(seek_stream(s, 3), 0u);  // nothing follows the new position
  EXPECT_EQ(stream_record(s)->state, k_state_eof);
  close(s);
}

TEST_F(Files, SeekFlushesOutput) {
  std::string path = dir.file("out");
  Stream s = open(create_output, path);
  write_cell(immediate_cell("abc"), s);
  // The pending "abc" has to be written before the position moves; in the other order it would
  // land at position 1.
  EXPECT_EQ(seek_stream(s, 1), 0u);
  EXPECT_EQ(stream_record(s)->state, 0);  // after the flush: no longer buffered
  EXPECT_EQ(read_file(path), "abc");
  EXPECT_EQ(write_character('X', s), 0u);  // written straight to the new position
  // No flush or close comes between, so the file shows that the byte did not wait in the buffer.
  EXPECT_EQ(read_file(path), "aXc");
  close(s);

  Stream u = open(open_update, path);
  EXPECT_EQ(seek_stream(u, 2), 0u);
  EXPECT_EQ(stream_record(u)->state, 0);
  EXPECT_EQ(next_byte(u), 'c');
  close(u);

  // A failed flush is the answer and the state; the position stays.
  Stream f = open(open_append, path);
  write_cell(immediate_cell("def"), f);
  script.writes = {fail()};
  EXPECT_EQ(seek_stream(f, 0), 23u);
  EXPECT_EQ(stream_record(f)->state, 23);
  close(f);
  // The bytes of the failed flush are gone: the close does not try "def" again.
  EXPECT_EQ(read_file(path), "aXc");
}

TEST_F(Files, SeekThatTheSystemRefusesRaises1) {
  Stream s = 0;
  // The failed open leaves a record with handle -1, which gives the system a descriptor it must
  // refuse to seek on.
  EXPECT_EQ(open_input(text(dir.file("missing")), &s), 16u);
  auto raised = catch_raise([&] { seek_stream(s, 0); });
  ASSERT_TRUE(raised.has_value());
  EXPECT_EQ(raised->identity, 1u);
  close(s);
}

TEST_F(Files, FailedCloseKeepsTheRecordForASecondClose) {
  struct Case {
    const char* what;
    Outcome write, close;
    std::uint32_t code;
  };
  // In the short case 1 of the 3 pending bytes is taken. A close that fails after a good write
  // gives the same 23 as a failed write.
  const Case cases[] = {{"pending write fails", fail(), pass(), 23},
                        {"short pending write", at_most(1), pass(), 25},
                        {"close fails", pass(), fail(), 23}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s = open(create_output, dir.file("out"));
    write_cell(immediate_cell("abc"), s);
    script.writes = {c.write};
    script.closes = {c.close};
    // Clears what earlier rounds logged, so that the count of 1 below is the write of this close
    // alone.
    script.write_log.clear();
    Stream kept = s;
    EXPECT_EQ(close_stream(&s), c.code);
    // Unlike a successful close, a failed one leaves the variable set, so the caller can still
    // read the code from the record.
    EXPECT_EQ(s, kept);
    StreamRecord* r = stream_record(s);
    EXPECT_EQ(r->state, static_cast<std::int16_t>(c.code));
    // The handle is given up even when the system close reports an error, so the second close
    // cannot close a number that may by then belong to another file.
    EXPECT_EQ(r->handle, -1);
    EXPECT_EQ(r->buffer, nullptr);
    EXPECT_EQ(script.write_log.size(), 1u);
    EXPECT_EQ(close_stream(&s), 0u);
    EXPECT_EQ(s, 0u);
    EXPECT_EQ(script.write_log.size(), 1u);  // the second close writes nothing
  }
}

TEST_F(Files, CloseOfTheConsoleOrStreamZeroDoesNothing) {
  Stream s = k_console;
  EXPECT_EQ(close_stream(&s), 0u);
  EXPECT_EQ(s, k_console);
  s = k_no_stream;
  EXPECT_EQ(close_stream(&s), 0u);
  EXPECT_TRUE(script.write_log.empty());
}

// Runs in the temporary folder, so that names are plain names as the device rule reads them.
class FileSizes : public StreamTest {
 protected:
  // The working directory belongs to the whole process, so the old one is saved for TearDown.
  // getcwd with a null buffer allocates its result, which is freed once copied.
  void SetUp() override {
    StreamTest::SetUp();
    char* cwd = ::getcwd(nullptr, 0);
    saved_ = cwd;
    std::free(cwd);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  }
  // Goes back before the fixture's members are destroyed, since the destructor of dir removes the
  // folder that is the working directory until now.
  void TearDown() override {
    (void)!::chdir(saved_.c_str());
    StreamTest::TearDown();
  }
  std::int64_t size_of(const std::string& name) { return file_size(text(name)); }

 private:
  std::string saved_;
};

TEST_F(FileSizes, DevicesFilesAndDirectories) {
  EXPECT_EQ(file_size(0), -1);
  EXPECT_EQ(size_of("missing"), -1);
  EXPECT_EQ(size_of("no-such-folder/f"), -1);
  // The name alone is not enough for a size of 3 or 0 either: the same -1 comes for a NUL that
  // does not exist, for an empty one, and not for one with content.
  EXPECT_EQ(size_of("NUL"), -1);
  write_file("NUL", "");
  EXPECT_EQ(size_of("NUL"), -1);
  write_file("NUL", "abc");
  EXPECT_EQ(size_of("NUL"), 3);  // only an empty file can be a device

  struct Case {
    const char* name;
    std::size_t bytes;
    std::int64_t size;
  };
  // Case and extension do not matter, so "nul.txt" and "Com" count as devices when empty. The part
  // before the dot must match whole: "NULL", "COM1" and "AUXILIARY" are plain empty files of size
  // 0. With 5 bytes in it, "prn.x" is measured like other files.
  const Case cases[] = {{"nul.txt", 0, -1}, {"NULL", 0, 0},       {"aux", 0, -1},
                        {"Com", 0, -1},     {"PRN.log", 0, -1},   {"COM1", 0, 0},
                        {"prn.x", 5, 5},    {"data", 1234, 1234}, {"empty", 0, 0},
                        {"AUXILIARY", 0, 0}};
  for (const Case& c : cases) {
    write_file(c.name, std::string(c.bytes, 'd'));
    EXPECT_EQ(size_of(c.name), c.size) << c.name;
  }
  EXPECT_EQ(size_of(dir.file("data")), 1234);
  EXPECT_EQ(size_of("data/x"), -1);
  // "data" exists with 1234 bytes, so a name cut at the NUL would give that size instead of -1.
  EXPECT_EQ(size_of(std::string("data\0x", 6)), -1);

  ::mkdir("d700", 0700);
  EXPECT_EQ(size_of("d700"), 0);
  ::mkdir("d777", 0700);
  ::chmod("d777", 0777);
  // The mode decides for folders: 0777 gives -1, while 0700 and 01777, with the sticky bit, give
  // 0. chmod sets the mode because the one given to mkdir is reduced by the umask.
  EXPECT_EQ(size_of("d777"), -1);
  ::mkdir("d1777", 0700);
  ::chmod("d1777", 01777);
  EXPECT_EQ(size_of("d1777"), 0);

  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  EXPECT_EQ(size_of("fifo"), 0);  // and it did not wait for a writer
}

TEST_F(FileSizes, UnreadableFileIsMeasuredByItsStatus) {
  ::chmod(dir.path().c_str(), 0755);
  write_file("locked", "0123456789");
  ::chmod("locked", 0);
  // With mode 0 the file cannot be opened by this user, so the 10 has to come from its status.
  EXPECT_EQ(unprivileged([&] { return std::vector<std::int64_t>{size_of("locked")}; }),
            std::vector<std::int64_t>{10});
}

TEST_F(FileSizes, FailedCloseRaises4) {
  write_file("data", "abc");
  // write_file goes through an ofstream and not the scripted calls, so the planned failure is left
  // for the close inside file_size.
  script.closes = {fail()};
  auto raised = catch_raise([&] { size_of("data"); });
  ASSERT_TRUE(raised.has_value());
  EXPECT_EQ(raised->identity, 4u);
  EXPECT_EQ(raised->line, 0);
  EXPECT_EQ(raised->name, "");
}

}  // namespace
