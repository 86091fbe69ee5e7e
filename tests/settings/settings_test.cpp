#include "settings/settings.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/permissions.h"
#include "common/program.h"
#include "settings/settings_file.h"
#include "worksheet/messages.h"

namespace qu {
namespace {

using Bytes = std::vector<std::uint8_t>;

const char* const kPortEnv[] = {"QU2_LPT1", "QU2_LPT2", "QU2_LPT3", "QU2_COM1", "QU2_COM2"};

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::vector<std::string> DirEntries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  return names;
}

// A fresh home directory, default record and empty message log per test.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::MakeTempDir("qu_settings");
    dir_.pop_back();
    homeDirectory = dir_ + "/";
    file_ = homeDirectory + kSettingsFileName;
    gSettings = Settings{};
    TakeSettingsSnapshot();
    ClearSettingsListeners();
    savedTableCheck_ = lifeTableExists;
    lifeTableExists = [](const std::string&) { return true; };
    for (const char* v : kPortEnv) ::unsetenv(v);
  }
  void TearDown() override {
    lifeTableExists = savedTableCheck_;
    for (const char* v : kPortEnv) ::unsetenv(v);
    ClearSettingsListeners();
    test::RemoveTree(dir_);
  }

  // A complete file image with valid strings whose paths are the home
  // directory, so the post-load steps leave it alone.
  Bytes ValidFile(std::uint16_t version, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Settings s = Decode(RandomImage(rng));
    s.headerFile = "HDR";
    s.lifeTable = "TABLE1";
    s.spouseLifeTable = "TABLE2";
    s.swapPath = s.screensPath = s.wordProcessorPath = s.spreadsheetPath = homeDirectory;
    s.printerPort = kPortPrn;
    s.printerName = "SOME PRINTER";
    s.version = version;
    s.marker = '%';
    SettingsImage img = Encode(s);
    return Bytes(img.begin(), img.end());
  }

  static SettingsImage RandomImage(std::mt19937& rng) {
    SettingsImage img;
    for (auto& b : img) b = static_cast<std::uint8_t>(rng());
    return img;
  }

  std::string dir_, file_;
  std::function<bool(const std::string&)> savedTableCheck_;
};

// --- layout -----------------------------------------------------------------

TEST(SettingsLayout, DefaultImageHasEveryDefaultAtItsOffset) {
  const SettingsImage img = Encode(Settings{});
  struct Expect {
    std::size_t offset;
    std::uint8_t byte;
  };
  const Expect table[] = {
      {0, 0x1C}, {1, 0x03}, {2, '%'},   {3, 0},     {4, 4},     {5, 'N'},  {6, 'O'},  {7, 'N'},
      {8, 'E'},  {13, 4},   {14, 'M'},  {17, 'E'},  {22, 6},    {23, 'F'}, {28, 'E'}, {31, 99},
      {32, 60},  {33, 12},  {34, 0},    {35, 1},    {36, 1},    {37, 0},   {38, 0},   {39, 0},
      {40, 0},   {41, 0},   {42, 64},   {43, 0},    {44, 0},    {45, 1},   {46, 0},   {47, 0},
      {48, 1},   {49, 0},   {50, 0x19}, {51, 6},    {52, 0},    {133, 0},  {134, 4},  {135, 0},
      {136, 8},  {137, 1},  {138, 6},   {139, 7},   {140, 8},   {141, 9},  {142, 1},  {143, 0},
      {144, 66}, {145, 0},  {146, 6},   {147, 6},   {148, 1},   {149, 0},  {150, 0},  {231, 0},
      {312, 0},  {393, 0},  {474, 16},  {475, 'N'}, {490, 'S'}, {515, 0},  {516, 0},  {517, 0},
      {518, 0},  {554, 0},  {555, 0},   {636, 0},   {717, 0},   {797, 0},
  };
  for (const Expect& e : table) EXPECT_EQ(img[e.offset], e.byte) << "offset " << e.offset;
  EXPECT_EQ(std::string(img.begin() + 475, img.begin() + 491), "NO PRINTER CODES");
}

