// The one memory the calculator and the calendar share for the whole run:
// a value and whether it is a day number.
#pragma once

namespace qu {

struct ToolMemory {
  double value = 0;
  bool date = false;
};

ToolMemory& SharedToolMemory();

}  // namespace qu
