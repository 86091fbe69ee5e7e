#include "loans/settingsline.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "shell/console/console.h"
#include "shell/console/headless.h"
#include "worksheet/model.h"

namespace qu {
namespace {

class SettingsLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gSettings;
    savedExtended_ = extendedOptions;
    savedScreen_ = activeScreen;
    gSettings = Settings{};
    extendedOptions = false;
    settingsLineSuppressed = false;
    InstallConsole(std::make_unique<Console>(
        std::make_unique<HeadlessBackend>(std::vector<ScriptItem>{}, dumps_)));
  }
  void TearDown() override {
    gSettings = saved_;
    extendedOptions = savedExtended_;
    activeScreen = savedScreen_;
    settingsLineSuppressed = false;
  }
  std::string Row(int row) { return Con().ReadText(row, 1, kCols); }
  void FillRow(int row, char c, uint8_t attr) {
    Con().FastWrite(row, 1, std::string(kCols, c), attr);
  }

  Settings saved_;
  bool savedExtended_ = false;
  int savedScreen_ = 0;
  std::ostringstream dumps_;
};

struct LineCase {
  int screen;
  std::function<void()> setup;
  std::string text;
};

TEST_F(SettingsLineTest, ItemsPerScreen) {
  const LineCase cases[] = {
      {kPresentValueScreen, [] {}, "  Settings:  COLA:Ann 360 1960 12perYr "},
      {kChronologicalScreen, [] {}, "  Settings:  360 1960 12perYr "},
      {kAmortizationScreen, [] {}, "  Settings:  360 Arr PrePd 1960 12perYr "},
      {kInvestmentScreen, [] {}, "  Settings:  360 1960 "},
      {kArbitraryLoanScreen, [] {}, "  Settings:  360 1960 12perYr "},
      {kMortgageScreen, [] {}, ""},
      {kNoScreen, [] {}, ""},
      {kPresentValueScreen,
       [] {
         gSettings.colaMonth = 3;
         gSettings.basis = 2;
         gSettings.exactMethod = 1;
         gSettings.ratePeriods = 64;
       },
       "  Settings:  COLA:3 365/360 1960 Exact DAY "},
      {kPresentValueScreen, [] { gSettings.colaMonth = kColaContinuous; },
       "  Settings:  COLA:Cnt 360 1960 12perYr "},
      {kChronologicalScreen,
       [] {
         gSettings.basis = 0;
         gSettings.exactMethod = 1;
         gSettings.ratePeriods = 130;
         gSettings.centuryPivot = 50;
       },
       "  Settings:  365 1950 Exact CAN "},
      {kAmortizationScreen,
       [] {
         gSettings.ruleOf78 = 1;
         gSettings.interestInAdvance = 1;
         gSettings.prepaidFirstInterest = 0;
         gSettings.ratePeriods = 52;
       },
       "  Settings:  360 R78 Adv No-PrePd 1960 52perYr "},
      {kAmortizationScreen,
       [] {
         extendedOptions = true;
         gSettings.usRule = 1;
         gSettings.interestInAdvance = 1;
         gSettings.balloonPlusRegular = 1;
       },
       "  Settings:  360 USA Arr PlusReg PrePd 1960 12perYr "},
      {kAmortizationScreen,
       [] {
         extendedOptions = true;
         gSettings.ruleOf78 = 1;
         gSettings.exactMethod = 1;
       },
       "  Settings:  360 Act Arr InclReg PrePd 1960 12perYr "},
      {kInvestmentScreen,
       [] {
         gSettings.exactMethod = 1;
         gSettings.ratePeriods = 64;
       },
       "  Settings:  360 1960 "},
      {kArbitraryLoanScreen, [] { gSettings.exactMethod = 1; }, "  Settings:  360 1960 12perYr "},
  };
  for (const auto& c : cases) {
    gSettings = Settings{};
    extendedOptions = false;
    c.setup();
    EXPECT_EQ(SettingsLineText(c.screen), c.text) << "screen " << c.screen;
  }
}

TEST_F(SettingsLineTest, DrawsRow25InReverseVideoOverWhatWasThere) {
  FillRow(25, 'x', 0x1E);
  Con().FastWrite(25, 1, " Patience.. . .  .", 0x4F);
  DrawSettingsLine(kChronologicalScreen);
  std::string want = "  Settings:  360 1960 12perYr ";
  want.resize(kCols, ' ');
  EXPECT_EQ(Row(25), want);
  for (int col = 1; col <= kCols; ++col) EXPECT_EQ(Con().At(25, col).attr, 0x70) << col;
  EXPECT_EQ(Row(25).substr(13, 3), "360") << "items start at column 14";
}

