// A window with keys of its own is a component run by RunModal: the
// component opens and draws its window, takes each key, click, pointer move
// or paste, and says when it is done; the loop reads the input through the
// console (so the headless mode and a terminal run it alike) and puts back
// what the component covered. A new window derives from ModalOf<its result>,
// draws in Open, answers in OnKey (OnMove and OnPaste when it takes them)
// and is run with RunModal; see the message box in worksheet/prompts.cpp.
#pragma once

#include <string>

#include "shell/console/console.h"

namespace qu {

enum class ModalStep { kStay, kDone };

// The next input of a kEvents component: a pointer that changed cells, a
// key or press to act on, or both. A key is acted on before the events
// behind it are fetched, so what follows it in a script (a screen dump above
// all) sees the screen as that key left it.
struct ModalEvent {
  bool moved = false;
  bool hasKey = false;
  Key key;
};
ModalEvent NextModalEvent();

// How the loop reads input for a component.
enum class ModalInput {
  kKeys,     // keys only; clicks move the pointer and are passed by
  kButtons,  // keys and button presses, the pointer shown while waiting
             // (keys only when there is no mouse)
  kEvents,   // one event at a time, so pointer moves reach OnMove
};

// What the loop puts back when the component is done. Window-stack levels
// the component opened are always closed.
enum class ModalRestore {
  kWindows,  // nothing more: closing the levels brings the picture back
  kScreen,   // the whole picture, cursor, attribute, windows and pointer
  kNothing,  // the component leaves its work on the screen (an echoed answer)
};

class Modal {
 public:
  virtual ~Modal() = default;
  virtual ModalInput Input() const { return ModalInput::kKeys; }
  virtual ModalRestore Restore() const { return ModalRestore::kWindows; }
  // Opens its window and draws. May already be done (a drag that ended).
  virtual ModalStep Open() = 0;
  // A key or, by the input mode, a button press.
  virtual ModalStep OnKey(Key k) = 0;
  // The pointer changed cells (kEvents only).
  virtual ModalStep OnMove() { return ModalStep::kStay; }
  // A paste, which reaches no one as typed keys; passed by unless taken.
  virtual ModalStep OnPaste(const std::string& /*text*/) { return ModalStep::kStay; }
  // One event of a kEvents component: the move, then the key.
  virtual ModalStep OnEvent(const ModalEvent& in);

 protected:
  // A key read by the loop: a paste goes to OnPaste, a key after a lost
  // release forgets the buttons, and the rest goes to OnKey.
  ModalStep Take(Key k);

 private:
  friend void RunModal(Modal& modal);
};

// A component with a result for RunModal to hand back.
template <class R>
class ModalOf : public Modal {
 public:
  R result{};
};

// Runs the component until it is done. A key that comes while a button is
// still counted down means the release was lost (a focus change, a
// multiplexer): the buttons are forgotten before the key is handed on, so
// the next press counts as one. When input runs out or the program fails,
// the exception passes through with the screen as the last input left it,
// for the final picture to show.
void RunModal(Modal& modal);

template <class R>
R RunModal(ModalOf<R>& modal) {
  RunModal(static_cast<Modal&>(modal));
  return modal.result;
}

}  // namespace qu
