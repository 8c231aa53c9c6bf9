// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "factory/create_reader.h"

#include <array>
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
std::unique_ptr<T> Make(Args&&... args) {
  return std::unique_ptr<T>(new (std::nothrow) T(std::forward<Args>(args)...));
}

// The reader of each HID model, in the table's order: kHidMakers[i] makes the
// class of models::kHidModels[i].
using HidMaker = std::unique_ptr<HidReader> (*)();
template <typename Model>
std::unique_ptr<HidReader> MakeModel() {
  return Make<Model>();
}
constexpr std::array kHidMakers = {
#define TALVEN_HID_VENDOR(vendorId)
#define TALVEN_HID_MODEL(readerClass, prefix, productId, description) \
  HidMaker{&MakeModel<readerClass>},
#include "reader/hid_models.inc"
#undef TALVEN_HID_VENDOR
#undef TALVEN_HID_MODEL
};
static_assert(kHidMakers.size() == models::kHidModels.size());

// The name's first characters, as many as KindOfName reads: never a character
// past the name's terminating NUL.
std::string_view Leading(const char* name) {
  std::size_t length = 0;
  while (length < models::kLongestPrefix && name[length] != '\0') ++length;
  return {name, length};
}

}  // namespace

std::unique_ptr<Reader> CreateReader(const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  const models::NameKind picked = models::KindOfName(Leading(name));
  switch (picked.kind) {
    case models::ReaderKind::kHidModel:
      return kHidMakers[models::IndexOf(*picked.model)]();
    case models::ReaderKind::kFileCard:
      return Make<FileCardReader>();
    case models::ReaderKind::kSerial:
      break;
  }
  return Make<SerialReader>();
}

std::unique_ptr<Reader> CreateFileCardReader(std::string directory) {
  return std::make_unique<FileCardReader>(std::move(directory));
}

std::unique_ptr<Reader> CreateUsbReader(std::uint32_t productId,
                                        const platform::UsbInterfaceLocation& where) {
  const models::HidModel* model = models::ModelWithProductId(productId);
  if (model == nullptr) return nullptr;
  std::unique_ptr<HidReader> reader = kHidMakers[models::IndexOf(*model)]();
  if (!reader) throw std::bad_alloc();
  reader->TieToUsbInterface(where);
  return reader;
}

}  // namespace talven
