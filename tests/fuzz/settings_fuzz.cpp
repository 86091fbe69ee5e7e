// SETTINGS.% as the file system gives it, whatever it holds: the record
// decodes from any image, and what loads is saved and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "worksheet/messages.h"

namespace {

// Each text within its slot in the file image.
bool TextsFit(const qu::Settings& s) {
  return s.headerFile.size() <= 8 && s.lifeTable.size() <= 8 && s.spouseLifeTable.size() <= 8 &&
         s.swapPath.size() <= 80 && s.initCodes.size() <= 80 && s.emphasisOnCodes.size() <= 80 &&
         s.emphasisOffCodes.size() <= 80 && s.resetCodes.size() <= 80 &&
         s.printerName.size() <= 40 && s.screensPath.size() <= 80 &&
         s.wordProcessorPath.size() <= 80 && s.spreadsheetPath.size() <= 80;
}

void CheckImage(const std::uint8_t* data, std::size_t size) {
  qu::SettingsImage img{};
  for (std::size_t i = 0; i < size && i < img.size(); ++i) img[i] = data[i];
  const qu::Settings once = qu::Decode(img);
  QU_FUZZ_CHECK(TextsFit(once));
  const qu::SettingsImage encoded = qu::Encode(once);
  QU_FUZZ_CHECK(qu::Encode(qu::Decode(encoded)) == encoded);
}

void CheckFile(const std::uint8_t* data, std::size_t size) {
  const std::string path = qu::homeDirectory + qu::kSettingsFileName;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    QU_FUZZ_CHECK(out.good());
  }
  qu::gSettings = qu::Settings{};
  qu::LoadSettings();
  QU_FUZZ_CHECK(TextsFit(qu::gSettings));
  const qu::SettingsImage loaded = qu::Encode(qu::gSettings);
  QU_FUZZ_CHECK(qu::WriteFileReplacing(path, loaded.data(), loaded.size()));
  qu::gSettings = qu::Settings{};
  QU_FUZZ_CHECK(qu::LoadSettings());
  QU_FUZZ_CHECK(qu::Encode(qu::gSettings) == loaded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static qu::RecordingMessages messages;
  qu::SetMessages(&messages);
  qu::homeDirectory = qu::fuzz::ScratchDir();
  CheckImage(data, size);
  CheckFile(data, size);
  messages.shown.clear();
  return 0;
}
