// Calendar services of the computations: years between dates under the day
// basis, day counts, moving dates by years and days, comparing dates, and
// the re-expression of typed rates and dates when the conventions change.
#pragma once

#include <cstdint>

#include "settings/conventions.h"
#include "worksheet/dates.h"

namespace qu {

// Years from b to a (negative when a is earlier) under gSettings.basis for
// the given screen: basis 1 is 30/360 everywhere; basis 2, and basis 0 on
// the Present Value, Chronological and Investment screens (and off any data
// screen), divide the day difference by D; basis 0 on the Mortgage,
// Amortization and Arbitrary loan screens is actual/actual by calendar year.
long double YearsBetween(Date a, Date b, int screen);
// The same for the active screen.
long double YearsBetween(Date a, Date b);
// The same under the basis of conv.
long double YearsBetween(Date a, Date b, int screen, const Conventions& conv);

// Basis 1: year*360 + month*30 + day; otherwise the day number.
long DayCount(Date d);
long DayCount(Date d, const Conventions& conv);

// d moved by a real number of years: more than 128 in size reports
// "Error - time period too long." (once per computation) and leaves d; an
// invalid d, or a result outside the years a Date holds, becomes invalid.
Date AddYears(Date d, long double years);
Date AddYears(Date d, long double years, const Conventions& conv);
// The date n days after d (invalid when d is invalid or out of range).
Date AddDays(Date d, long n);

// 1 when a is later, 0 when equal, -1 when earlier; a blank date is later
// than any real date and two blank dates are equal.
int CompareDates(Date a, Date b);

// The last day of its month, or for freq 24 also the 15th.
bool IsMonthEnd(Date d, int freq);

// After gSettings.ratePeriods changed from oldCode to newCode: every rate on
// the true-rate screens typed as a loan rate is re-stored so that the number
// the user typed reads the same under the new convention. The caller
// redraws.
void ReexpressRates(int oldCode, int newCode);

// After centuryPivot changed: every date cell of the Present Value,
// Chronological and Amortization screens whose two-digit year the old pivot
// put in one century and the new pivot puts in the other moves by 100
// years. The caller redraws.
void RereadCenturyDates(int oldPivot, int newPivot);

// Both of the above for a change of conventions, doing only what changed
// (settings screens, loaded worksheets).
void ApplyConventionChange(int oldPivot, int newPivot, int oldCode, int newCode);

// A two-digit-year placement the pivot re-reading applies to one date:
// the date moved by 100 years, or d itself when it does not move.
Date RereadUnderPivot(Date d, int oldPivot, int newPivot);

}  // namespace qu
