#include "factory/create_reader.h"

#include <new>
#include <string_view>
#include <utility>

#include "filecard/file_card_reader.h"
#include "reader/reader_models.h"
#include "transport/hid_models.h"
#include "transport/serial_reader.h"

namespace talven {
namespace {

// nullptr when memory runs out: the caller reports that, no exception.
template <typename T, typename... Args>
std::unique_ptr<Reader> Make(Args&&... args) {
  return std::unique_ptr<Reader>(new (std::nothrow) T(std::forward<Args>(args)...));
}

// Exact, case-sensitive, and never reads past the name's terminating NUL:
// a shorter name differs at its NUL.
bool HasPrefix(const char* name, std::string_view prefix) {
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (name[i] != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<Reader> CreateReader(const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  // The table lists "TR750P" before "TR750", the one prefix of another.
  for (const models::HidModel& model : models::kHidModels) {
    if (HasPrefix(name, model.prefix)) return Make<HidModelReader>(model);
  }
  if (HasPrefix(name, models::kFileCardPrefix)) return Make<FileCardReader>();
  return Make<SerialReader>();
}

std::unique_ptr<Reader> CreateFileCardReader(std::string directory) {
  return std::make_unique<FileCardReader>(std::move(directory));
}

std::unique_ptr<Reader> CreateUsbReader(std::uint32_t productId,
                                        const platform::UsbInterfaceLocation& where) {
  const models::HidModel* model = models::ModelWithProductId(productId);
  if (model == nullptr) return nullptr;
  auto reader = std::make_unique<HidModelReader>(*model);
  reader->TieToUsbInterface(where);
  return reader;
}

}  // namespace talven
