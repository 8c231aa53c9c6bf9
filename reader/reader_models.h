// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Reader names and the USB HID reader models: which kind of reader a name
// picks (KindOfName, the one rule of names), and the models' name prefixes and
// USB product IDs, made from the one list of them, reader/hid_models.inc (which
// the build also reads, for the PC/SC driver's bundle and the udev rules). The
// library's reader factory, the PC/SC driver, its tests and the tools (talven
// list, talven's help) all read them here. Constants only, so that a program
// using just the public header may include it too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace talven::models {

struct HidModel {
  std::string_view prefix;
  std::uint16_t productId;
  std::string_view description;
};

// The one vendor ID that all the HID models share.
#define TALVEN_HID_VENDOR(vendorId) inline constexpr std::uint16_t kHidVendorId = vendorId;
#define TALVEN_HID_MODEL(readerClass, prefix, productId, description)
#include "reader/hid_models.inc"
#undef TALVEN_HID_VENDOR
#undef TALVEN_HID_MODEL

// The models, in the order they are tried. (The reader class of each line is
// transport/hid_models.h's business.)
inline constexpr std::array kHidModels = {
#define TALVEN_HID_VENDOR(vendorId)
#define TALVEN_HID_MODEL(readerClass, prefix, productId, description) \
  HidModel{prefix, productId, description},
#include "reader/hid_models.inc"
#undef TALVEN_HID_VENDOR
#undef TALVEN_HID_MODEL
};

// Names of file-backed cards: FILECARD<n>.
inline constexpr std::string_view kFileCardPrefix = "FILECARD";

// The kinds of reader that a name picks.
enum class ReaderKind : std::uint8_t {
  kHidModel,  // a USB HID reader of one of the models
  kFileCard,  // a file-backed card
  kSerial,    // the device name of a serial port
};

// What a reader name picks: its kind, and for a HID model which one.
struct NameKind {
  ReaderKind kind;
  const HidModel* model;  // null unless kind is kHidModel
};

// The kind of reader a name picks, by its first characters (exact and
// case-sensitive): the first model of the table whose prefix it starts with,
// else a file-backed card for a name that starts with kFileCardPrefix, else a
// serial port. Any other place that tells kinds apart asks here. (An empty
// name is a serial one here; the callers refuse it where it is refused.)
constexpr NameKind KindOfName(std::string_view name) {
  for (const HidModel& model : kHidModels) {
    if (name.starts_with(model.prefix)) return {ReaderKind::kHidModel, &model};
  }
  if (name.starts_with(kFileCardPrefix)) return {ReaderKind::kFileCard, nullptr};
  return {ReaderKind::kSerial, nullptr};
}

// The model a reader name picks, or null for a name of another kind.
constexpr const HidModel* ModelNamed(std::string_view name) {
  return KindOfName(name).model;
}

// How many of a name's first characters KindOfName reads at most: the name cut
// there picks what the whole name picks.
inline constexpr std::size_t kLongestPrefix = [] {
  std::size_t longest = kFileCardPrefix.size();
  for (const HidModel& model : kHidModels) {
    if (model.prefix.size() > longest) longest = model.prefix.size();
  }
  return longest;
}();

// The position of a model in kHidModels.
constexpr std::size_t IndexOf(const HidModel& model) {
  return static_cast<std::size_t>(&model - kHidModels.data());
}

// The model with this USB product ID (under kHidVendorId), or null.
constexpr const HidModel* ModelWithProductId(std::uint32_t productId) {
  for (const HidModel& model : kHidModels) {
    if (model.productId == productId) return &model;
  }
  return nullptr;
}

// The product ID of the model with exactly this prefix; fails to compile for
// an unknown one.
consteval std::uint16_t ProductIdOf(std::string_view prefix) {
  for (const HidModel& model : kHidModels) {
    if (model.prefix == prefix) return model.productId;
  }
  throw "no HID model has this prefix";
}

// Whether a HID prefix would take names of file-backed cards: HID models are
// tried first, so a prefix that FILECARD starts with ("F", "FILE") takes them
// all, and one that starts with FILECARD ("FILECARD9") takes some. Either is
// refused, so that every FILECARD<n> name stays a file card's.
constexpr bool TakesFileCardNames(std::string_view prefix) {
  return kFileCardPrefix.starts_with(prefix) || prefix.starts_with(kFileCardPrefix);
}

// The table as the build checks it (cmake/hid_models.cmake), again for a
// build of these sources by other means: every model can be picked by its
// name and leaves the FILECARD names alone, and no product ID stands twice.
consteval bool EveryModelCanBePicked() {
  for (const HidModel& model : kHidModels) {
    if (model.prefix.empty() || KindOfName(model.prefix).model != &model) return false;
  }
  return true;
}
static_assert(EveryModelCanBePicked(),
              "reader/hid_models.inc: a model's prefix starts with the prefix of an earlier "
              "line (or is the same), so no name picks it");

consteval bool NoModelTakesFileCardNames() {
  for (const HidModel& model : kHidModels) {
    if (TakesFileCardNames(model.prefix)) return false;
  }
  return true;
}
static_assert(NoModelTakesFileCardNames(),
              "reader/hid_models.inc: a model's prefix would take FILECARD names (it starts "
              "with FILECARD, or FILECARD starts with it)");

consteval bool ProductIdsDiffer() {
  for (const HidModel& model : kHidModels) {
    if (ModelWithProductId(model.productId) != &model) return false;
  }
  return true;
}
static_assert(ProductIdsDiffer(), "reader/hid_models.inc: two models have one product ID");

}  // namespace talven::models
