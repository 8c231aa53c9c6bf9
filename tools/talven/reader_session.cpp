// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tools/talven/reader_session.h"

#include "tools/talven/errors.h"
#include "tools/talven/hid_access.h"
#include "tools/talven/interrupts.h"
#include "tools/talven/reader_names.h"

namespace talven::tool {
namespace {

// The hint follows the kind of reader that the name picks. For a HID model, a node this user
// cannot open is reported before a node in use, and only the first node found is named.
std::string OpenFailure(const std::string& name) {
  const std::string quoted = "\"" + name + "\"";
  const models::NameKind picked = KindOfName(name);
  switch (picked.kind) {
    case ReaderKind::kHidModel: {
      const auto nodes = NodesWithoutAccess(models::kHidVendorId, picked.model->productId);
      if (!nodes.empty()) return "cannot open reader " + quoted + ": " + NoAccessMessage(nodes[0]);
      const auto held = NodesInUse(models::kHidVendorId, picked.model->productId);
      if (!held.empty()) return "cannot open reader " + quoted + ": " + InUseMessage(held[0]);
      return "cannot open reader " + quoted + ": no such USB reader is attached, or it is busy";
    }
    case ReaderKind::kFileCard: {
      const std::string suffix = name.substr(kFileCardPrefix.size());
      // A name that is only the file-card prefix has no card number after it.
      if (suffix.empty()) return "cannot open reader " + quoted + ": a card number must follow";
      // The image file is "CardImage" plus the suffix, so the suffix 1 points to CardImage1.
      return "cannot open reader " + quoted + ": CardImage" + suffix +
             " in the current directory is no usable card image (check it with "
             "\"talven card show CardImage" +
             suffix + "\")";
    }
    // Serial names leave the switch and get the serial-port message after it.
    case ReaderKind::kSerial:
      break;
  }
  return "cannot open reader " + quoted +
         ": no serial port of that name can be opened (missing, busy, or not a serial port)";
}

}  // namespace

ReaderSession::ReaderSession(std::string name, Tracer& tracer)
    : name_(std::move(name)), tracer_(tracer) {
  // This check comes before the interrupt check and the open, so an empty name is reported as bad
  // input.
  if (name_.empty()) throw InputError("the reader name is empty");
  // A pending stop throws before CT_open, so there is no handle to close.
  StopIfInterrupted();
  const auto began = Tracer::Clock::now();
  handle_ = CT_open(name_.c_str());
  tracer_.Record(began, Tracer::Clock::now(),
                 "CT_open(\"" + name_ + "\") -> " + std::to_string(handle_));
  // A handle of 0 means the open failed; the constructor throws, so the destructor never runs and
  // CT_close is not called with 0.
  if (handle_ == 0) throw Failure(OpenFailure(name_));
}

ReaderSession::~ReaderSession() {
  const auto began = Tracer::Clock::now();
  // The destructor cannot report a failure, so the close result only goes to the trace.
  const std::int32_t result = CT_close(handle_);
  tracer_.Record(began, Tracer::Clock::now(), "CT_close -> " + std::to_string(result));
}

CardReset ReaderSession::ResetCard() {
  CardReset reset;
  // The length is passed in as the buffer size and read back as the ATR size; 255 is the largest
  // value a uint8_t can hold.
  std::uint8_t atr[255] = {};
  std::uint8_t length = sizeof atr;
  StopIfInterrupted();
  const auto began = Tracer::Clock::now();
  reset.statusWord = ICC_reset(handle_, &length, atr);
  const auto ended = Tracer::Clock::now();
  // The ATR is kept only on success; otherwise it stays empty and the trace line shows no ATR.
  if (reset.statusWord == TALVEN_SW_SUCCESS) reset.atr.assign(atr, atr + length);
  // The timing covers the library call alone, not the trace record.
  reset.milliseconds = std::chrono::duration<double, std::milli>(ended - began).count();
  tracer_.Record(began, ended,
                 "ICC_reset -> " + HexWord(reset.statusWord) +
                     (reset.atr.empty() ? std::string() : ", ATR " + ToHex(reset.atr)));
  return reset;
}

Exchange ReaderSession::Transmit(std::span<const std::uint8_t> apdu) {
  Exchange exchange;
  exchange.command.assign(apdu.begin(), apdu.end());
  std::uint8_t response[255] = {};
  std::uint8_t length = sizeof response;
  StopIfInterrupted();
  const auto began = Tracer::Clock::now();
  exchange.statusWord =
      ICC_tsi_api(handle_, static_cast<std::uint32_t>(apdu.size()), apdu.data(), &length, response);
  const auto ended = Tracer::Clock::now();
  // The length byte is left as it was on some failures: trust it only with an answer.
  if (exchange.statusWord != TALVEN_SW_NO_ANSWER && exchange.statusWord != TALVEN_SW_NO_READER) {
    // Any other status word, error words included, keeps what the library wrote, up to the
    // returned length.
    exchange.data.assign(response, response + length);
  }
  exchange.milliseconds = std::chrono::duration<double, std::milli>(ended - began).count();
  tracer_.Record(began, ended,
                 "ICC_tsi_api " + ToHex(apdu) + " -> " + HexWord(exchange.statusWord) +
                     (exchange.data.empty() ? std::string() : ", data " + ToHex(exchange.data)));
  return exchange;
}

}  // namespace talven::tool
