// The time-value screens' modules (Present Value, Chronological,
// Investment). The templates share the helpers of loans/screens.h.
#pragma once

namespace qu {

// Each installs its screen's handlers over the defaults: prepare and show
// (and for the Investment screen leave, which gives the Present Value
// screen its lines back). Start-up calls them in its order.
void RegisterPresentValueScreen();
void RegisterChronologicalScreen();
void RegisterInvestmentScreen();

}  // namespace qu
