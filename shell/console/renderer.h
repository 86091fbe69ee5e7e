// Turns 80 x 25 frames of CP437 cells into terminal output, writing only the
// cells that changed since the last frame. No I/O: the caller sends the bytes.
#pragma once

#include <cstdint>
#include <string>

#include "shell/console/console.h"
#include "shell/console/palette.h"

namespace qu {

// What the terminal understands, as the back end found out from terminfo
// and the environment.
struct RenderCaps {
  ColorDepth depth = ColorDepth::TrueColor;
  std::string cursorNormal = "\x1b[?25h\x1b[3 q";  // blinking underline
  std::string cursorBlock = "\x1b[?25h\x1b[1 q";   // blinking block
  std::string cursorHidden = "\x1b[?25l";
};

// The SGR sequence that sets the colours of a DOS attribute (foreground in
// the low four bits, background with intensity in the high four; no blink).
std::string SgrOfAttr(uint8_t attr, ColorDepth depth);

class Renderer {
 public:
  explicit Renderer(RenderCaps caps = {});

  // Bytes that change what the terminal shows into f (empty when nothing
  // changed). The first call, and the first after Invalidate, repaints all.
  std::string Render(const Frame& f);

  // The terminal's picture is unknown (resumed, resized, cleared).
  void Invalidate() {
    known_ = false;
    shapeKnown_ = false;
  }

  const RenderCaps& Caps() const { return caps_; }
  void SetCaps(const RenderCaps& caps);

 private:
  void MoveTo(std::string& out, const Frame& f, int row, int col);
  void SetColors(std::string& out, uint8_t attr);
  void PutGlyph(std::string& out, uint8_t ch);

  RenderCaps caps_;
  bool known_ = false;
  Frame shown_;
  // Where the terminal cursor is (0 when unknown) and the colours in force
  // (-1 when unknown).
  int row_ = 0, col_ = 0;
  int fg_ = -1, bg_ = -1;
  bool shapeKnown_ = false;
  CursorShape shape_ = CursorShape::Normal;
};

}  // namespace qu
