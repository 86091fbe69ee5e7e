#include "worksheet/palette.h"

#include "shell/console/console.h"

namespace qu {

PaletteEntry PaletteOf(PaletteUse use) {
  switch (use) {
    case PaletteUse::kDataScreen: return {27, 7};
    case PaletteUse::kHeaderEditor: return {30, 112};
    case PaletteUse::kBar: return {126, 112};
    case PaletteUse::kSelectedTitle: return {48, 15};
    case PaletteUse::kOpeningBox: return {71, 112};
    case PaletteUse::kMenu: return {48, 112};
    case PaletteUse::kMessage: return {79, 112};
    case PaletteUse::kSettingsField: return {79, 15};
    case PaletteUse::kWindowTitle: return {127, 112};
  }
  return {7, 7};
}

uint8_t Attr(PaletteUse use) {
  PaletteEntry e = PaletteOf(use);
  return Con().ColorMode() ? e.colour : e.mono;
}

}  // namespace qu