TEST(SettingsLayout, EachFieldDecodesFromItsOffset) {
  struct Case {
    std::size_t offset;
    int (*get)(const Settings&);
  };
  const Case table[] = {
      {3, [](const Settings& s) { return int(s.lastScreen); }},
      {31, [](const Settings& s) { return int(s.colaMonth); }},
      {32, [](const Settings& s) { return int(s.centuryPivot); }},
      {33, [](const Settings& s) { return int(s.ratePeriods); }},
      {34, [](const Settings& s) { return int(s.usRule); }},
      {35, [](const Settings& s) { return int(s.basis); }},
      {36, [](const Settings& s) { return int(s.prepaidFirstInterest); }},
      {37, [](const Settings& s) { return int(s.interestInAdvance); }},
      {38, [](const Settings& s) { return int(s.balloonPlusRegular); }},
      {39, [](const Settings& s) { return int(s.exactMethod); }},
      {40, [](const Settings& s) { return int(s.ruleOf78); }},
      {41, [](const Settings& s) { return int(s.colorMode); }},
      {42, [](const Settings& s) { return int(s.popupMemoryK & 0xFF); }},
      {43, [](const Settings& s) { return int(s.popupMemoryK >> 8); }},
      {44, [](const Settings& s) { return int(s.saveHeaderWithScreen); }},
      {45, [](const Settings& s) { return int(s.commas); }},
      {46, [](const Settings& s) { return int(s.bypassMainMenu); }},
      {47, [](const Settings& s) { return int(s.zeroPaymentsInTables); }},
      {48, [](const Settings& s) { return int(s.useExpandedMemory); }},
      {50, [](const Settings& s) { return int(s.hotKey.scanCode); }},
      {51, [](const Settings& s) { return int(s.hotKey.shiftMask); }},
      {133, [](const Settings& s) { return int(s.printerPort); }},
      {134, [](const Settings& s) { return int(s.baudRate); }},
      {135, [](const Settings& s) { return int(s.parity); }},
      {136, [](const Settings& s) { return int(s.dataBits); }},
      {137, [](const Settings& s) { return int(s.stopBits); }},
      {138, [](const Settings& s) { return int(s.codeItemTags[0]); }},
      {141, [](const Settings& s) { return int(s.codeItemTags[3]); }},
      {142, [](const Settings& s) { return int(s.ejectEachPage); }},
      {143, [](const Settings& s) { return int(s.pagePause); }},
      {144, [](const Settings& s) { return int(s.pageLength); }},
      {145, [](const Settings& s) { return int(s.leftOffset); }},
      {146, [](const Settings& s) { return int(s.topMargin); }},
      {147, [](const Settings& s) { return int(s.bottomMargin); }},
      {148, [](const Settings& s) { return int(s.useFormFeeds); }},
      {149, [](const Settings& s) { return int(s.boxChars); }},
      {515, [](const Settings& s) { return int(s.ignorePrinterErrors); }},
      {516, [](const Settings& s) { return int(s.defaultSimple); }},
      {517, [](const Settings& s) { return int(s.defaultCompounding); }},
  };
  for (const Case& c : table) {
    SettingsImage img = Encode(Settings{});
    img[c.offset] = 0xA7;
    const Settings s = Decode(img);
    EXPECT_EQ(c.get(s), 0xA7) << "offset " << c.offset;
    EXPECT_EQ(Encode(s), img) << "offset " << c.offset;
  }
}

TEST(SettingsLayout, StringsSitInTheirSlots) {
  struct Case {
    std::size_t offset, cap;
    std::string Settings::*field;
  };
  const Case table[] = {
      {4, 8, &Settings::headerFile},           {13, 8, &Settings::lifeTable},
      {22, 8, &Settings::spouseLifeTable},     {52, 80, &Settings::swapPath},
      {150, 80, &Settings::initCodes},         {231, 80, &Settings::emphasisOnCodes},
      {312, 80, &Settings::emphasisOffCodes},  {393, 80, &Settings::resetCodes},
      {474, 40, &Settings::printerName},       {555, 80, &Settings::screensPath},
      {636, 80, &Settings::wordProcessorPath}, {717, 80, &Settings::spreadsheetPath},
  };
  for (const Case& c : table) {
    Settings s;
    const std::string full(c.cap, 'x');
    s.*(c.field) = full + "OVERFLOW";
    SettingsImage img = Encode(s);
    EXPECT_EQ(img[c.offset], c.cap) << c.offset;
    EXPECT_EQ(std::string(img.begin() + c.offset + 1, img.begin() + c.offset + 1 + c.cap), full);
    // The byte after the slot belongs to the next field and is untouched.
    if (c.offset + 1 + c.cap < kSettingsSize) {
      EXPECT_EQ(img[c.offset + 1 + c.cap], Encode(Settings{})[c.offset + 1 + c.cap]) << c.offset;
    }
    // A length byte beyond the slot reads as the full slot, not past it.
    img[c.offset] = 0xFF;
    EXPECT_EQ(Decode(img).*(c.field), full) << c.offset;
  }
}

