// A USB card reader that presents itself as a HID device, found by its vendor
// and product ID. The five models differ only in those IDs.
//
// Frames travel in fixed-length reports. Output report: report ID 0, a chunk
// of the frame, zero fill. Input reports: report ID (dropped), then payload;
// the first payload byte of a response is its length L, and the rest of the
// response follows in floor(L / P) further reports of P payload bytes each.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/platform.h"
#include "platform/scoped_handles.h"
#include "reader/reader.h"

namespace talven {

class HidReader : public Reader {
 public:
  // Internal results of binding and searching; they never leave the class.
  static constexpr std::int32_t kLibraryDoesNotLoad = 10;
  static constexpr std::int32_t kEntryPointMissing = 20;
  static constexpr std::int32_t kNoPathBuffer = 50;
  static constexpr std::int32_t kSearchFailed = 60;

  // How long one input report may take before the read counts as failed.
  static constexpr std::uint32_t kReportReadTimeoutMs = 5000;

  // Destruction gives back the reference that the binding took; it never
  // closes the device.
  ~HidReader() override = default;

  std::uint32_t VendorId() const { return vendorId_; }
  std::uint32_t ProductId() const { return productId_; }

  std::int32_t QueryStatus(const char* name, std::int32_t* status) override;
  std::int32_t Close() override;
  ReaderHandle Open(const char* name) override;
  ReaderHandle MoveHandle(ReaderHandle lowest) override;
  std::uint32_t ReadRaw(std::span<std::uint8_t> buffer, std::uint32_t& delivered) override;
  std::uint32_t WriteRaw(std::span<const std::uint8_t> bytes) override;

  // Binds the system HID services unless this object already holds a
  // binding: 0, kLibraryDoesNotLoad or kEntryPointMissing. A failed binding
  // leaves nothing bound, so the next call starts again.
  std::int32_t BindHidLibrary();
  // Sets *path to the first present device interface whose path carries this
  // model's "vid_%04x&pid_%04x", or to the empty text when none does: 0.
  // kNoPathBuffer for a null path, kSearchFailed when the search cannot be made.
  std::int32_t FindDevicePath(std::string* path);
  // Sends one output report carrying `chunk` (1 to OutputReportByteLength - 1
  // bytes): 1, or 0.
  std::uint32_t WriteReport(std::span<const std::uint8_t> chunk);
  // Reads one input report and puts its payload at the start of
  // `destination`, which must hold InputReportByteLength - 1 bytes; `count`
  // gets the payload count. 1, or 0.
  std::uint32_t ReadReport(std::span<std::uint8_t> destination, std::uint32_t& count);

  // Valid from a successful Open on.
  platform::HidReportLengths ReportLengths() const { return reportLengths_; }

 protected:
  HidReader(std::uint16_t vendorId, std::uint16_t productId)
      : vendorId_(vendorId), productId_(productId) {}

 private:
  std::uint32_t vendorId_;
  std::uint32_t productId_;
  // The binding of the system HID services: whole or empty, made by the
  // first search and kept for the object's life.
  platform::ScopedHidLibrary hidLibrary_;
  platform::HidReportLengths reportLengths_{};
};

}  // namespace talven
