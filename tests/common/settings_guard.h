// Gives the global settings, the active screen and the rate services back
// as a test found them, however the test ends.
#pragma once

#include "loans/rateconv.h"
#include "settings/settings.h"
#include "worksheet/model.h"

namespace qu::test {

class SettingsGuard {
 public:
  SettingsGuard() : settings_(gSettings), screen_(activeScreen) {}
  ~SettingsGuard() {
    gSettings = settings_;
    activeScreen = screen_;
    RecomputeDaysPerYear();
    BeginComputation();
  }
  SettingsGuard(const SettingsGuard&) = delete;
  SettingsGuard& operator=(const SettingsGuard&) = delete;

 private:
  Settings settings_;
  int screen_;
};

}  // namespace qu::test
