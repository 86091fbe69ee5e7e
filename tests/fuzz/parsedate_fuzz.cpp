// Typed dates under every century pivot: a parse either fails marking the
// date invalid, or gives a real calendar date whose day number maps back.
//
// Input: one byte for the pivot (taken modulo 100), then the typed text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "worksheet/dates.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  qu::SetCenturyPivot(data[0] % 100);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  qu::Date d{};
  if (!qu::ParseDate(text, d)) {
    QU_FUZZ_CHECK(d.month == qu::kInvalidMonth);
    return 0;
  }
  QU_FUZZ_CHECK(qu::IsValidDate(d));
  QU_FUZZ_CHECK(d.day >= 1 && d.day <= qu::DaysInMonth(d));
  const std::string shown = qu::DateText(d);
  QU_FUZZ_CHECK(shown.size() == 8);
  // The open-ended date shows as dots, which do not read back as a date.
  if (qu::IsOpenEnded(d)) return 0;
  const qu::DayNumber n = qu::DayNumberOf(d);
  QU_FUZZ_CHECK(n >= qu::kFirstDateOfDay);
  // Day numbers stop short of the last years a date can hold.
  if (n <= qu::kLastDateOfDay) QU_FUZZ_CHECK(qu::DateOf(n) == d);
  return 0;
}
