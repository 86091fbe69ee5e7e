// The attribute palette: one colour and one black-and-white value per use,
// chosen by the console's colour flag.
#pragma once

#include <cstdint>

namespace qu {

enum class PaletteUse : uint8_t {
  kDataScreen,     // data-screen text and frames
  kHeaderEditor,   // header editor text
  kBar,            // menu bar, key-label line, blank line 25 of a data screen
  kSelectedTitle,  // selected bar title, Alt marker
  kOpeningBox,     // opening-screen box
  kMenu,           // menus and dialog boxes
  kMessage,        // the message box on line 25
  kSettingsField,  // field being typed into on the settings screens
  kWindowTitle,    // title of a titled window
};

struct PaletteEntry {
  uint8_t colour;
  uint8_t mono;
};

PaletteEntry PaletteOf(PaletteUse use);
// The value for the current display (Con().ColorMode()).
uint8_t Attr(PaletteUse use);

}  // namespace qu
