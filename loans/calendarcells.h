// The calendar as the cells see it: years on the active screen, and typed
// rates and dates re-read when the conventions change.
#pragma once

#include "worksheet/dates.h"

namespace qu {

// YearsBetween for the active screen.
long double YearsBetween(Date a, Date b);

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

}  // namespace qu
