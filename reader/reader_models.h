// The USB HID reader models: the name prefix that picks each and its USB
// product ID, made from the one table of them, reader/hid_models.inc (which
// the build also reads, for the PC/SC driver's bundle and the udev rules).
// The library's reader factory, its tests and the tools (talven list,
// talven's help) all read them here. Constants only, so that a program using
// just the public header may include it too.
#pragma once

#include <array>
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
#define TALVEN_HID_MODEL(prefix, productId, description)
#include "reader/hid_models.inc"
#undef TALVEN_HID_VENDOR
#undef TALVEN_HID_MODEL

// The models, in the order they are tried.
inline constexpr std::array kHidModels = {
#define TALVEN_HID_VENDOR(vendorId)
#define TALVEN_HID_MODEL(prefix, productId, description) HidModel{prefix, productId, description},
#include "reader/hid_models.inc"
#undef TALVEN_HID_VENDOR
#undef TALVEN_HID_MODEL
};

// Names of file-backed cards: FILECARD<n>.
inline constexpr std::string_view kFileCardPrefix = "FILECARD";

// The model a reader name picks: the first whose prefix the name starts with
// (the table's order puts TR750P before TR750); null for a name of another kind.
constexpr const HidModel* ModelNamed(std::string_view name) {
  for (const HidModel& model : kHidModels) {
    if (name.starts_with(model.prefix)) return &model;
  }
  return nullptr;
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

}  // namespace talven::models
