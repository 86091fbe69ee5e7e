// The fatal-error screen every abnormal end passes through: fatal signals
// and exceptions that nothing caught.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qu {

// Exit code of an abnormal end (after the fatal-error screen).
inline constexpr int kFatalExitCode = 3;
// Error number shown for an exception that nothing caught; signals show
// their own number.
inline constexpr int kUncaughtExceptionError = 217;

// The failure address shown as two upper-case hexadecimal numbers without
// leading zeros: the fault's offset in the program image, high 16 bits, ":",
// low 16 bits ("1:A2B3").
std::string FailureAddressText(uint64_t offset);

// Line 24 of the fatal-error screen.
std::string FatalErrorLine(int errorNumber, uint64_t offset);
// Line 25 (before it is cleared to the end of the line).
std::string FatalHelpLine();

// Draws the fatal-error screen on the console, waits for a key, sends the
// screen to the print-screen service unless the key was Esc, and clears the
// screen in attribute 7. Input running out ends the wait like Esc, leaving
// the screen as drawn.
void ShowFatalScreen(int errorNumber, uint64_t offset);

// Installs the handler; the handlers in force before are kept.
void InstallFatalHandler();
// Runs after the screen (it may dump the screen and restore the terminal);
// then the process ends with kFatalExitCode.
void SetFatalFinish(std::function<void()> finish);
// How the process then ends; _exit by default. The fuzz harness ends in a
// crash instead, so that the input which led here is kept.
void SetFatalExit(void (*end)(int code));
// Puts the previous handlers back (every orderly exit does this first).
void RestoreFatalHandler();
bool FatalHandlerInstalled();

// Shows the screen for an abnormal end and ends the process.
[[noreturn]] void FatalEnd(int errorNumber, uint64_t offset);

}  // namespace qu
