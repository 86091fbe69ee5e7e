// The word-processor file sink writes CR LF lines and checks every write
// and its close; the opener hands a producer the sink of its destination.
#include "output/opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "common/program.h"
#include "common/recording_sink.h"
#include "output/textfile.h"
#include "worksheet/checkio.h"
#include "worksheet/messages.h"

namespace qu {
namespace {

bool HaveDevFull() {
  struct stat st {};
  return ::stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode);
}

class TextFile : public ::testing::Test {
 protected:
  RecordingMessages rec_;
  ScopedMessages scope_{&rec_};
  test::TempDir dir_{"qu_sink"};
};

TEST_F(TextFile, LinesAndFeedsEndInCrLfAndCellsAreNotWritten) {
  const std::string path = (dir_ / "TIL.TXT").string();
  std::unique_ptr<TextFileSink> sink = TextFileSink::Create(path);
  ASSERT_TRUE(sink);
  EXPECT_EQ(sink->Destination(), OutputDestination::kWordProcessor);
  OutputLine row{"\xB3 row", {OutputCell::Number(0, 45000, 121), OutputCell::Label(1, "x")}, LineRole::kDetail};
  EXPECT_TRUE(sink->Text("first"));
  EXPECT_TRUE(sink->Feed(2));
  EXPECT_TRUE(sink->Line(row));
  EXPECT_TRUE(sink->Finish());
  EXPECT_EQ(test::ReadFile(path), "first\r\n\r\n\r\n\xB3 row\r\n");
  EXPECT_TRUE(rec_.shown.empty());
  // A finished file takes nothing more, and says so.
  EXPECT_FALSE(sink->Text("late"));
  EXPECT_EQ(test::ReadFile(path), "first\r\n\r\n\r\n\xB3 row\r\n");
}

// /dev/full takes every write into the buffer and fails the flush, as a
// full disk does: the failure shows at Finish, with the disk error.
TEST_F(TextFile, AFullDiskFailsTheFinishWithTheDiskError) {
  if (!HaveDevFull()) GTEST_SKIP() << "no /dev/full on this system";
  std::unique_ptr<TextFileSink> sink = TextFileSink::Create("/dev/full");
  ASSERT_TRUE(sink);
  rec_.answers = {Key{27, 1}};
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(sink->Text("a line that stays in the buffer"));
  EXPECT_FALSE(sink->Finish());
  ASSERT_EQ(rec_.shown.size(), 1u);
  EXPECT_EQ(rec_.shown[0], IoErrorMessage(101));
  EXPECT_EQ(IoResult(), 0) << "the result was checked and cleared";
}

// More than the buffer holds: a write itself fails, and the sink says so
// at that line, not only at the end.
TEST_F(TextFile, AFullDiskFailsTheWriteThatOverflowsTheBuffer) {
  if (!HaveDevFull()) GTEST_SKIP() << "no /dev/full on this system";
  std::unique_ptr<TextFileSink> sink = TextFileSink::Create("/dev/full");
  ASSERT_TRUE(sink);
  rec_.answers = {Key{27, 1}};
  const std::string big(1 << 16, 'x');
  EXPECT_FALSE(sink->Text(big));
  ASSERT_EQ(rec_.shown.size(), 1u);
  EXPECT_EQ(rec_.shown[0], IoErrorMessage(101));
}

TEST_F(TextFile, AFileThatCannotBeCreatedGivesNoSink) {
  const std::filesystem::path path = dir_ / "NODIR" / "TIL.TXT";
  EXPECT_FALSE(TextFileSink::Create(path.string()));
  EXPECT_FALSE(std::filesystem::exists(path));
}

class Opener : public TextFile {
 protected:
  void TearDown() override { SetOutputOpener(nullptr); }
};

TEST_F(Opener, WithoutAnOpenerOnlyTheWordProcessorFileIsWritten) {
  const std::string path = (dir_ / "OUT").string();
  for (OutputDestination d : {OutputDestination::kScreen, OutputDestination::kSpreadsheet,
                              OutputDestination::kPrinter}) {
    OpenedOutput out = OpenOutput({d, path, "Report"});
    EXPECT_FALSE(out.sink);
    EXPECT_FALSE(out.failed) << "nothing serves it: not a failure";
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  OpenedOutput out = OpenOutput({OutputDestination::kWordProcessor, path, "Report"});
  ASSERT_TRUE(out.sink);
  EXPECT_EQ(out.sink->Destination(), OutputDestination::kWordProcessor);
  EXPECT_EQ(out.notice, "  Report sent to file \"" + path + "\".");
  EXPECT_TRUE(out.sink->Finish());
  EXPECT_TRUE(std::filesystem::exists(path));

  OpenedOutput missing = OpenOutput({OutputDestination::kWordProcessor, (dir_ / "NO" / "X").string(), "R"});
  EXPECT_FALSE(missing.sink);
  EXPECT_TRUE(missing.failed);
}

TEST_F(Opener, AnInstalledOpenerServesEveryDestinationUntilRemoved) {
  test::RecordingSink rec(OutputDestination::kPrinter);
  EXPECT_FALSE(SetOutputOpener(rec.Opener())) << "none was installed";
  const std::string path = (dir_ / "OUT").string();
  OpenedOutput out = OpenOutput({OutputDestination::kWordProcessor, path, "Report"});
  ASSERT_TRUE(out.sink);
  EXPECT_TRUE(out.sink->Text("one"));
  EXPECT_TRUE(out.sink->Finish());
  EXPECT_FALSE(std::filesystem::exists(path)) << "the installed opener replaces the file writer";
  ASSERT_EQ(rec.requests.size(), 1u);
  EXPECT_EQ(rec.requests[0].destination, OutputDestination::kWordProcessor);
  EXPECT_EQ(rec.requests[0].path, path);
  EXPECT_EQ(rec.Texts(), std::vector<std::string>{"one"});
  EXPECT_TRUE(SetOutputOpener(nullptr)) << "the previous opener comes back";
  EXPECT_TRUE(OpenOutput({OutputDestination::kWordProcessor, path, "Report"}).sink);
}

}  // namespace
}  // namespace qu
