// TEMPORARY stand-in until the real main loop lands: it opens one screen
// (--screen N, else the settings' last screen, else Amortization) through
// its prepare and show handlers and reads keys until Esc. No dispatching,
// no menus, no settings saved. Replace this file as a whole.
#include "shell/mainloop.h"

#include "settings/settings.h"
#include "shell/console/console.h"
#include "shell/startup.h"
#include "worksheet/model.h"

namespace qu {

void RunInteractive() {
  int kind = StartOptions().screen;
  if (kind < 0) kind = (gSettings.lastScreen >= 1 && gSettings.lastScreen <= 6) ? gSettings.lastScreen : 4;
  if (kind >= 1 && kind <= 6) {
    ScreenHandlers& h = Handlers(kind);
    if (h.prepare) h.prepare();
    if (h.show) h.show(false);
  }
  Con().Present();
  while (Con().ReadKey().ch != 27) {
  }
}

}  // namespace qu
