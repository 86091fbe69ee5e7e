#include "worksheet/checkio.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <new>

#include "worksheet/messages.h"

namespace qu {

// errno onto the result codes the messages know:
//   0                                   -> 0
//   ENOENT 2 (file not found), ENOTDIR/ENAMETOOLONG/ELOOP 3 (path not found),
//   EMFILE/ENFILE 4 (too many open files), EACCES/EPERM/EISDIR/EEXIST/ETXTBSY
//   5 (access denied), EXDEV 17 (not the same device)  -> no message
//   ENOSPC, EDQUOT, EFBIG                -> 101 disk full
//   EBADF: read 104, write 105, else 103 (file not open: no message)
//   EIO: read 104, write 105, else 162
//   EINVAL/ERANGE/EILSEQ on read         -> 106 invalid numeric format
//   EROFS                                -> 150 write protected
//   ENODEV/ENXIO                         -> 151 bad unit
//   EAGAIN/EBUSY/ENOMEDIUM/ETIMEDOUT     -> 152 drive or printer not ready
//   ESPIPE                               -> 156 seek error
//   EMEDIUMTYPE                          -> 157 bad media type
//   EPIPE/ECONNRESET/ENOTCONN: read 161, otherwise 160 (printer off line)
//   anything else                        -> 162 general failure
int IoResultOf(int err, IoDirection direction) {
  const bool reading = direction == IoDirection::kRead;
  const bool writing = direction == IoDirection::kWrite;
  switch (err) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ETXTBSY: return 5;
    case EXDEV: return 17;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return 101;
    case EBADF: return reading ? 104 : writing ? 105 : 103;
    case EIO: return reading ? 104 : writing ? 105 : 162;
    case EINVAL:
    case ERANGE:
    case EILSEQ: return reading ? 106 : 162;
    case EROFS: return 150;
    case ENODEV:
    case ENXIO: return 151;
    case EAGAIN:
    case EBUSY:
    case ENOMEDIUM:
    case ETIMEDOUT: return 152;
    case ESPIPE: return 156;
    case EMEDIUMTYPE: return 157;
    case EPIPE:
    case ECONNRESET:
    case ENOTCONN: return reading ? 161 : 160;
    default: return 162;
  }
}

std::string IoErrorMessage(int code) {
  if (code <= 99 || code == 103) return {};
  char num[16];
  std::snprintf(num, sizeof num, "%3d", code);
  switch (code) {
    case 101: return "Your disk is full.  Press <Esc>, change disks, and try again.";
    case 102:
    case 105: return std::string("File write error (") + num + ").  Please contact Dune & Fable.";
    case 104:
    case 106: return std::string("File read error (") + num + ").  Please contact Dune & Fable.";
    case 150: return "Disk is write protected. Press <Esc>, change disks, and try again.";
    case 152: return "Disk drive or printer not ready.  Fix, then press any key, or <Esc> to exit.";
    case 154: return "CRC error writing to disk.  Press <Esc>, change disks, and try again.";
    case 156:
    case 158: return "Bad disk media.  Press <Esc>, change disks, and try again.";
    case 159: return "Printer is out of paper.  Add paper or press <Esc> to abort.";
    case 160:
    case 161:
    case 162: return "Printer is unplugged or off line.  Fix and retry, or press <Esc> to abort.";
    default: return "Error in output to printer or disk.";
  }
}

namespace {
int lastIoResult = 0;
}

void SetIoResult(int code) { lastIoResult = code; }
int IoResult() { return lastIoResult; }

int CheckIO(int code) {
  std::string text = IoErrorMessage(code);
  if (text.empty()) return code;
  Key k = Msg().MessageBox(text);
  return k.ch == 27 ? 27 : code;
}

int CheckIO() {
  int code = lastIoResult;
  lastIoResult = 0;
  return CheckIO(code);
}

// --- memory ----------------------------------------------------------------

namespace {

uint64_t AvailableBytes() {
  // MemAvailable counts what can be had without swapping; older kernels lack it.
  std::ifstream f("/proc/meminfo");
  std::string key;
  uint64_t kb = 0;
  std::string unit;
  while (f >> key >> kb >> unit)
    if (key == "MemAvailable:") return kb * 1024;
  struct sysinfo si {};
  if (::sysinfo(&si) == 0) return uint64_t(si.freeram) * si.mem_unit;
  return 0;
}

class SystemMemory : public MemoryInfo {
 public:
  bool BlockAvailable(size_t size) override { return size <= LargestFree(); }
  uint64_t TotalFree() override { return AvailableBytes(); }
  uint64_t LargestFree() override {
    uint64_t total = AvailableBytes();
    struct rlimit lim {};
    if (::getrlimit(RLIMIT_AS, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < total)
      return lim.rlim_cur;
    return total;
  }
};

SystemMemory systemMemory;
MemoryInfo* memory = &systemMemory;

}  // namespace

MemoryInfo& Memory() { return *memory; }

MemoryInfo* SetMemoryInfo(MemoryInfo* info) {
  MemoryInfo* prev = memory;
  memory = info ? info : &systemMemory;
  return prev;
}

std::unique_ptr<uint8_t[]> AllocOrReport(size_t size) {
  std::unique_ptr<uint8_t[]> block;
  if (Memory().BlockAvailable(size)) block.reset(new (std::nothrow) uint8_t[size]());
  if (!block) Msg().MessageBox("Out of memory. ");
  return block;
}

std::string MemoryReportText() {
  return "Available memory: " + std::to_string(Memory().TotalFree()) +
         "   Largest single chunk: " + std::to_string(Memory().LargestFree());
}

void ShowMemoryReport() { Msg().MessageBox(MemoryReportText()); }

}  // namespace qu
