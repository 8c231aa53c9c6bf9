#include "reader/create_reader.h"

#include <array>
#include <new>
#include <string_view>

#include "filecard/file_card_reader.h"
#include "transport/hid_models.h"
#include "transport/serial_reader.h"

namespace talven {
namespace {

template <typename T>
Reader* Make() {
  return new (std::nothrow) T();
}

struct Model {
  std::string_view prefix;
  Reader* (*make)();
};

// Tried in this order: "TR750P" must come before "TR750".
constexpr std::array<Model, 6> kModels = {{
    {"LINKSAFE", &Make<LinksafeReader>},
    {"QBX", &Make<QbxReader>},
    {"TR750P", &Make<Tr750pReader>},
    {"TR750", &Make<Tr750Reader>},
    {"FILECARD", &Make<FileCardReader>},
    {"RX200", &Make<Rx200Reader>},
}};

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
  for (const Model& model : kModels) {
    if (HasPrefix(name, model.prefix)) return std::unique_ptr<Reader>(model.make());
  }
  return std::unique_ptr<Reader>(Make<SerialReader>());
}

}  // namespace talven
