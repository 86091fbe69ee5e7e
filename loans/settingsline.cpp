#include "loans/settingsline.h"

#include <string_view>
#include <vector>

#include "settings/settings.h"
#include "shell/console/console.h"
#include "worksheet/model.h"

namespace qu {

bool settingsLineSuppressed = false;

namespace {

constexpr int kSettingsRow = 25;
constexpr uint8_t kReverseAttribute = 0x70;
constexpr int kMortgageBlankColumns = 50;

// The three forms of a heading: Canadian, daily, any other convention.
struct HeadingForms {
  std::string_view canadian, daily, other;
};

// Where a frame carries its loan-rate heading. Rows are candidates (the
// Present Value frame moves it with the fourth-block option); only a place
// that shows one of the forms is rewritten.
struct HeadingPlace {
  std::vector<int> rows;
  int col;
};

const HeadingForms* FormsOf(int screen) {
  static const HeadingForms pv{"Canadian", " Daily  ", " Loan   "};
  static const HeadingForms chr{"Can'dn", "Daily ", "Loan  "};
  static const HeadingForms mtg{"Can'dn", " Daily", " Loan "};
  static const HeadingForms amz{"Canadian", "  Daily ", "  Loan  "};
  switch (screen) {
    case kPresentValueScreen: return &pv;
    case kChronologicalScreen: return &chr;
    case kMortgageScreen: return &mtg;
    case kAmortizationScreen: return &amz;
    default: return nullptr;
  }
}

std::vector<HeadingPlace> PlacesOf(int screen) {
  switch (screen) {
    case kPresentValueScreen: return {{{17}, 32}, {{14}, 21}};
    case kChronologicalScreen: return {{{3}, 32}};
    // The loan frames start on row 1 or 2 depending on the title; the
    // heading text itself tells which.
    case kMortgageScreen: return {{{2, 3}, 44}};
    case kAmortizationScreen: return {{{2, 3}, 23}};
    default: return {};
  }
}

bool IsDataScreen(int screen) { return screen >= kPresentValueScreen && screen <= kScreenKinds; }

std::string_view BasisName(int basis) {
  switch (basis) {
    case 1: return "360";
    case 2: return "365/360";
    default: return "365";
  }
}

}  // namespace

std::string SettingsLineText(int screen) {
  if (!IsDataScreen(screen) || screen == kMortgageScreen) return {};
  const Settings& s = gSettings;
  std::string t = "  Settings:  ";
  auto item = [&t](std::string_view text) {
    t += text;
    t += ' ';
  };
  if (screen == kPresentValueScreen) {
    std::string cola = "COLA:";
    if (s.colaMonth == kColaAnniversary)
      cola += "Ann";
    else if (s.colaMonth == kColaContinuous)
      cola += "Cnt";
    else
      cola += std::to_string(s.colaMonth);
    item(cola);
  }
  item(BasisName(s.basis));
  if (screen == kAmortizationScreen) {
    if (extendedOptions)
      item(s.usRule ? "USA" : "Act");
    else if (s.ruleOf78)
      item("R78");
    item(s.interestInAdvance == 0 || extendedOptions ? "Arr" : "Adv");
    if (extendedOptions) item(s.balloonPlusRegular == 1 ? "PlusReg" : "InclReg");
    item(s.prepaidFirstInterest ? "PrePd" : "No-PrePd");
  }
  item("19" + std::to_string(s.centuryPivot));
  if ((screen == kPresentValueScreen || screen == kChronologicalScreen) && s.exactMethod)
    item("Exact");
  if (screen != kInvestmentScreen) {
    int code = s.ratePeriods;
    if (code == 64)
      item("DAY");
    else if (code >= 128 && code <= 130)
      item("CAN");
    else
      item(std::to_string(code) + "perYr");
  }
  return t;
}

void DrawSettingsLine(int screen) {
  if (settingsLineSuppressed || !IsDataScreen(screen) || !HasConsole()) return;
  Console& con = Con();
  if (screen == kMortgageScreen) {
    con.FastWrite(kSettingsRow, 1, std::string(kMortgageBlankColumns, ' '), kReverseAttribute);
  } else {
    std::string t = SettingsLineText(screen);
    if (t.size() < static_cast<size_t>(kCols)) t.resize(kCols, ' ');
    t.resize(kCols);
    con.FastWrite(kSettingsRow, 1, t, kReverseAttribute);
  }
  DrawRateHeading(screen);
}

void DrawSettingsLine() { DrawSettingsLine(activeScreen); }

std::string RateHeadingText(int screen, int ratePeriods) {
  const HeadingForms* f = FormsOf(screen);
  if (!f) return {};
  if (ratePeriods & 128) return std::string(f->canadian);
  if (ratePeriods == 64) return std::string(f->daily);
  return std::string(f->other);
}

void DrawRateHeading(int screen) {
  const HeadingForms* f = FormsOf(screen);
  if (!f || !HasConsole()) return;
  Console& con = Con();
  std::string want = RateHeadingText(screen, gSettings.ratePeriods);
  int width = static_cast<int>(want.size());
  for (const HeadingPlace& p : PlacesOf(screen)) {
    for (int row : p.rows) {
      std::string there = con.ReadText(row, p.col, width);
      if (there != f->canadian && there != f->daily && there != f->other) continue;
      con.FastWrite(row, p.col, want, con.At(row, p.col).attr);
    }
  }
}

}  // namespace qu
