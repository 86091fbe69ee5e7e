// The common check after a file or printer operation, the mapping of the C
// library's errors onto the result codes it knows, and the memory checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qu {

// Result codes: 0 success; 1..99 the system's own codes (no message);
// 100..106 file errors; 150..162 critical device errors.
enum class IoDirection { kRead, kWrite, kOther };
// Maps an errno value onto a result code (see the table beside it).
int IoResultOf(int err, IoDirection direction);

// The message a result code shows, empty for the codes that show none.
std::string IoErrorMessage(int code);

// The result of the last operation, kept the way callers record it;
// CheckIO() reads and clears it.
void SetIoResult(int code);
int IoResult();

// Shows the code's message through the message box; 27 when the user
// answered it with Esc, otherwise the code (0 for success).
int CheckIO(int code);
int CheckIO();

// --- memory ----------------------------------------------------------------

// What the program may still allocate. The default reads the system's
// available memory; tests install a smaller world.
class MemoryInfo {
 public:
  virtual ~MemoryInfo() = default;
  virtual bool BlockAvailable(size_t size) = 0;
  virtual uint64_t TotalFree() = 0;
  virtual uint64_t LargestFree() = 0;
};
MemoryInfo& Memory();
// Installs a memory view (nullptr: the system's); returns the previous one.
MemoryInfo* SetMemoryInfo(MemoryInfo* info);

// A zeroed block of size bytes, or nullptr after "Out of memory. ".
std::unique_ptr<uint8_t[]> AllocOrReport(size_t size);
// "Available memory: <total>   Largest single chunk: <largest>".
std::string MemoryReportText();
void ShowMemoryReport();

}  // namespace qu