TEST(SettingsLayout, BytesAfterTextsAndReservedBytesRoundTrip) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    SettingsImage img;
    for (auto& b : img) b = static_cast<std::uint8_t>(rng());
    for (auto [off, cap] : {std::pair{4, 8},
                            {13, 8},
                            {22, 8},
                            {52, 80},
                            {150, 80},
                            {231, 80},
                            {312, 80},
                            {393, 80},
                            {474, 40},
                            {555, 80},
                            {636, 80},
                            {717, 80}})
      img[off] = static_cast<std::uint8_t>(rng() % (cap + 1));
    EXPECT_EQ(Encode(Decode(img)), img);
  }
}

TEST(SettingsLayout, ShorterTextLeavesTheOldTailInPlace) {
  SettingsImage img = Encode(Settings{});
  Settings s = Decode(img);
  s.printerName = "HP";
  const SettingsImage out = Encode(s);
  EXPECT_EQ(out[474], 2);
  EXPECT_EQ(out[475], 'H');
  EXPECT_EQ(out[476], 'P');
  // "NO PRINTER CODES": the rest of the old text is written as it stands.
  EXPECT_EQ(std::string(out.begin() + 477, out.begin() + 491), " PRINTER CODES");
}

// --- loading ------------------------------------------------------------------

TEST_F(SettingsFileTest, MissingFileKeepsDefaultsAndFillsPaths) {
  RecordingMessages rec;
  ScopedMessages scope(&rec);
  EXPECT_FALSE(LoadSettings());
  EXPECT_TRUE(rec.shown.empty());
  EXPECT_EQ(gSettings.ratePeriods, 12);
  EXPECT_EQ(gSettings.printerName, "NO PRINTER CODES");
  EXPECT_EQ(gSettings.screensPath, homeDirectory);
  EXPECT_EQ(gSettings.swapPath, homeDirectory);
  EXPECT_FALSE(SettingsChanged());
}

TEST_F(SettingsFileTest, FullFileLoadsEveryByteButTheVersion) {
  const Bytes file = ValidFile(0x0300, 11);
  WriteAll(file_, file);
  ASSERT_TRUE(LoadSettings());
  const SettingsImage img = Encode(gSettings);
  EXPECT_EQ(img[0], 0x1C);
  EXPECT_EQ(img[1], 0x03);
  EXPECT_TRUE(std::equal(img.begin() + 2, img.end(), file.begin() + 2));
  EXPECT_FALSE(SettingsChanged());
}

// Each older layout puts its file bytes at other record offsets; what it
// does not cover keeps the default.
TEST_F(SettingsFileTest, OlderVersionLayouts) {
  struct Range {
    std::size_t fileFrom, fileTo, dest;
  };
  struct Case {
    std::uint16_t version;
    std::size_t size;
    std::vector<Range> ranges;
  };
  const std::vector<Case> table = {
      {0x0100, 798, {{3, 12, 3}, {13, 495, 32}}},
      {0x0104, 797, {{3, 12, 3}, {13, 495, 32}}},
      {0x0105, 798, {{3, 12, 3}, {13, 21, 31}, {22, 739, 41}}},
      {0x01FF, 797, {{3, 12, 3}, {13, 21, 31}, {22, 739, 41}}},
      {0x0200, 798, {{3, 797, 3}}},
      {0x031C, 798, {{3, 797, 3}}},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.version);
    gSettings = Settings{};
    ::setenv("QU2_LPT3", (dir_ + "/printer.out").c_str(), 1);  // so printerPort 5 survives
    Settings want;
    std::mt19937 rng(c.version);
    want = Decode(RandomImage(rng));
    want.headerFile = "HDR";
    want.lifeTable = "TABLE1";
    want.spouseLifeTable = "TABLE2";
    want.swapPath = want.screensPath = want.wordProcessorPath = want.spreadsheetPath =
        homeDirectory;
    want.printerPort = kPortLpt3;
    want.printerName = "P";
    const SettingsImage record = Encode(want);
    Bytes file(c.size);
    for (auto& b : file) b = static_cast<std::uint8_t>(rng());
    file[0] = static_cast<std::uint8_t>(c.version & 0xFF);
    file[1] = static_cast<std::uint8_t>(c.version >> 8);
    file[2] = '%';
    std::vector<bool> covered(kSettingsSize, false);
    for (const Range& r : c.ranges)
      for (std::size_t i = r.fileFrom; i <= r.fileTo; ++i) {
        file[i] = record[r.dest + (i - r.fileFrom)];
        covered[r.dest + (i - r.fileFrom)] = true;
      }
    WriteAll(file_, file);
    ASSERT_TRUE(LoadSettings());
    const SettingsImage got = Encode(gSettings);
    const SettingsImage defaults = Encode(Settings{});
    EXPECT_EQ(gSettings.version, kProgramVersion);
    for (std::size_t k = 3; k < kSettingsSize; ++k) {
      const bool pathSlot = (k >= 52 && k <= 132) || k >= 555;
      if (pathSlot) continue;  // checked below: the post-load steps own them
      EXPECT_EQ(got[k], covered[k] ? record[k] : defaults[k]) << "offset " << k;
    }
    for (const std::string* p : {&gSettings.swapPath, &gSettings.screensPath,
                                 &gSettings.wordProcessorPath, &gSettings.spreadsheetPath})
      EXPECT_EQ(*p, homeDirectory);
  }
}

