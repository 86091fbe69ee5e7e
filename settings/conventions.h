// The conventions a calculation runs under: the ten bytes of the settings
// record's computational block as one value. A screen builds it from the
// settings (plus any rule of its own for one calculation) and hands it to
// the engines, so that no calculation has to change the settings to pass a
// convention down; saved worksheets and scripts move the same ten bytes.
#pragma once

#include <cstdint>

#include "settings/settings.h"

namespace qu {

struct Conventions {
  std::uint8_t colaMonth = kColaAnniversary;
  std::uint8_t centuryPivot = 60;
  std::uint8_t ratePeriods = 12;
  std::uint8_t usRule = 0;
  std::uint8_t basis = 1;  // 0 365, 1 360, 2 365/360
  std::uint8_t prepaidFirstInterest = 1;
  std::uint8_t interestInAdvance = 0;
  std::uint8_t balloonPlusRegular = 0;
  std::uint8_t exactMethod = 0;
  std::uint8_t ruleOf78 = 0;

  // D: 365.25 under basis 0, 360 under bases 1 and 2.
  long double DaysPerYear() const { return basis == 0 ? 365.25L : 360.0L; }
  long double YearsPerDay() const { return 1.0L / DaysPerYear(); }

  bool operator==(const Conventions&) const = default;
};

// The block's bytes in record order, and back.
Conventions ConventionsFromBlock(const ComputationalBlock& block);
ComputationalBlock ToComputationalBlock(const Conventions& c);

// The conventions a settings record holds, and the record made to hold them.
Conventions ConventionsOf(const Settings& s);
void PutConventions(const Conventions& c, Settings& s);
// Those of gSettings.
Conventions CurrentConventions();

}  // namespace qu
