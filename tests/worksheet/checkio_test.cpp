/*
 * Tests the path from a failed I/O call to what the user sees, and the memory check made before a
 * buffer is handed out. IoResultOf turns an errno and a transfer direction into a result code, and
 * CheckIO turns that code into one message or none. CheckIO returns 27 if the message is answered
 * with Esc, and otherwise the code itself. RecordingMessages takes the place of screen and
 * keyboard, so its answers are filled in before the call and its shown list is inspected
 * afterwards. The last I/O result and the memory source are shared state that the tests set
 * themselves.
 */
#include "worksheet/checkio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "common/program.h"
#include "worksheet/messages.h"

namespace qu {
namespace {

const Key kEsc{27, 1};
const Key kAnyKey{'R', 19};

TEST(CheckIO, MessagesOfTheResultCodes) {
  struct Case {
    int code;
    std::string message;
  } cases[] = {
      {101, "Your disk is full.  Press <Esc>, change disks, and try again."},
      {102, "File write error (102).  Please contact Dune & Fable."},
      {105, "File write error (105).  Please contact Dune & Fable."},
      {104, "File read error (104).  Please contact Dune & Fable."},
      {106, "File read error (106).  Please contact Dune & Fable."},
      {150, "Disk is write protected. Press <Esc>, change disks, and try again."},
      {152, "Disk drive or printer not ready.  Fix, then press any key, or <Esc> to exit."},
      {154, "CRC error writing to disk.  Press <Esc>, change disks, and try again."},
      {156, "Bad disk media.  Press <Esc>, change disks, and try again."},
      {158, "Bad disk media.  Press <Esc>, change disks, and try again."},
      {159, "Printer is out of paper.  Add paper or press <Esc> to abort."},
      {160, "Printer is unplugged or off line.  Fix and retry, or press <Esc> to abort."},
      {161, "Printer is unplugged or off line.  Fix and retry, or press <Esc> to abort."},
      {162, "Printer is unplugged or off line.  Fix and retry, or press <Esc> to abort."},
      {100, "Error in output to printer or disk."},
      {151, "Error in output to printer or disk."},
      {153, "Error in output to printer or disk."},
      {155, "Error in output to printer or disk."},
      {157, "Error in output to printer or disk."},
      {200, "Error in output to printer or disk."},
  };
  for (const Case& c : cases) {
    // Both answers are tried for each code, because the return value depends on the key: 150
    // answered with Esc gives 27, answered with R it gives 150.
    for (Key answer : {kEsc, kAnyKey}) {
      RecordingMessages rec;
      rec.answers = {answer};
      ScopedMessages scoped(&rec);
      EXPECT_EQ(CheckIO(c.code), answer == kEsc ? 27 : c.code) << c.code;
      ASSERT_EQ(rec.shown.size(), 1u) << c.code;
      EXPECT_EQ(rec.shown[0], c.message);
    }
  }
}

TEST(CheckIO, SuccessAndTheQuietCodesShowNothing) {
  // These codes come back unchanged and need no answer, so none is queued. Callers must act on the
  // returned value, since the user is told nothing.
  for (int code : {0, 1, 2, 5, 17, 99, 103}) {
    RecordingMessages rec;
    ScopedMessages scoped(&rec);
    EXPECT_EQ(CheckIO(code), code);
    EXPECT_TRUE(rec.shown.empty()) << code;
  }
}

TEST(CheckIO, TheLastResultIsReadOnce) {
  RecordingMessages rec;
  rec.answers = {kAnyKey};
  ScopedMessages scoped(&rec);
  SetIoResult(150);
  // IoResult only looks at the stored code. CheckIO without an argument takes it and resets it to
  // 0, which is why the second CheckIO reports success and the count of messages stays at 1.
  EXPECT_EQ(IoResult(), 150);
  EXPECT_EQ(CheckIO(), 150);
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(CheckIO(), 0);
  EXPECT_EQ(rec.shown.size(), 1u);
}

// The direction matters for some errors only by choosing between codes: EBADF gives 104 on a read,
// 105 on a write and 103 otherwise. Of these, 103 is a quiet code for CheckIO.
TEST(IoResultOf, ErrorsOfTheCLibrary) {
  struct Case {
    int err;
    IoDirection dir;
    int code;
  } cases[] = {
      {0, IoDirection::kWrite, 0},         {ENOSPC, IoDirection::kWrite, 101}, {EDQUOT, IoDirection::kWrite, 101},
      {EROFS, IoDirection::kWrite, 150},   {EIO, IoDirection::kRead, 104},     {EIO, IoDirection::kWrite, 105},
      {EBADF, IoDirection::kRead, 104},    {EBADF, IoDirection::kWrite, 105},  {EBADF, IoDirection::kOther, 103},
      {ENOENT, IoDirection::kRead, 2},     {ENOTDIR, IoDirection::kOther, 3},  {EMFILE, IoDirection::kOther, 4},
      {EACCES, IoDirection::kWrite, 5},    {EISDIR, IoDirection::kRead, 5},    {EXDEV, IoDirection::kOther, 17},
      {EBUSY, IoDirection::kWrite, 152},   {EAGAIN, IoDirection::kWrite, 152}, {EPIPE, IoDirection::kWrite, 160},
      {EMEDIUMTYPE, IoDirection::kRead, 157}, {ENOMEM, IoDirection::kWrite, 162},
  };
  for (const Case& c : cases) EXPECT_EQ(IoResultOf(c.err, c.dir), c.code) << c.err;
}

// Real failures of the C library come out as the messages the user needs.
TEST(IoResultOf, RealFailuresGiveTheirMessages) {
  RecordingMessages rec;
  rec.answers = {kEsc, kEsc, kEsc};
  ScopedMessages scoped(&rec);

  // Writes to /dev/full fail with ENOSPC on Linux. Where the device can't be opened, this part is
  // skipped.
  int full = ::open("/dev/full", O_WRONLY);
  if (full >= 0) {
    char b = 'x';
    ASSERT_LT(::write(full, &b, 1), 0);
    // errno is converted before the descriptor is closed, because close may overwrite it.
    EXPECT_EQ(CheckIO(IoResultOf(errno, IoDirection::kWrite)), 27);
    ::close(full);
    ASSERT_FALSE(rec.shown.empty());
    EXPECT_EQ(rec.shown.back(), "Your disk is full.  Press <Esc>, change disks, and try again.");
  }

  int ro = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(ro, 0);
  char b = 'x';
  // The descriptor is open for reading only, so the write fails with EBADF, which becomes 105 for
  // this direction.
  ASSERT_LT(::write(ro, &b, 1), 0);
  int code = IoResultOf(errno, IoDirection::kWrite);
  ::close(ro);
  EXPECT_EQ(code, 105);
  EXPECT_EQ(CheckIO(code), 27);
  EXPECT_EQ(rec.shown.back(), "File write error (105).  Please contact Dune & Fable.");

  test::TempDir dir("qu_checkio");
  errno = 0;
  // The directory "missing" was never created, so open fails with ENOENT. That becomes 2, a quiet
  // code, and the message count must not move.
  ASSERT_LT(::open((dir / "missing/x").c_str(), O_RDONLY), 0);
  size_t before = rec.shown.size();
  EXPECT_EQ(CheckIO(IoResultOf(errno, IoDirection::kRead)), 2);
  EXPECT_EQ(rec.shown.size(), before);
}

// Reports fixed figures in place of real memory. Only the largest block decides whether a request
// fits, and a request of exactly that size does.
class FixedMemory : public MemoryInfo {
 public:
  FixedMemory(uint64_t total, uint64_t largest) : total_(total), largest_(largest) {}
  bool BlockAvailable(size_t size) override { return size <= largest_; }
  uint64_t TotalFree() override { return total_; }
  uint64_t LargestFree() override { return largest_; }