TEST_F(SettingsFileTest, Version0104KeepsLifeTablesColaAndTheTail) {
  Bytes file = ValidFile(0x0104, 3);
  WriteAll(file_, file);
  ASSERT_TRUE(LoadSettings());
  EXPECT_EQ(gSettings.lifeTable, "MALE");
  EXPECT_EQ(gSettings.spouseLifeTable, "FEMALE");
  EXPECT_EQ(gSettings.colaMonth, 99);
  EXPECT_EQ(gSettings.ignorePrinterErrors, 0);
  EXPECT_EQ(gSettings.headerFile, "HDR");
  // File byte 13 lands on centuryPivot.
  EXPECT_EQ(gSettings.centuryPivot, file[13]);
}

TEST_F(SettingsFileTest, RejectedFilesLeaveTheRecordAsItWas) {
  struct Case {
    const char* what;
    std::size_t size;
    std::uint16_t version;
    std::uint8_t marker;
    bool message;
  };
  const Case table[] = {
      {"empty", 0, 0x031C, '%', false},
      {"one byte short of 797", 796, 0x031C, '%', false},
      {"one byte long", 799, 0x031C, '%', false},
      {"double", 1596, 0x031C, '%', false},
      {"wrong marker", 798, 0x031C, '$', false},
      {"wrong marker, old layout", 798, 0x0100, 0, false},
      {"797 bytes of the full layout", 797, 0x0200, '%', true},
      {"797 bytes, current version", 797, 0x031C, '%', true},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.what);
    gSettings = Settings{};
    gSettings.ratePeriods = 4;
    gSettings.printerName = "MINE";
    Bytes file = ValidFile(c.version, 5);
    file.resize(c.size, 0x41);
    if (c.size > 2) file[2] = c.marker;
    WriteAll(file_, file);
    RecordingMessages rec;
    ScopedMessages scope(&rec);
    EXPECT_FALSE(LoadSettings());
    EXPECT_EQ(gSettings.ratePeriods, 4);
    EXPECT_EQ(gSettings.printerName, "MINE");
    if (c.message) {
      ASSERT_EQ(rec.shown.size(), 1u);
      EXPECT_EQ(rec.shown[0], "Error in output to printer or disk.");
    } else {
      EXPECT_TRUE(rec.shown.empty());
    }
    // The post-load steps still ran.
    EXPECT_EQ(gSettings.screensPath, homeDirectory);
    EXPECT_FALSE(SettingsChanged());
  }
}

TEST_F(SettingsFileTest, VanishedScreensDirectoryComesBackAsHome) {
  const std::string sub = homeDirectory + "screens/";
  ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
  gSettings.screensPath = sub;
  gSettings.spreadsheetPath = sub;
  SaveSettings();
  gSettings = Settings{};
  ASSERT_TRUE(LoadSettings());
  EXPECT_EQ(gSettings.screensPath, sub);
  ASSERT_EQ(::rmdir(sub.c_str()), 0);
  gSettings = Settings{};
  ASSERT_TRUE(LoadSettings());
  EXPECT_EQ(gSettings.screensPath, homeDirectory);
  EXPECT_EQ(gSettings.spreadsheetPath, homeDirectory);
}

TEST_F(SettingsFileTest, PathsStayWhenTheHomeDirectoryIsInvalid) {
  homeDirectory = dir_ + "/nowhere/";
  gSettings.screensPath = "/no/such/dir/";
  ApplySettings(true);
  EXPECT_EQ(gSettings.screensPath, "/no/such/dir/");
}

TEST_F(SettingsFileTest, PathCheckOnlyWhenAsked) {
  gSettings.wordProcessorPath = "/no/such/dir/";
  ApplySettings(false);
  EXPECT_EQ(gSettings.wordProcessorPath, "/no/such/dir/");
  ApplySettings(true);
  EXPECT_EQ(gSettings.wordProcessorPath, homeDirectory);
}

