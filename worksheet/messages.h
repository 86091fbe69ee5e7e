// How every module reports to the user: one-line messages and simple
// questions on row 25. Engines and file code talk only to this interface, so
// tests drive them with a recording sink and no terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/console/console.h"

namespace qu {

class Messages {
 public:
  virtual ~Messages() = default;
  // Shows text on line 25 in the message attribute, discards keys typed
  // ahead, waits for one key and restores the line. The key's character is
  // upper-cased; extended keys have ch 0.
  virtual Key MessageBox(std::string_view text) = 0;
  // Repeats MessageBox until Y, N or Esc. True for Y; key gets the key.
  virtual bool AskYesNoBox(std::string_view text, Key* key = nullptr) = 0;
  // A notice on line 25 with a number, waiting for a key.
  virtual void NoticeWithNumber(std::string_view text, long number) = 0;
  // A notice shown without waiting (the Patience notice); cleared by
  // ClearNotice or the next message.
  virtual void ShowNotice(std::string_view text) = 0;
  virtual void ClearNotice() = 0;
};

// The installed sink (never null: a silent sink that answers Esc is the default).
Messages& Msg();
// Installs a sink; returns the previous one. The caller keeps ownership.
Messages* SetMessages(Messages* m);

// A sink for tests and scripts: records every text and answers from a queue
// of keys (Esc when the queue is empty).
class RecordingMessages : public Messages {
 public:
  std::vector<std::string> shown;
  std::vector<Key> answers;

  Key MessageBox(std::string_view text) override;
  bool AskYesNoBox(std::string_view text, Key* key = nullptr) override;
  void NoticeWithNumber(std::string_view text, long number) override;
  void ShowNotice(std::string_view text) override;
  void ClearNotice() override {}

 private:
  Key Next();
};

// Installs a sink for the life of a scope.
class ScopedMessages {
 public:
  explicit ScopedMessages(Messages* m) : prev_(SetMessages(m)) {}
  ~ScopedMessages() { SetMessages(prev_); }
  ScopedMessages(const ScopedMessages&) = delete;
  ScopedMessages& operator=(const ScopedMessages&) = delete;

 private:
  Messages* prev_;
};

}  // namespace qu
