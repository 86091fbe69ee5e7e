// Rate conventions and the guarded arithmetic every computation shares.
// Pure functions of a conventions value, or for the cells of the settings
// record: no screen I/O, messages go through qu::Msg(). Cells use the rate
// views for display and entry, so this library stands below the worksheet.
#pragma once

#include <cstdint>
#include <string_view>

#include "settings/conventions.h"

namespace qu {

// --- rate-convention codes --------------------------------------------------

// A code is a payments-per-year number (1, 2, 3, 4, 6, 12, 24, 26, 52),
// kDailyCode, or kCanadianBit + n for Canadian quoting with n compoundings.
constexpr int kDailyCode = 64;
constexpr int kCanadianBit = 128;
constexpr int kCanadianSemiAnnual = 130;

// 365/360 as the basis-2 scaling of quoted rates.
constexpr long double kBasisRatio = 1.0138888888888888L;

inline bool IsCanadianCode(int code) { return (code & kCanadianBit) != 0; }
inline bool IsDailyCode(int code) { return code == kDailyCode; }
// True for the payments-per-year numbers a line may carry.
bool IsPaymentFrequency(int code);
// "yearly" .. "weekly" for 1, 2, 3, 4, 6, 12, 24, 26, 52; empty otherwise.
std::string_view FrequencyName(int code);

// --- days per year ----------------------------------------------------------

// D: 365.25 for basis 0, 360 for bases 1 and 2, as the cells use it.
// Working values, recomputed by ApplySettings and when the settings' basis
// changes; a calculation takes D from the conventions it is given.
void SetDaysPerYear(int basis);
// Recomputes from gSettings.basis.
void RecomputeDaysPerYear();
// Start-up: registers RecomputeDaysPerYear as a settings listener (so that
// ApplySettings and SetComputationalKeywords refresh D) and computes D once.
void InstallRateServices();
long double DaysPerYear();
long double YearsPerDay();

// m for a code: 26 -> D/14, 52 -> D/7, 64 -> D, 128+n -> n, else the code.
long double PeriodsPerYear(int code);
long double PeriodsPerYear(int code, const Conventions& conv);

// --- conversions (rates as fractions) ---------------------------------------

// m(e^(delta/m) - 1): the rate compounded m times a year equal to delta.
long double ToNominalRate(long double delta, int code);
long double ToNominalRate(long double delta, int code, const Conventions& conv);
// m ln(1 + j/m): the inverse.
long double ToContinuousRate(long double j, int code);
long double ToContinuousRate(long double j, int code, const Conventions& conv);

// Loan screens: stored nominal rate at the line's code -> the quoted rate
// under gSettings.ratePeriods (daily / Canadian) and basis 2, and back.
long double LoanRateForDisplay(long double stored, int lineCode);
long double LoanRateFromEntry(long double entered, int lineCode);

// Views of a true (continuous) rate on the Present Value and Chronological
// screens; the numbers are the cell states that name the typed view.
enum RateView : uint8_t {
  kTrueRateView = 2,
  kLoanRateView = 3,
  kEffectiveRateView = 4,
};
// The true rate delta stored for a value typed in a view; code is the
// convention recorded on the line. Applies the 365/360 scaling under basis 2.
long double TrueRateFromView(long double entered, int view, int code);
// The value shown in a view for a stored true rate (the reverse steps).
long double TrueRateToView(long double delta, int view, int code);
// Both under the basis and day count of conv.
long double TrueRateFromView(long double entered, int view, int code, const Conventions& conv);
long double TrueRateToView(long double delta, int view, int code, const Conventions& conv);

// --- computation status -----------------------------------------------------

// An error was reported during this computation: write no results.
extern bool calcAborted;
// A guarded routine met a bad argument: iterations stop.
extern bool numericFault;
// Clears both flags; every computation starts with it.
void BeginComputation();

// --- guarded numerical routines (extended precision) ------------------------

long double SafeExp(long double x);
long double SafeLn(long double x);
long double SafeSqrt(long double x);
long double Power(long double a, long double b);
// (-b - sqrt(b^2 - 4ac)) / 2a: the smaller root when a > 0.
long double QuadraticRoot(long double a, long double b, long double c);
// Half a cent and below goes toward zero; negatives mirror positives.
long double RoundToCents(long double x);
// Greatest integer not above x.
long long FloorToInt(long double x);
// False for the sentinels -7777 and -8888.
bool IsKnownValue(long double x);

// --- reporting ---------------------------------------------------------------

// Each shows its message and sets the flags as the failure table says.
void ReportOverflow();          // both flags
void ReportInconsistency();     // both flags
void ReportTimeTooLong();       // once per computation; sets calcAborted
// "Insufficient data on screen - no " + what + " can be calculated."
// (what cut to 12 characters); sets calcAborted.
void ReportInsufficientData(std::string_view what);
// " Patience.. . .  ." on row 25 until the next redraw of the settings line.
void ShowPatience();

}  // namespace qu