TEST_F(SettingsFileTest, MissingLifeTablesFallBackToTheStandardPair) {
  lifeTableExists = [](const std::string& name) { return name == "KEPT"; };
  Settings s = Decode(Encode(Settings{}));
  s.lifeTable = "KEPT";
  s.spouseLifeTable = "GONE";
  const SettingsImage img = Encode(s);
  WriteAll(file_, Bytes(img.begin(), img.end()));
  ASSERT_TRUE(LoadSettings());
  EXPECT_EQ(gSettings.lifeTable, "KEPT");
  EXPECT_EQ(gSettings.spouseLifeTable, "FEMALE");
}

TEST_F(SettingsFileTest, DefaultLifeTableCheckLooksForActFilesAtHome) {
  lifeTableExists = savedTableCheck_;
  WriteAll(homeDirectory + "WIDOW.ACT", Bytes{'1'});
  EXPECT_TRUE(lifeTableExists("WIDOW"));
  EXPECT_FALSE(lifeTableExists("ORPHAN"));
  EXPECT_FALSE(lifeTableExists(""));
}

// --- ports --------------------------------------------------------------------

TEST_F(SettingsFileTest, UninstalledPortFallsBackToPrn) {
  for (int i = 0; i < 3; ++i)
    if (::access(("/dev/lp" + std::to_string(i)).c_str(), F_OK) == 0)
      GTEST_SKIP() << "this machine has parallel ports";
  struct Case {
    std::uint8_t port;
    const char* env;  // destination configured, or null
    std::uint8_t ignore;
    std::uint8_t expect;
  };
  const Case table[] = {
      {kPortLpt3, nullptr, 0, kPortPrn},     {kPortLpt3, nullptr, 'Y', kPortLpt3},
      {kPortLpt3, "QU2_LPT3", 0, kPortLpt3}, {kPortLpt2, "QU2_LPT1", 0, kPortPrn},
      {kPortLpt1, "QU2_LPT1", 0, kPortLpt1}, {kPortPrn, nullptr, 0, kPortPrn},
      {9, nullptr, 'Y', kPortPrn},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(int(c.port));
    for (const char* v : kPortEnv) ::unsetenv(v);
    if (c.env) ::setenv(c.env, (dir_ + "/printer.out").c_str(), 1);
    Settings s;
    s.printerPort = c.port;
    s.ignorePrinterErrors = c.ignore;
    const SettingsImage img = Encode(s);
    WriteAll(file_, Bytes(img.begin(), img.end()));
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(gSettings.printerPort, c.expect);
  }
}

TEST_F(SettingsFileTest, EmptyDestinationVariableIsNoPort) {
  if (::access("/dev/lp1", F_OK) == 0) GTEST_SKIP() << "this machine has a second parallel port";
  ::setenv("QU2_LPT2", "", 1);
  EXPECT_FALSE(CountInstalledPorts().lpt[1]);
  ::setenv("QU2_LPT2", (dir_ + "/printer.out").c_str(), 1);
  EXPECT_TRUE(CountInstalledPorts().lpt[1]);
}

TEST(SettingsPorts, DeviceNames) {
  const char* const names[] = {"PRN", "LPT1", "LPT2", "COM1", "COM2", "LPT3"};
  for (std::uint8_t p = 0; p < 6; ++p) EXPECT_EQ(PrinterDeviceName(p), names[p]);
  EXPECT_EQ(PrinterDeviceName(200), "PRN");
}

// --- saving -------------------------------------------------------------------

TEST_F(SettingsFileTest, SavedFileIs798BytesStartingWithVersionAndMarker) {
  gSettings.ratePeriods = 52;
  SaveSettings();
  const Bytes b = ReadAll(file_);
  ASSERT_EQ(b.size(), 798u);
  EXPECT_EQ(b[0], 0x1C);
  EXPECT_EQ(b[1], 0x03);
  EXPECT_EQ(b[2], 0x25);
  EXPECT_EQ(b[33], 52);
  EXPECT_EQ(DirEntries(dir_), std::vector<std::string>{"SETTINGS.%"});
}

TEST_F(SettingsFileTest, UnchangedRecordIsNotWritten) {
  SaveSettings();  // equals the snapshot of the defaults
  EXPECT_NE(::access(file_.c_str(), F_OK), 0);
  gSettings.commas = 0;
  SaveSettings();
  ASSERT_EQ(::access(file_.c_str(), F_OK), 0);
  ASSERT_EQ(::unlink(file_.c_str()), 0);
  SaveSettings();  // second save without a change
  EXPECT_NE(::access(file_.c_str(), F_OK), 0);
}

