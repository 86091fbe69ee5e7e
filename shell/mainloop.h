// Everything the user sees between start and end: the main menu, the data
// screens and the key dispatcher.
#pragma once

namespace qu {

void RunInteractive();

}  // namespace qu
