// A USB card reader that presents itself as a HID device, found by its vendor
// and product ID. The five models differ only in those IDs.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "reader/reader.h"

namespace talven {

class HidReader : public Reader {
 public:
  ~HidReader() override = default;

  std::uint32_t VendorId() const { return vendorId_; }
  std::uint32_t ProductId() const { return productId_; }

 protected:
  HidReader(std::uint16_t vendorId, std::uint16_t productId)
      : vendorId_(vendorId), productId_(productId) {}

 private:
  std::uint32_t vendorId_;
  std::uint32_t productId_;
  // The binding of the system HID services: whole or empty, made by the
  // first search and kept for the object's life.
  [[maybe_unused]] platform::HidLibrary hidLibrary_ = platform::kNone;
  // Valid from a successful Open on.
  [[maybe_unused]] platform::HidReportLengths reportLengths_{};
};

}  // namespace talven
