// The conventions value is the settings record's computational block: the
// same ten bytes, in and out.
#include "settings/conventions.h"

#include <gtest/gtest.h>

#include "settings/settings.h"

namespace qu {
namespace {

// A record whose ten conventions all differ from the defaults and from
// each other.
Settings Unusual() {
  Settings s;
  s.colaMonth = 7;
  s.centuryPivot = 42;
  s.ratePeriods = 130;
  s.usRule = 1;
  s.basis = 2;
  s.prepaidFirstInterest = 0;
  s.interestInAdvance = 1;
  s.balloonPlusRegular = 1;
  s.exactMethod = 1;
  s.ruleOf78 = 1;
  return s;
}

TEST(Conventions, AreTheComputationalBlock) {
  const Settings s = Unusual();
  const Conventions c = ConventionsOf(s);
  EXPECT_EQ(ConventionsFromBlock(GetComputationalBlock(s)), c);
  EXPECT_EQ(ToComputationalBlock(c), GetComputationalBlock(s));
  EXPECT_EQ(ConventionsFromBlock(ToComputationalBlock(c)), c);
  EXPECT_EQ(ConventionsOf(Settings{}), Conventions{});
  EXPECT_NE(c, Conventions{});
}

TEST(Conventions, PutIntoARecordChangeOnlyTheirBytes) {
  Settings target;
  target.printerName = "SOMETHING";
  target.commas = 0;
  const SettingsImage before = Encode(target);
  PutConventions(ConventionsOf(Unusual()), target);
  const SettingsImage after = Encode(target);
  for (std::size_t i = 0; i < kSettingsSize; ++i) {
    const bool inBlock = i >= kComputationalOffset && i < kComputationalOffset + kComputationalSize;
    if (!inBlock) {
      EXPECT_EQ(after[i], before[i]) << i;
    }
  }
  EXPECT_EQ(ConventionsOf(target), ConventionsOf(Unusual()));
}

TEST(Conventions, DaysPerYearFollowTheBasis) {
  Conventions c;
  c.basis = 0;
  EXPECT_EQ(c.DaysPerYear(), 365.25L);
  c.basis = 1;
  EXPECT_EQ(c.DaysPerYear(), 360.0L);
  c.basis = 2;
  EXPECT_EQ(c.DaysPerYear(), 360.0L);
  EXPECT_EQ(c.YearsPerDay(), 1.0L / 360);
}

}  // namespace
}  // namespace qu
