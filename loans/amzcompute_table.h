// The table of Ctrl-T after a calculation, to the destination the table
// options choose.
#pragma once

#include "loans/amortization.h"
#include "loans/amzcompute_work.h"

namespace qu::amz {

void ProduceTable(Work& w, Amortization& am);

}  // namespace qu::amz
