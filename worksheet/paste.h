// Text pasted from the terminal goes into the current cell as the cell's
// own typing would take it, never as commands; what the cell cannot take is
// named in a message on line 25.
#pragma once

#include <string>
#include <string_view>

namespace qu {

// A character handed to the current cell as typing hands it: digits and
// blank, comma, minus, slash and period where the cell's format takes them.
// False, with nothing changed, when typing puts no such character there.
bool TypeIntoCell(char c);

// A paste (code page 437, CR for line ends) into the current cell. Blanks
// and line ends around it are dropped; at the cell's first column it
// replaces what the cell shows. It is typed up to the first character the
// cell does not take, a line end, or the cell's last column, and the rest
// is refused with a message. A payments-per-year cell takes one of its
// codes as a whole.
void PasteIntoCell(std::string_view text);

// The refusal message for the text left over and the reason (the
// message box shows it).
std::string PasteRefusal(std::string_view rest, std::string_view reason);

}  // namespace qu