 private:
  uint64_t total_, largest_;
};

TEST(Memory, AllocOrReportRefusesWhatDoesNotFit) {
  FixedMemory small(300000, 65520);
  SetMemoryInfo(&small);
  RecordingMessages rec;
  ScopedMessages scoped(&rec);
  auto fits = AllocOrReport(65520);
  ASSERT_NE(fits, nullptr);
  EXPECT_EQ(fits[0], 0);
  EXPECT_EQ(fits[65519], 0);
  EXPECT_TRUE(rec.shown.empty());
  // One byte above the largest block is refused with a null result, although 300000 bytes are free
  // in total.
  auto refused = AllocOrReport(65521);
  EXPECT_EQ(refused, nullptr);
  ASSERT_EQ(rec.shown.size(), 1u);
  EXPECT_EQ(rec.shown[0], "Out of memory. ");

  ShowMemoryReport();
  ASSERT_EQ(rec.shown.size(), 2u);
  EXPECT_EQ(rec.shown[1], "Available memory: 300000   Largest single chunk: 65520");
  SetMemoryInfo(nullptr);
}

TEST(Memory, TheSystemViewAllowsAScreenSave) {
  // With null installed, Memory() still returns a usable source, so no double from another test is
  // needed here.
  SetMemoryInfo(nullptr);
  EXPECT_TRUE(Memory().BlockAvailable(4000));
  EXPECT_GT(Memory().TotalFree(), 4000u);
}

}  // namespace
}  // namespace qu