TEST_F(SettingsLineTest, MortgageScreenBlanksOnlyFiftyColumns) {
  FillRow(25, 'x', 0x1E);
  DrawSettingsLine(kMortgageScreen);
  std::string row = Row(25);
  EXPECT_EQ(row.substr(0, 50), std::string(50, ' '));
  EXPECT_EQ(row.substr(50), std::string(30, 'x'));
  EXPECT_EQ(Con().At(25, 50).attr, 0x70);
  EXPECT_EQ(Con().At(25, 51).attr, 0x1E);
}

TEST_F(SettingsLineTest, NothingWithoutAScreenOrWhileSuppressed) {
  FillRow(25, 'x', 0x1E);
  DrawSettingsLine(kNoScreen);
  EXPECT_EQ(Row(25), std::string(kCols, 'x'));
  settingsLineSuppressed = true;
  DrawSettingsLine(kAmortizationScreen);
  EXPECT_EQ(Row(25), std::string(kCols, 'x'));
}

TEST_F(SettingsLineTest, DefaultsToTheActiveScreen) {
  activeScreen = kInvestmentScreen;
  DrawSettingsLine();
  EXPECT_EQ(Row(25).substr(0, 22), "  Settings:  360 1960 ");
  EXPECT_EQ(Row(25).substr(22), std::string(kCols - 22, ' '));
}

// The heading rows of the frames, as far as the rate column.
struct HeadingCase {
  int screen;
  int row;
  std::string frame;  // the template row with its "otherwise" heading
  int col;            // where the heading starts
  std::string canadian, daily, other;
};

TEST_F(SettingsLineTest, RateHeadingFollowsTheConvention) {
  const HeadingCase cases[] = {
      {kPresentValueScreen, 17, "|                       True    Loan      ", 32, "Canadian",
       " Daily  ", " Loan   "},
      {kPresentValueScreen, 14, "|  Effective True    Loan          ", 21, "Canadian", " Daily  ",
       " Loan   "},
      {kChronologicalScreen, 3, "|                      True    Loan   Single", 32, "Can'dn", "Daily ",
       "Loan  "},
      {kMortgageScreen, 2, "|                %   Cash      Amount       Loan  Monthly", 44,
       "Can'dn", " Daily", " Loan "},
      {kAmortizationScreen, 2, "|    Amount     Loan    Loan   1st Pmt", 23, "Canadian", "  Daily ",
       "  Loan  "},
  };
  for (const auto& c : cases) {
    for (int row = 1; row <= 24; ++row) FillRow(row, ' ', 27);
    Con().FastWrite(c.row, 1, c.frame, 27);
    const std::pair<int, std::string> steps[] = {
        {64, c.daily}, {130, c.canadian}, {12, c.other}, {131, c.canadian}, {52, c.other}};
    for (const auto& [code, text] : steps) {
      gSettings.ratePeriods = static_cast<uint8_t>(code);
      DrawRateHeading(c.screen);
      EXPECT_EQ(Con().ReadText(c.row, c.col, static_cast<int>(text.size())), text)
          << "screen " << c.screen << " code " << code;
      EXPECT_EQ(RateHeadingText(c.screen, code), text);
      // The rest of the row is untouched.
      std::string after = Con().ReadText(c.row, 1, static_cast<int>(c.frame.size()));
      EXPECT_EQ(after.substr(0, c.col - 1), c.frame.substr(0, c.col - 1));
      EXPECT_EQ(Con().At(c.row, c.col).attr, 27);
    }
  }
}

TEST_F(SettingsLineTest, HeadingOnlyWhereTheFrameShowsIt) {
  // A window over the frame (or another layout) hides the place.
  FillRow(17, '#', 0x30);
  FillRow(14, ' ', 27);
  gSettings.ratePeriods = 64;
  DrawRateHeading(kPresentValueScreen);
  EXPECT_EQ(Row(17), std::string(kCols, '#'));
  EXPECT_EQ(Row(14), std::string(kCols, ' '));
  EXPECT_EQ(RateHeadingText(kInvestmentScreen, 64), "");
  EXPECT_EQ(RateHeadingText(kArbitraryLoanScreen, 130), "");
}

TEST_F(SettingsLineTest, SettingsLineRedrawsTheHeading) {
  Con().FastWrite(3, 1, "|                      True    Loan   Single", 27);
  gSettings.ratePeriods = 130;
  DrawSettingsLine(kChronologicalScreen);
  EXPECT_EQ(Con().ReadText(3, 32, 6), "Can'dn");
  EXPECT_EQ(Row(25).substr(13, 17), "360 1960 CAN     ");
}

}  // namespace
}  // namespace qu
