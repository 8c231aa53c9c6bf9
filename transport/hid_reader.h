// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// A USB card reader that presents itself as a HID device, found by its vendor
// and product ID. The models (transport/hid_models.h) differ only in those IDs.
//
// Frames travel in fixed-length reports. Output report: report ID 0, a chunk
// of the frame, zero fill. Input reports: report ID (dropped), then payload;
// the first payload byte of a response is its length L, and the rest of the
// response follows in floor(L / P) further reports of P payload bytes each.
//
// Reports carry no sequence number either: which reports count as the
// answer to a command is kept as on a serial line, by the line discipline
// (LineReader, docs/answers.md), the device's path naming its line. The
// system backend claims the device against other processes where it can.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/platform.h"
#include "platform/scoped_handles.h"
#include "reader/reader.h"
#include "transport/line_reader.h"

namespace talven {

class HidReader : public LineReader {
 public:
  // What a search for the model's device found.
  enum class Search : std::uint8_t {
    kFound,
    kNotFound,  // the devices were listed and none is this reader's
    kFailed,    // the system could not list its HID devices
  };

  // How long a whole answer may take, from the write to its last report,
  // before the exchange counts as failed.
  static constexpr std::uint32_t kReportReadTimeoutMs = 5000;
  // How long one output report may wait for the device to take it: as long
  // as an answer, so that one exchange, and a close behind it, stay bounded
  // by twice that.
  static constexpr std::uint32_t kReportWriteTimeoutMs = kReportReadTimeoutMs;
  // A suspect exchange listens behind its frame for the whole answer
  // deadline: a card may take all of it (a key generated on the card), or
  // answer only once it has finished the late command whose answer the frame
  // may be. Queued reports are dropped as on a serial line.
  static constexpr LineTiming kTiming{
      .graceMs = 500, .quietMs = 20, .maxDiscardMs = 1000, .suspectWindowMs = kReportReadTimeoutMs};

  // Destruction never closes the device.
  ~HidReader() override = default;

  std::uint32_t VendorId() const { return vendorId_; }
  std::uint32_t ProductId() const { return productId_; }

  Presence QueryStatus(const char* name) override;
  ReaderHandle Open(const char* name) override;
  bool ReadRaw(std::span<std::uint8_t> buffer, std::uint32_t& delivered) override;
  bool WriteRaw(std::span<const std::uint8_t> bytes) override;

  // Ties this reader to the HID device at one place on the USB (a USB device
  // and one of its interfaces, as pcscd names a reader it found plugged in):
  // from then on the reader looks for that device alone, and takes it only
  // while it is this reader's model; two readers of one model are two readers.
  // Without it, the reader is the first device of its model.
  void TieToUsbInterface(const platform::UsbInterfaceLocation& where) { usbInterface_ = where; }

  // Sets `path` to the first present HID device with this model's vendor and
  // product ID (kFound), or for a reader tied to a place on the USB, to the
  // device there if it has them; empties it otherwise.
  Search FindDevicePath(std::string& path);
  // Sends one output report carrying `chunk` (1 to OutputReportByteLength - 1
  // bytes). True when the device took it within kReportWriteTimeoutMs.
  bool WriteReport(std::span<const std::uint8_t> chunk);
  // Reads one input report and puts its payload at the start of
  // `destination`, which must hold InputReportByteLength - 1 bytes; `count`
  // gets the payload count. True when a report came within
  // kReportReadTimeoutMs.
  bool ReadReport(std::span<std::uint8_t> destination, std::uint32_t& count);

  // What a read of one report with a time limit came to.
  enum class ReportRead : std::uint8_t { kReport, kNone, kFailed };
  ReportRead ReadReportWithin(std::span<std::uint8_t> destination, std::uint32_t& count,
                              std::uint32_t timeoutMs);

  // Valid from a successful Open on.
  platform::HidReportLengths ReportLengths() const { return reportLengths_; }

 protected:
  HidReader(std::uint16_t vendorId, std::uint16_t productId)
      : LineReader(kTiming), vendorId_(vendorId), productId_(productId) {}

 private:
  // One read of the queued reports with no wait; a report found is dropped.
  Input LookAtLine() override;
  // Reads one report within `waitMs` and drops it.
  Input ReadStray(std::uint32_t waitMs, const char* failure) override;
  FrameResult SendCommand(std::span<const std::uint8_t> command, int channel) override;
  // The answer's reports, read into `response`.
  FrameResult TakeAnswer(std::span<std::uint8_t> response,
                         std::span<const std::uint8_t>& answer) override;

  std::uint32_t vendorId_;
  std::uint32_t productId_;
  std::optional<platform::UsbInterfaceLocation> usbInterface_;
  platform::HidReportLengths reportLengths_{};
};

}  // namespace talven