TEST_F(SettingsFileTest, LastScreenIsClampedOnSave) {
  struct Case {
    std::uint8_t in, out;
  };
  for (const Case& c : {Case{6, 6}, Case{7, 0}, Case{255, 0}, Case{3, 3}}) {
    gSettings.lastScreen = c.in;
    gSettings.commas = static_cast<std::uint8_t>(!gSettings.commas);  // force a change
    SaveSettings();
    EXPECT_EQ(ReadAll(file_).at(3), c.out) << int(c.in);
    EXPECT_EQ(gSettings.lastScreen, c.out);
  }
}

TEST_F(SettingsFileTest, SaveKeepsTheBytesAfterTexts) {
  Bytes file = ValidFile(0x031C, 21);
  WriteAll(file_, file);
  ASSERT_TRUE(LoadSettings());
  gSettings.printerName = "X";
  SaveSettings();
  const Bytes out = ReadAll(file_);
  ASSERT_EQ(out.size(), 798u);
  for (std::size_t k = 2; k < 798; ++k) {
    if (k == 474 || k == 475) continue;
    EXPECT_EQ(out[k], file[k]) << k;
  }
  EXPECT_EQ(out[474], 1);
  EXPECT_EQ(out[475], 'X');
}

// Runs body in a child process that may give up root; returns its exit code.
int InChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

// 1: the disk-full message was shown once; 2: no further save is pending.
int SaveAndReport() {
  RecordingMessages rec;
  ScopedMessages scope(&rec);
  SaveSettings();
  int r = 0;
  if (rec.shown == std::vector<std::string>{"Disk full.  Settings not saved."}) r |= 1;
  if (!SettingsChanged()) r |= 2;
  return r;
}

class SaveFailureTest : public SettingsFileTest {
 protected:
  void SetUp() override {
    SettingsFileTest::SetUp();
    gSettings.printerName = "OLD";
    SaveSettings();
    before_ = ReadAll(file_);
    ASSERT_EQ(before_.size(), 798u);
    gSettings.printerName = "NEW";
  }
  void ExpectOldFileWhole() {
    EXPECT_EQ(ReadAll(file_), before_);
    EXPECT_EQ(DirEntries(dir_), std::vector<std::string>{"SETTINGS.%"});
  }
  Bytes before_;
};

TEST_F(SaveFailureTest, FullDiskKeepsThePreviousFile) {
  const int r = InChild([] {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{100, 100};
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return 100;
    return SaveAndReport();
  });
  EXPECT_EQ(r, 3);
  ExpectOldFileWhole();
}

TEST_F(SaveFailureTest, ReadOnlyDirectoryKeepsThePreviousFile) {
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  const int r = InChild([] {
    if (!test::ObeyFileModes()) return 100;
    return SaveAndReport();
  });
  ::chmod(dir_.c_str(), 0755);
  EXPECT_EQ(r, 3) << "100: the capabilities that pass file modes stayed";
  ExpectOldFileWhole();
}

TEST_F(SettingsFileTest, ReplacingKeepsTheFileMode) {
  gSettings.commas = 0;
  SaveSettings();
  ASSERT_EQ(::chmod(file_.c_str(), 0600), 0);
  gSettings.commas = 1;
  SaveSettings();
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SettingsFileReplace, FailsCleanlyInAMissingDirectory) {
  const std::uint8_t data[3] = {1, 2, 3};
  int err = 0;
  test::TempDir dir("qu_replace");
  EXPECT_FALSE(WriteFileReplacing((dir / "missing/F").string(), data, 3, &err));
  EXPECT_EQ(err, ENOENT);
}

// --- robustness -----------------------------------------------------------------

