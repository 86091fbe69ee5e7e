// The Mortgage screen's compute handler: reads the lines of block 5, solves
// them with loans/mortgage.h, stores the results as computed cells, and runs
// the APR comparison window and the what-if table dialogue.
#pragma once

#include <vector>

#include "loans/mortgage.h"

namespace qu {

// Installs the compute handler of the Mortgage screen. Call after the
// screen's own registration (which installs prepare and show).
void RegisterMortgageCompute();

// Compute requests: 0 calculate the current line, 1 Enter (calculate when
// pending, then the next cell), 2 what-if table, 16 compare APRs.
void MortgageCompute(int request);

// A line of block 5 as the computation sees it: entered and defaulted cells
// are given, computed and blank cells (and a "?" on the screen) are not.
MortgageLine ReadMortgageLine(int line);
// The same with the computed cells taken as values (for deciding which
// lines are complete).
MortgageLine ReadMortgageLineAsShown(int line);

// Solves the current line, or every line of the block; the first error
// stops with its message and the cursor on the cell. False on an error.
bool CalculateMortgage(bool allLines);

// The comparison window for two lines (the same line gives the single-line
// report).
void CompareMortgages(int lineA, char letterA, int lineB, char letterB);

// The what-if dialogue on a line, the generated lines and the recalculation.
void WhatIfTable(int line);

// Screen row of a block-5 line, 0 when it is out of the window.
int MortgageLineRow(int line);

}  // namespace qu
