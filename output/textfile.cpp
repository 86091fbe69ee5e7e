#include "output/textfile.h"

#include <cerrno>
#include <utility>

#include "worksheet/checkio.h"

namespace qu {

namespace {

void ShowWriteError(int err) {
  SetIoResult(IoResultOf(err, IoDirection::kWrite));
  CheckIO();
}

}  // namespace

std::unique_ptr<TextFileSink> TextFileSink::Create(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    ShowWriteError(errno);
    return nullptr;
  }
  return std::unique_ptr<TextFileSink>(new TextFileSink(f));
}

TextFileSink::~TextFileSink() {
  if (f_) std::fclose(f_);
}

bool TextFileSink::Line(const OutputLine& line) {
  // A finished or failed file takes nothing more.
  if (!f_) return false;
  const std::string& text = line.text;
  if (std::fwrite(text.data(), 1, text.size(), f_) != text.size() || std::fputs("\r\n", f_) < 0)
    return Failed(errno);
  return true;
}

bool TextFileSink::Finish() {
  std::FILE* f = std::exchange(f_, nullptr);
  if (!f) return false;
  if (std::fflush(f) != 0 || std::ferror(f)) {
    const int err = errno;
    std::fclose(f);
    return Failed(err);
  }
  if (std::fclose(f) != 0) return Failed(errno);
  return true;
}

bool TextFileSink::Failed(int err) {
  ShowWriteError(err);
  return false;
}

}  // namespace qu
