// An output sink that keeps every line it receives, with an opener that
// hands it out for every request (and keeps the requests), so that what a
// table, a report or a screen copy writes can be read back.
#pragma once

#include <memory>
#include <vector>

#include "output/opener.h"

namespace qu::test {

class RecordingSink : public OutputSink {
 public:
  explicit RecordingSink(OutputDestination destination = OutputDestination::kScreen)
      : destination_(destination) {}

  OutputDestination Destination() const override { return destination_; }
  bool Line(const OutputLine& line) override {
    lines.push_back(line);
    return failAfter < 0 || static_cast<int>(lines.size()) < failAfter;
  }
  bool Feed(int n) override {
    feeds += n;
    return OutputSink::Feed(n);
  }
  bool Finish() override {
    ++finished;
    return true;
  }

  std::vector<std::string> Texts() const {
    std::vector<std::string> v;
    for (const OutputLine& l : lines) v.push_back(l.text);
    return v;
  }

  // Every request gets this sink (it stays owned by the test).
  OutputOpener Opener() {
    return [this](const OutputRequest& request) {
      requests.push_back(request);
      OpenedOutput out;
      out.sink = std::make_unique<Forward>(*this);
      out.notice = "  sent to the recorder.";
      return out;
    };
  }

  std::vector<OutputLine> lines;
  std::vector<OutputRequest> requests;
  int feeds = 0;
  int finished = 0;
  int failAfter = -1;  // the n-th line fails

 private:
  class Forward : public OutputSink {
   public:
    explicit Forward(OutputSink& to) : to_(to) {}
    OutputDestination Destination() const override { return to_.Destination(); }
    bool Line(const OutputLine& line) override { return to_.Line(line); }
    bool Feed(int n) override { return to_.Feed(n); }
    bool Finish() override { return to_.Finish(); }

   private:
    OutputSink& to_;
  };
  OutputDestination destination_;
};

}  // namespace qu::test
