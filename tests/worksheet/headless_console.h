// A console over the headless back end for the window and prompt tests:
// scripted input, the screen as last shown, and no mouse when asked.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "shell/console/console.h"
#include "shell/console/headless.h"
#include "shell/console/keyscript.h"
#include "worksheet/windows.h"

namespace qu::testing {

class ScriptedBackend : public HeadlessBackend {
 public:
  ScriptedBackend(std::vector<ScriptItem> items, std::ostream& out, bool mouse)
      : HeadlessBackend(std::move(items), out), mouse_(mouse) {}
  bool MousePresent() override { return mouse_; }

 private:
  bool mouse_;
};

// Installs a console reading the script; InitWindows runs on it. When it
// goes, the console it replaced comes back if that one's owner is still alive
// (a nested console in a test), else none is left installed.
class HeadlessConsole {
 public:
  explicit HeadlessConsole(const std::string& script, bool mouse = true) {
    auto parsed = ParseKeyScript(script);
    EXPECT_TRUE(parsed.ok()) << parsed.error;
    auto be = std::make_unique<ScriptedBackend>(parsed.items, out_, mouse);
    backend_ = be.get();
    auto mine = std::make_unique<Console>(std::move(be));
    mine_ = mine.get();
    previousOwner_ = nullptr;
    for (HeadlessConsole* h : Live())
      if (HasConsole() && h->mine_ == &Con()) previousOwner_ = h;
    previous_ = InstallConsole(std::move(mine));
    Live().push_back(this);
    InitWindows();
  }
  ~HeadlessConsole() {
    std::erase(Live(), this);
    if (!HasConsole() || &Con() != mine_) return;  // replaced since: the replacement holds it
    InitWindows();
    const bool ownerAlive = std::find(Live().begin(), Live().end(), previousOwner_) != Live().end() &&
                            previousOwner_->mine_ == previous_.get();
    InstallConsole(ownerAlive ? std::move(previous_) : nullptr);
  }
  HeadlessConsole(const HeadlessConsole&) = delete;
  HeadlessConsole& operator=(const HeadlessConsole&) = delete;

  // The frame the back end was last shown (what the user saw while the
  // program waited for input).
  const Frame& Shown() const { return backend_->LastFrame(); }
  bool ScriptDone() const { return backend_->Exhausted(); }

 private:
  static std::vector<HeadlessConsole*>& Live() {
    static std::vector<HeadlessConsole*> live;
    return live;
  }

  std::ostringstream out_;
  ScriptedBackend* backend_;
  Console* mine_;
  HeadlessConsole* previousOwner_;
  std::unique_ptr<Console> previous_;
};

// Every cell gets a character and attribute from its position, so a lost or
// moved cell shows.
inline void FillPattern(int seed = 0) {
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c)
      Con().At(r, c) = Cell{uint8_t(33 + (r * 7 + c * 3 + seed) % 90), uint8_t(1 + (r + c * 5 + seed) % 254)};
}

inline std::vector<Cell> Snapshot() {
  std::vector<Cell> v;
  Con().SaveScreen(v);
  return v;
}

inline std::string RowText(const Frame& f, int row, int col = 1, int count = kCols) {
  std::string s;
  for (int c = col; c < col + count && c <= kCols; ++c) s += char(f.cells[row - 1][c - 1].ch);
  return s;
}

}  // namespace qu::testing
