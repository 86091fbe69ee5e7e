// The pop-up tape calculator over whatever screen is showing.
#pragma once

namespace qu {

// The window, started from the value of the cell under the cursor (none
// when the cursor is on no number or date cell). P puts the result into
// that cell as a typed entry would; Esc and Ctrl-C leave it as it was.
void RunCalculator();

}  // namespace qu
