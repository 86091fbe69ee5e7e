// The menus: the bar on line 1 with its seven pull-downs, the boxed main
// menu of the opening screen, the Settings menu as a box, and the Global
// Options window. A menu never carries out a command: it hands back the
// command of the chosen item (shell/commands.h) and the dispatcher carries
// it out as if its key had been typed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shell/commands.h"
#include "shell/console/console.h"

namespace qu {

constexpr int kMaxMenuItems = 11;

// A menu returns Command::kNone when nothing was chosen, and a pull-down
// Command::kMenuLeft or kMenuRight to ask for its neighbour on the bar.

struct MenuDef {
  // Called with lastScreen before every display: enabled flags, variable texts.
  std::function<void(MenuDef&, int screen)> update;
  int column = 1;  // first column of the item area
  int row = 3;     // first row of the item area
  int width = 0;   // of the item texts and of the highlight bar
  int count = 0;   // items shown, 1..11
  int lastItem = 1;
  int currentItem = 0;  // 0: none highlighted
  bool hotLetters = false;
  bool pullDown = true;
  bool enabled[kMaxMenuItems] = {true, true, true, true, true, true, true, true, true, true, true};
  Key menuKey;
  // An item is chosen by its command's key (CommandKey) as well.
  Command itemCommands[kMaxMenuItems] = {};
  std::string title;
  std::string items[kMaxMenuItems];
};

// Bar positions 0..6, then the boxed main menu.
enum MenuId : int {
  kSystemMenu = 0,
  kFileMenu = 1,
  kEditMenu = 2,
  kSettingsMenu = 3,
  kWindowsMenu = 4,
  kCalcMenu = 5,
  kHelpMenu = 6,
  kMainMenu = 7,
};
constexpr int kBarMenus = 7;

// Builds every menu table afresh (last items back to 1, all enabled).
void InitMenus();
MenuDef& Menu(int id);

// The bar position whose menu key is k, or -1.
int BarPositionOfKey(Key k);
// The bar position a click in column col opens.
int BarPositionAt(int col);

// Line 1: the bar, and the column of each pull-down.
void DrawMenuBar();

// Shows one menu until a choice or a cancel. fromBarPress: opened by the
// left button on the bar (drag mode while it stays down).
Command RunMenu(int screen, MenuDef& menu, bool fromBarPress = false);

// Start at the pointer's column instead of a given position.
constexpr int kBarAtPointer = -1;
// Runs the bar from a position (or kBarAtPointer, which also runs drag mode
// while the left button is down) and returns the command chosen.
Command RunMenuBar(int start);

// The opening screen and main menu. Returns 1..6 a data screen, 125 an
// example was chosen, 254 unload, 255 quit.
int RunMainMenu();
// The Settings menu as a box, with its actions.
void RunSettingsMenu();
// The Global Options window of Ctrl-G.
void RunGlobalOptions();

// The text of the Global Options tasks and their descriptions (1..3).
std::string_view GlobalTaskText(int task);
std::string_view GlobalTaskDescription(int task);

}  // namespace qu
