#include "settings/conventions.h"

namespace qu {

Conventions ConventionsFromBlock(const ComputationalBlock& b) {
  Conventions c;
  c.colaMonth = b[0];
  c.centuryPivot = b[1];
  c.ratePeriods = b[2];
  c.usRule = b[3];
  c.basis = b[4];
  c.prepaidFirstInterest = b[5];
  c.interestInAdvance = b[6];
  c.balloonPlusRegular = b[7];
  c.exactMethod = b[8];
  c.ruleOf78 = b[9];
  return c;
}

ComputationalBlock ToComputationalBlock(const Conventions& c) {
  return {c.colaMonth,
          c.centuryPivot,
          c.ratePeriods,
          c.usRule,
          c.basis,
          c.prepaidFirstInterest,
          c.interestInAdvance,
          c.balloonPlusRegular,
          c.exactMethod,
          c.ruleOf78};
}

// Field by field rather than through the file image: cells ask for the
// conventions on every redraw.
Conventions ConventionsOf(const Settings& s) {
  Conventions c;
  c.colaMonth = s.colaMonth;
  c.centuryPivot = s.centuryPivot;
  c.ratePeriods = s.ratePeriods;
  c.usRule = s.usRule;
  c.basis = s.basis;
  c.prepaidFirstInterest = s.prepaidFirstInterest;
  c.interestInAdvance = s.interestInAdvance;
  c.balloonPlusRegular = s.balloonPlusRegular;
  c.exactMethod = s.exactMethod;
  c.ruleOf78 = s.ruleOf78;
  return c;
}

void PutConventions(const Conventions& c, Settings& s) {
  PutComputationalBlock(ToComputationalBlock(c), s);
}

Conventions CurrentConventions() { return ConventionsOf(gSettings); }

}  // namespace qu
