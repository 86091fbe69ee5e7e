// The tape calculator without its window: keys in, tape lines and the
// entry being typed out. Operators apply strictly in the order typed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/toolmemory.h"

namespace qu {

constexpr int kTapeWidth = 14;
constexpr int kEntryWidth = 12;
constexpr size_t kTapeKept = 200;

constexpr char kCalcError[] = "     ERROR";
constexpr char kCalcOverflow[] = "    OVERFLOW";
constexpr char kCalcBadDate[] = "    BAD DATE";
constexpr char kCalcBadNumber[] = "  BAD NUMBER";

// A value in the 12 columns of the display: a day number as its date text,
// amounts above 100 in the currency form, smaller ones with up to four
// decimals. A date flag outside 0..70000 is dropped.
std::string ShowCalcValue(double value, bool date);

class Calculator {
 public:
  // start: -8888 for none.
  Calculator(double start, bool startDate, ToolMemory& memory);

  // One key of the entry; false when it means nothing here.
  bool Press(char key);

  const std::vector<std::string>& Tape() const { return tape_; }
  // The entry line as it is drawn while typed.
  std::string EntryLine() const;
  // "M=" and the memory, blank when it holds 0.
  std::string MemoryLine() const;
  double Accumulator() const { return acc_; }
  bool AccumulatorIsDate() const { return accDate_ && acc_ >= 0 && acc_ <= 70000; }
  bool HasResult() const { return hasResult_; }

 private:
  void EndEntry(char op);
  bool ReadEntry(double& v, bool& date);
  void Apply(double v, bool date);
  void Print(std::string line);
  void PrintResult();
  void DropOldLines();

  ToolMemory& memory_;
  std::vector<std::string> tape_;
  std::string entry_;
  // A recalled memory or today's date stands in for the typed text.
  bool entryFixed_ = false;
  double fixedValue_ = 0;
  bool fixedDate_ = false;
  double acc_ = 0;
  bool accDate_ = false;
  bool hasResult_ = false;
  char pending_ = '=';
};

}  // namespace qu
