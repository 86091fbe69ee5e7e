#include "tools/toolmemory.h"

namespace qu {

ToolMemory& SharedToolMemory() {
  static ToolMemory memory;
  return memory;
}

}  // namespace qu
