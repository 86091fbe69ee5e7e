#include "output/opener.h"

#include "output/textfile.h"

namespace qu {

namespace {

OutputOpener installed;

OpenedOutput OpenByDefault(const OutputRequest& request) {
  OpenedOutput out;
  if (request.destination != OutputDestination::kWordProcessor) return out;
  out.sink = TextFileSink::Create(request.path);
  out.failed = !out.sink;
  if (out.sink) out.notice = "  " + request.title + " sent to file \"" + request.path + "\".";
  return out;
}

}  // namespace

OutputOpener SetOutputOpener(OutputOpener opener) {
  OutputOpener previous = std::move(installed);
  installed = std::move(opener);
  return previous;
}

OpenedOutput OpenOutput(const OutputRequest& request) {
  return installed ? installed(request) : OpenByDefault(request);
}

}  // namespace qu
