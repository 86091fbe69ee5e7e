#include "worksheet/messages.h"

#include <cctype>

namespace qu {
namespace {

class SilentMessages : public Messages {
 public:
  Key MessageBox(std::string_view) override { return Key{27, 1}; }
  bool AskYesNoBox(std::string_view, Key* key) override {
    if (key) *key = Key{27, 1};
    return false;
  }
  void NoticeWithNumber(std::string_view, long) override {}
  void ShowNotice(std::string_view) override {}
  void ClearNotice() override {}
};

SilentMessages silent;
Messages* current = &silent;

}  // namespace

Messages& Msg() { return *current; }

Messages* SetMessages(Messages* m) {
  Messages* prev = current;
  current = m ? m : &silent;
  return prev;
}

Key RecordingMessages::Next() {
  if (answers.empty()) return Key{27, 1};
  Key k = answers.front();
  answers.erase(answers.begin());
  if (k.ch) k.ch = static_cast<uint8_t>(std::toupper(k.ch));
  return k;
}

Key RecordingMessages::MessageBox(std::string_view text) {
  shown.emplace_back(text);
  return Next();
}

bool RecordingMessages::AskYesNoBox(std::string_view text, Key* key) {
  for (;;) {
    Key k = MessageBox(text);
    if (k.ch == 'Y' || k.ch == 'N' || k.ch == 27) {
      if (key) *key = k;
      return k.ch == 'Y';
    }
  }
}

void RecordingMessages::NoticeWithNumber(std::string_view text, long number) {
  shown.push_back(std::string(text) + std::to_string(number));
  Next();
}

void RecordingMessages::ShowNotice(std::string_view text) { shown.emplace_back(text); }

}  // namespace qu
