// The two key tables: function and cursor keys (character 0, by scan code)
// and character keys (by character, upper case), each key bound to a
// command, with the shift bits that choose another command instead; and
// the letters that open menus.
#pragma once

#include <cstdint>
#include <span>

#include "shell/commands.h"
#include "shell/console/console.h"

namespace qu {

struct KeyBinding {
  Key key;  // for a character key only the character counts
  Command command;
  uint8_t shiftMask = 0;  // any of these bits held: `shifted` instead
  Command shifted = Command::kNone;
};

std::span<const KeyBinding> ExtendedKeyTable();
std::span<const KeyBinding> CharacterKeyTable();

// The command a key is bound to under the shift bits held: kNone for an
// unbound extended key, kTypeChar for an unbound character.
Command BoundCommand(Key key, uint8_t shifts);
// A command chosen in a menu under the shift bits held with the key that
// opened the menu: the shifted command of the binding of the command's own
// key, as if that key had been typed.
Command ShiftedChoice(Command chosen, uint8_t shifts);

// A letter that opens a menu, and the cell in which it means something else.
struct MenuLetter {
  uint8_t ch;
  Command menu;
  enum Except : uint8_t { kNever, kInField78, kInField16, kOnComputedCell } except;
};
std::span<const MenuLetter> MenuLetterTable();
// The menu a letter opens in that cell, or kNone.
Command MenuOfLetter(uint8_t ch, int field, bool onComputedCell);

// Whether a toggle field takes a key instead of its command: the printable
// keys other than C, H, O, P, V and X.
bool ToggleFieldTakes(Key key);

}  // namespace qu