// Any 798 bytes load into a record that encodes, saves and reloads to itself.
TEST_F(SettingsFileTest, RandomFilesLoadIntoUsableRecords) {
  std::mt19937 rng(12345);
  RecordingMessages rec;
  ScopedMessages scope(&rec);
  for (int round = 0; round < 1500; ++round) {
    SettingsImage img = RandomImage(rng);
    if (round % 2) img[2] = '%';
    gSettings = Settings{};
    WriteAll(file_, Bytes(img.begin(), img.end()));
    const bool ok = LoadSettings();
    EXPECT_EQ(ok, img[2] == '%');
    EXPECT_TRUE(PortInstalled(gSettings.printerPort));
    EXPECT_LE(gSettings.headerFile.size(), 8u);
    EXPECT_LE(gSettings.printerName.size(), 40u);
    EXPECT_LE(gSettings.screensPath.size(), 80u);
    EXPECT_EQ(BasisText(gSettings.basis).size(), 3u);
    EXPECT_EQ(ChoiceText(ChoiceItem::kRuleOf78, gSettings.ruleOf78).size(), 3u);
    EXPECT_FALSE(SettingsChanged());
    const SettingsImage loaded = Encode(gSettings);
    EXPECT_EQ(Encode(Decode(loaded)), loaded);
    // A change saves, and the saved file loads back to the same record.
    gSettings.pagePause ^= 1;
    SettingsImage changed = Encode(gSettings);
    if (changed[3] > 6) changed[3] = 0;  // lastScreen is clamped on saving
    SaveSettings();
    gSettings = Settings{};
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(Encode(gSettings), changed);
    if (HasFailure()) break;
  }
}

TEST_F(SettingsFileTest, TruncatedFilesNeverLoadHalfway) {
  const Bytes full = ValidFile(0x031C, 99);
  RecordingMessages rec;
  ScopedMessages scope(&rec);
  for (std::size_t n = 0; n < full.size(); ++n) {
    gSettings = Settings{};
    gSettings.ratePeriods = 2;
    WriteAll(file_, Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)));
    EXPECT_FALSE(LoadSettings()) << n;
    EXPECT_EQ(gSettings.ratePeriods, 2) << n;
  }
  // Only the 797-byte cut was read at all, and it was reported.
  EXPECT_EQ(rec.shown, std::vector<std::string>{"Error in output to printer or disk."});
}

// --- application -----------------------------------------------------------------

TEST_F(SettingsFileTest, ListenersRunInOrderAfterApplyAndKeywords) {
  std::vector<int> calls;
  int seenPivot = -1;
  AddSettingsListener([&] { calls.push_back(1); });
  AddSettingsListener([&] {
    calls.push_back(2);
    seenPivot = gSettings.centuryPivot;
  });
  gSettings.centuryPivot = 30;
  ApplySettings(false);
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
  EXPECT_EQ(seenPivot, 30);
  SetComputationalKeywords("360");
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 1, 2}));
  LoadSettings();
  EXPECT_EQ(calls.size(), 6u);
}

TEST_F(SettingsFileTest, ComputationalKeywords) {
  struct Case {
    const char* text;
    std::uint8_t Settings::*field;
    std::uint8_t start, expect;
  };
  const Case table[] = {
      {"ANN", &Settings::colaMonth, 5, 99},
      {"CNT", &Settings::colaMonth, 5, 98},
      {"PERYR1", &Settings::ratePeriods, 12, 1},
      {"PERYR2", &Settings::ratePeriods, 12, 2},
      {"PERYR3", &Settings::ratePeriods, 12, 3},
      {"PERYR4", &Settings::ratePeriods, 12, 4},
      {"PERYR6", &Settings::ratePeriods, 12, 6},
      {"PERYR12", &Settings::ratePeriods, 1, 12},
      {"PERYR24", &Settings::ratePeriods, 12, 24},
      {"PERYR26", &Settings::ratePeriods, 12, 26},
      {"PERYR52", &Settings::ratePeriods, 12, 52},
      {"PERYR5", &Settings::ratePeriods, 12, 12},
      {"PERYR", &Settings::ratePeriods, 12, 12},
      {"USA", &Settings::usRule, 0, 1},
      {"STD", &Settings::usRule, 1, 0},
      {"360", &Settings::basis, 0, 1},
      {"365", &Settings::basis, 1, 0},
      {"365/360", &Settings::basis, 1, 2},
      {"ADV", &Settings::interestInAdvance, 0, 1},
      {"ARR", &Settings::interestInAdvance, 1, 0},
      {"PLUS", &Settings::balloonPlusRegular, 0, 1},
      {"INCL", &Settings::balloonPlusRegular, 1, 0},
      {"R78", &Settings::ruleOf78, 0, 1},
      {"ACT", &Settings::ruleOf78, 1, 0},
      {"EXACT", &Settings::exactMethod, 0, 1},
      {"NOEXACT", &Settings::exactMethod, 1, 0},
      {"  R78   USA ", &Settings::ruleOf78, 0, 1},
      {"XR78 R78X", &Settings::ruleOf78, 0, 0},
      {"360 365", &Settings::basis, 2, 0},
  };
  for (const Case& c : table) {
    gSettings = Settings{};
    gSettings.*(c.field) = c.start;
    SetComputationalKeywords(c.text);
    EXPECT_EQ(gSettings.*(c.field), c.expect) << c.text;
  }
}

