#include "worksheet/lineeditor.h"

#include <algorithm>
#include <optional>

#include "worksheet/modal.h"
#include "worksheet/windows.h"

namespace qu {

CharSet CharsOf(std::string_view chars) {
  CharSet set;
  for (char c : chars) set.set(static_cast<uint8_t>(c));
  return set;
}

CharSet PrintableChars() {
  CharSet set;
  for (int c = 32; c <= 127; ++c) set.set(size_t(c));
  return set;
}

namespace {

class Editor : public ModalOf<Key> {
 public:
  Editor(std::string& text, int maxLength, const CharSet& allowed, bool mouse)
      : text_(text), max_(std::clamp(maxLength, 1, 255)), allowed_(allowed) {
    Console& con = Con();
    row_ = con.CursorRow();
    start_ = con.CursorCol();
    mouse_ = mouse && con.MousePresent();
  }

  ModalInput Input() const override { return mouse_ ? ModalInput::kButtons : ModalInput::kKeys; }
  // The text stays where it was edited.
  ModalRestore Restore() const override { return ModalRestore::kNothing; }

  ModalStep Open() override {
    Console& con = Con();
    operatorMode_ = text_ == kOperatorModeText;
    if (operatorMode_) text_.clear();
    Draw(0);
    if (int(text_.size()) > max_) text_.resize(size_t(max_));
    pos_ = 1;
    PlaceCursor();
    if (mouse_) con.MoveMouse(row_, start_);
    SetEntryCursor();
    return ModalStep::kStay;
  }

  ModalStep OnKey(Key k) override {
    std::optional<Key> end = Handle(k);
    if (!end && operatorMode_) end = OperatorEnd(k);
    if (end) {
      result = *end;
      return ModalStep::kDone;
    }
    SetEntryCursor();
    return ModalStep::kStay;
  }

  ModalStep OnPaste(const std::string& text) override {
    // Pasted text is typed; its line ends and tabs end nothing.
    for (char c : text)
      if (uint8_t(c) >= 32 && uint8_t(c) <= 127) Handle(Key{uint8_t(c), 0});
    SetEntryCursor();
    return ModalStep::kStay;
  }

 private:
  int Len() const { return int(text_.size()); }

  // The text from the start column, blanking what a shorter text left
  // behind; kept inside the window so nothing wraps or scrolls.
  void Draw(int oldLen) {
    Console& con = Con();
    std::string shown = text_;
    if (int(shown.size()) < oldLen) shown.resize(size_t(oldLen), ' ');
    int room = con.Window().right - start_ + 1;
    if (room < int(shown.size())) shown.resize(size_t(std::max(room, 0)));
    con.FastWrite(row_, start_, shown, con.TextAttr());
  }

  void PlaceCursor() { Con().SetCursor(row_, start_ + pos_ - 1); }

  std::optional<Key> Handle(Key k) {
    Console& con = Con();
    const int old = Len();
    if (k.code() == kMouseRightCode || k.ch == 27) {
      text_.clear();
      return Key{27, 0};
    }
    if (k.code() == kMouseLeftCode) {
      int col = con.MouseCol();
      if (con.MouseRow() == row_ && col >= start_ && col < con.CursorCol()) {
        pos_ = col - start_ + 1;
        PlaceCursor();
      }
      return std::nullopt;
    }
    if (k.ch == 13) return operatorMode_ ? Key{'=', 0} : k;
    if (k.ch == 0) {
      switch (k.scan) {
        case 80: return k;  // Down
        case 72:            // Up
          text_ = std::string{'\0', char(72)};
          return k;
        case 75:
          if (pos_ > 1) --pos_;
          break;
        case 77:
          if (pos_ <= Len() && pos_ < max_) ++pos_;
          break;
        case 71: pos_ = 1; break;
        case 79: pos_ = std::min(Len() + 1, max_); break;
        case 82:
          // No keyboard keeps the Insert toggle here: the key switches it.
          con.SetToggles(uint8_t(con.ShiftState() ^ kInsertState));
          SetEntryCursor();
          break;
        case 83:
          if (pos_ <= Len()) {
            text_.erase(size_t(pos_ - 1), 1);
            Draw(old);
          }
          break;
        default:
          if (k.scan >= 59 && k.scan <= 68) return k;  // F1..F10
          break;
      }
      PlaceCursor();
      return std::nullopt;
    }
    if (k.ch == 8) {
      if (pos_ > 1) {
        text_.erase(size_t(pos_ - 2), 1);
        --pos_;
        Draw(old);
        PlaceCursor();
      }
      return std::nullopt;
    }
    if (k.ch >= 32 && k.ch <= 127 && allowed_.test(k.ch)) {
      const char c = char(k.ch);
      if (con.ShiftState() & kInsertState) {
        text_.insert(size_t(pos_ - 1), 1, c);
        if (Len() > max_) text_.resize(size_t(max_));
      } else if (pos_ <= Len()) {
        text_[size_t(pos_ - 1)] = c;
      } else {
        text_.push_back(c);
      }
      if (pos_ < max_) ++pos_;
      Draw(old);
      PlaceCursor();
    }
    return std::nullopt;
  }

  std::optional<Key> OperatorEnd(Key k) {
    switch (k.ch) {
      case '%': return Key{'=', 0};
      case '*': case '+': case '-': case '/': case '=': case 'X': case '^': case 'x': return k;
      case 'M': case 'R': case 'T': case 'm': case 'r': case 't': {
        text_ = std::string(1, char(k.ch & ~0x20));
        return Key{'=', 0};
      }
      default: return std::nullopt;
    }
  }

  std::string& text_;
  const int max_;
  const CharSet& allowed_;
  bool mouse_ = false;
  bool operatorMode_ = false;
  int row_ = 1, start_ = 1, pos_ = 1;
};

}  // namespace

Key EditLine(std::string& text, int maxLength, const CharSet& allowed, bool mouse) {
  Editor editor(text, maxLength, allowed, mouse);
  return RunModal(editor);
}

Key EditLineAndNewLine(std::string& text, int maxLength, const CharSet& allowed, bool mouse) {
  Key k = EditLine(text, maxLength, allowed, mouse);
  Con().WriteLn();
  return k;
}

}  // namespace qu
