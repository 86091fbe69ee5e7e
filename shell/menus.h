// The menus: the bar on line 1 with its seven pull-downs, the boxed main
// menu of the opening screen, the Settings menu as a box, and the Global
// Options window. A menu never carries out a command: it hands back the key
// of the chosen item and the dispatcher treats it as typed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shell/console/console.h"

namespace qu {

constexpr int kMaxMenuItems = 11;

// What a menu returns when nothing was chosen.
constexpr Key kNothingChosen{255, 0};
// What a pull-down returns to ask for its neighbour on the bar.
constexpr Key kMenuLeft{0, 75};
constexpr Key kMenuRight{0, 77};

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
  Key itemKeys[kMaxMenuItems];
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
Key RunMenu(int screen, MenuDef& menu, bool fromBarPress = false);

// Start at the pointer's column instead of a given position.
constexpr int kBarAtPointer = -1;
// Runs the bar from a position (or kBarAtPointer, which also runs drag mode
// while the left button is down) and returns the final key.
Key RunMenuBar(int start);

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

// The places menus reach into other subsystems. Every hook may be left
// empty; an empty hook does nothing (and answers false or "").
struct MenuHooks {
  std::function<bool()> exampleRunning;
  std::function<void(std::string_view code, std::string_view topic)> showHelpTopic;
  std::function<void(std::string_view extension)> chooseScript;
  std::function<bool(std::string_view code)> chooseExample;
  // Settings screens 1..4: Computational, Printer, Directories, Display.
  std::function<void(int screen)> settingsScreen;
  std::function<void()> editHeader;
  std::function<void()> chooseHeader;
  std::function<void()> checkHeader;
  // Returns true when the attributes changed.
  std::function<bool()> applyColourMode;
  // The copy-screen question without the spreadsheet choice; printer or file.
  std::function<void(bool visibleOnly)> copyScreen;
  std::function<void(bool visibleOnly)> printScreen;
  // Global operations: the mask question (empty: cancelled), then the task.
  std::function<std::string()> askGlobalMask;
  std::function<void(std::string_view mask)> globalMerge;
  std::function<void(std::string_view mask)> globalPrint;
  std::function<void(std::string_view mask)> globalTable;
  // Whether the field takes pasting from the clipboard; unset: not in
  // toggle, short-integer or output-only fields.
  std::function<bool(int field)> fieldTakesPasting;
};
MenuHooks& GetMenuHooks();

}  // namespace qu