TEST_F(SettingsFileTest, KeywordsTouchOnlyTheirFields) {
  const SettingsImage before = Encode(gSettings);
  SetComputationalKeywords("CNT PERYR52 USA 365/360 ADV PLUS R78 EXACT HELLO");
  const SettingsImage after = Encode(gSettings);
  for (std::size_t k = 0; k < kSettingsSize; ++k) {
    const bool expectChange =
        k == 31 || k == 33 || k == 34 || k == 35 || k == 37 || k == 38 || k == 39 || k == 40;
    EXPECT_EQ(after[k] != before[k], expectChange) << k;
  }
}

TEST_F(SettingsFileTest, ComputationalBlockIsTheTenConventionBytes) {
  gSettings.colaMonth = 3;
  gSettings.centuryPivot = 40;
  gSettings.ratePeriods = 130;
  gSettings.usRule = 1;
  gSettings.basis = 2;
  gSettings.prepaidFirstInterest = 0;
  gSettings.interestInAdvance = 1;
  gSettings.balloonPlusRegular = 1;
  gSettings.exactMethod = 1;
  gSettings.ruleOf78 = 1;
  const ComputationalBlock b = GetComputationalBlock();
  EXPECT_EQ(b, (ComputationalBlock{3, 40, 130, 1, 2, 0, 1, 1, 1, 1}));
  Settings other;
  PutComputationalBlock(b, other);
  EXPECT_EQ(GetComputationalBlock(other), b);
  EXPECT_EQ(other.colorMode, Settings{}.colorMode);
  EXPECT_EQ(other.lifeTable, Settings{}.lifeTable);
}

TEST_F(SettingsFileTest, SnapshotBlockDecidesWhetherASaveIsDue) {
  EXPECT_FALSE(SettingsChanged());
  ComputationalBlock b = GetComputationalBlock();
  b[2] = 4;
  PutSnapshotComputationalBlock(b);
  EXPECT_EQ(GetSnapshotComputationalBlock(), b);
  EXPECT_TRUE(SettingsChanged());
  SaveSettings();
  EXPECT_EQ(ReadAll(file_).at(33), 12);
}

TEST_F(SettingsFileTest, PrinterBlockIsPortThroughName) {
  Settings src;
  src.printerPort = kPortCom2;
  src.baudRate = 1;
  src.resetCodes = "27,64";
  src.printerName = "LASER";
  src.ignorePrinterErrors = 'Y';
  src.lifeTable = "OTHER";
  const PrinterSettings p = GetPrinterSettings(src);
  EXPECT_EQ(p[0], kPortCom2);
  EXPECT_EQ(p[kPrinterSize - 41], 5);  // printerName's length byte
  Settings dst;
  PutPrinterSettings(p, dst);
  EXPECT_EQ(dst.printerPort, kPortCom2);
  EXPECT_EQ(dst.baudRate, 1);
  EXPECT_EQ(dst.resetCodes, "27,64");
  EXPECT_EQ(dst.printerName, "LASER");
  EXPECT_EQ(dst.ignorePrinterErrors, 0);
  EXPECT_EQ(dst.lifeTable, "MALE");
}

// --- texts --------------------------------------------------------------------

TEST(SettingsTexts, ChoiceTexts) {
  struct Case {
    ChoiceItem item;
    const char* off;
    const char* on;
  };
  const Case table[] = {
      {ChoiceItem::kUsRule, "ACT", "USA"},
      {ChoiceItem::kBasis, "365", "360"},
      {ChoiceItem::kPrepaidFirstInterest, " NO", "YES"},
      {ChoiceItem::kInterestInAdvance, "ARR", "ADV"},
      {ChoiceItem::kBalloonPlusRegular, "YES", " NO"},
      {ChoiceItem::kExactMethod, " NO", "YES"},
      {ChoiceItem::kRuleOf78, " NO", "YES"},
  };
  for (const Case& c : table) {
    EXPECT_EQ(ChoiceText(c.item, 0), c.off);
    EXPECT_EQ(ChoiceText(c.item, 1), c.on);
  }
  EXPECT_EQ(std::string(kChoiceTexts).size(), 42u);
}

TEST(SettingsTexts, BasisTexts) {
  EXPECT_EQ(BasisText(0), "365");
  EXPECT_EQ(BasisText(1), "360");
  EXPECT_EQ(BasisText(2), "5/0");
}

}  // namespace
}  // namespace qu
