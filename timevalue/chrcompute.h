// The Chronological screen's compute handler: reads block 7's lines, runs
// the computation and stores what it solved as computed cells.
#pragma once

#include "timevalue/chronological.h"

namespace qu {

// Mode 1 is the Enter key: it computes only while a calculation is pending
// (status bit 2) and then moves the cursor on; every other mode computes.
void ComputeChronological(int mode);

// Installs ComputeChronological as the compute handler of screen 2.
void RegisterChronologicalCompute();

// Block 7's lines as the computation reads them, and the store of a
// finished computation's changed cells (drawn, then the block redrawn).
std::vector<ChronoLine> ReadChronologicalLines();
void StoreChronologicalLines(const Chronology& c);

// Where the working values of a computation sit in a block-7 line record
// (after the Per Yr slot): deposit mode (16-bit), deposit interest, growth
// factor and per-period factor (reals), deposit count and kind (16-bit).
int ChronologicalWorkingOffset();
constexpr int kChronologicalWorkingBytes = 30;

// The last computation's rate search (scripts and tests).
const RateSearch& LastChronologicalRateSearch();

}  // namespace qu
