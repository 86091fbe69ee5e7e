// The program's commands: what a key, a menu item, and a script or an
// example may ask for. Each has a name (the one scripts use) and the key
// that stands for it in menus; the key tables (shell/keytable.h) bind keys
// to them and RunCommand (shell/dispatch.h) carries them out.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "shell/console/console.h"

namespace qu {

enum class Command : uint8_t {
  kNone,
  // The menus; a pull-down's Left and Right ask for its neighbour.
  kSystemMenu,
  kFileMenu,
  kEditMenu,
  kSettingsMenu,
  kWindowsMenu,
  kCalcMenu,
  kHelpMenu,
  kMenuAtPointer,
  kMenuLeft,
  kMenuRight,
  // Help, examples and scripts.
  kContextHelp,
  kHelpIndex,
  kAbout,
  kExamplesThisScreen,
  kExamplesAllScreens,
  kChooseScript,
  kLeaveExample,
  // Saved screens.
  kSaveScreen,
  kSaveIntoExamples,
  kOpenScreen,
  kOpenExamples,
  kNewScreen,
  // Output.
  kOutputChoices,
  kPrintScreen,
  kTable,
  kGlobalOptions,
  // Screens.
  kGoPresentValue,
  kGoChronological,
  kGoMortgage,
  kGoAmortization,
  kGoInvestment,
  kGoArbitraryLoan,
  kGoLastScreen,
  kGoMainMenu,
  kRefresh,
  // Calculation.
  kCalculate,
  kEnter,
  kScreenSpecial,
  kExtendedOptions,
  kVariableRate,
  kFillExtendedOptions,
  kLifeExpectancy,
  // Tools.
  kCalculator,
  kCalendar,
  // Settings and headers.
  kComputationalSettings,
  kPrinterSettings,
  kDirectorySettings,
  kDisplaySettings,
  kEditHeader,
  kChooseHeader,
  // The program.
  kExit,
  kExitOrUnload,
  kUnload,
  kVersion,
  kMemoryReport,
  // Cursor movement.
  kUp,
  kDown,
  kPageUp,
  kPageDown,
  kCellStart,
  kCellEnd,
  kLeft,
  kRight,
  kBlockFirstField,
  kBlockLastField,
  kPreviousBlock,
  kNextBlock,
  kNextField,
  kPreviousField,
  kNewRow,
  kClick,
  // Editing.
  kTypeChar,
  kPasteText,
  kDeleteChar,
  kBlankCell,
  kInsertToggle,
  kBackspace,
  kClearCell,
  kClearLine,
  kInsertLine,
  kCopyLine,
  kDeleteLine,
  kMarkToSolve,
  kHarden,
  kOpenEndedDate,
  kToday,
  kCopyToClipboard,
  kPasteClipboard,
  kFlipToggle,
  kCount
};

inline constexpr int kCommandCount = static_cast<int>(Command::kCount);

struct CommandInfo {
  Command command;
  std::string_view name;
  // The key that stands for the command in menus; (255, 0) for none.
  Key key;
  // Carried out only with the cursor in a cell of the screen.
  bool needsCell;
};

// The table, in the order of the enumeration.
const CommandInfo& InfoOf(Command c);
std::string_view CommandName(Command c);
Key CommandKey(Command c);
std::optional<Command> CommandNamed(std::string_view name);

}  // namespace qu
