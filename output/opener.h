// How a producer gets the sink of its destination: one opener serves every
// table, report and screen copy, so that the output features connect all
// of them by installing it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "output/sink.h"

namespace qu {

// What a producer asks for: the destination and, for a file, its path.
struct OutputRequest {
  OutputDestination destination = OutputDestination::kScreen;
  std::string path;
  // What the output is, for the line that says where it went.
  std::string title;
};

struct OpenedOutput {
  std::unique_ptr<OutputSink> sink;  // null: the destination takes nothing
  // The text the key line shows first once everything arrived.
  std::string notice;
  // Set when opening failed and the user has been told.
  bool failed = false;
};

using OutputOpener = std::function<OpenedOutput(const OutputRequest& request)>;

// The output features install the opener of every destination; until then
// the word-processor file is written by TextFileSink and every other
// destination takes nothing. Returns the previous opener.
OutputOpener SetOutputOpener(OutputOpener opener);
OpenedOutput OpenOutput(const OutputRequest& request);

}  // namespace qu
