// Typed numbers: a parse either fails with the blank value or gives a
// finite one, and the cell formatter fills its width with it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "worksheet/numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  double v = 0;
  const bool ok = qu::ParseNumber(text, v);
  QU_FUZZ_CHECK(qu::NumberOrBlank(text) == (ok ? v : -8888));
  if (!ok) {
    QU_FUZZ_CHECK(v == -8888);
    return 0;
  }
  QU_FUZZ_CHECK(std::isfinite(v));
  // Wide enough for the shortest scientific form of any double.
  for (const int width : {12, 14, 17})
    for (const bool commas : {false, true})
      QU_FUZZ_CHECK(qu::FormatAmount(v, width, commas).size() == std::size_t(width));
  qu::FormatReal(v, 14);
  return 0;
}
