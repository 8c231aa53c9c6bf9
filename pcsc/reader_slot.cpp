// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "pcsc/reader_slot.h"

#include <algorithm>
#include <utility>

#include "factory/create_reader.h"
#include "platform/platform.h"
#include "reader/reader_models.h"

namespace talven::pcsc {

namespace {
// The ATR and any answer fit in one frame of the reader.
constexpr std::size_t kAnswerCapacity = kMaxFramePayload;
}  // namespace

RESPONSECODE ReaderSlot::Attach(DeviceName name) {
  sync::MutexLock lock(mutex_);
  Drop();
  name_ = std::move(name);
  attached_ = true;
  lastProbeTick_.reset();
  if (!name_.usb) {
    EnsureOpen();
    return IFD_SUCCESS;
  }
  // pcscd names a USB reader as soon as its interface appears, which may be
  // before the kernel has made its hidraw node and udev has given it its
  // access: give that a moment, then give up.
  platform::Platform& system = platform::CurrentPlatform();
  const std::uint32_t start = system.TickMs();
  while (!EnsureOpen()) {
    if (system.TickMs() - start >= kUsbSettleTimeMs) {
      attached_ = false;
      name_ = {};
      return IFD_COMMUNICATION_ERROR;
    }
    system.SleepMs(kUsbSettlePollMs);
  }
  return IFD_SUCCESS;
}

RESPONSECODE ReaderSlot::Detach() {
  sync::MutexLock lock(mutex_);
  Drop();
  attached_ = false;
  name_ = {};
  return IFD_SUCCESS;
}

std::unique_ptr<Reader> ReaderSlot::MakeReader() const {
  switch (name_.Kind()) {
    case models::ReaderKind::kFileCard:
      // Its card images in the entry's directory (none: the current one, as
      // for any other program).
      if (!name_.directory.empty()) return CreateFileCardReader(name_.directory);
      break;
    case models::ReaderKind::kHidModel:
      // A USB reader pcscd found: of the device's model, tied to that one
      // device (ParseDeviceName takes the models' product IDs only).
      if (name_.usb) {
        return CreateUsbReader(name_.usb->productId,
                               {name_.usb->bus, name_.usb->address, name_.usb->interface});
      }
      break;
    case models::ReaderKind::kSerial:
      break;
  }
  return CreateReader(name_.reader.c_str());
}

bool ReaderSlot::EnsureOpen() {
  if (reader_) return true;
  if (!attached_) return false;
  std::unique_ptr<Reader> reader = MakeReader();
  if (!reader || reader->Open(name_.reader.c_str()) == 0) return false;
  reader_ = std::move(reader);
  return true;
}

void ReaderSlot::Drop() {
  if (reader_) reader_->Close();  // a failed close leaves nothing we could still use
  reader_.reset();
  atrLength_ = 0;
  present_ = false;
}

void ReaderSlot::DropAfterFailure() {
  Drop();
  // An answer may still be on its way: the line is not reopened and reset by
  // a presence check before the probe interval has passed. (A reader opened
  // on it sooner clears it first anyway, while holding the slot's lock.)
  lastProbeTick_ = platform::CurrentPlatform().TickMs();
}

RESPONSECODE ReaderSlot::Power(DWORD action, std::span<UCHAR> atr, DWORD& atrLength) {
  sync::MutexLock lock(mutex_);
  atrLength = 0;
  switch (action) {
    case IFD_POWER_UP:
    case IFD_RESET:  // the reader knows only one kind of reset
      if (PowerUp() != PowerUpResult::kPowered || atrLength_ > atr.size()) {
        return IFD_ERROR_POWER_ACTION;
      }
      std::copy_n(atr_.begin(), atrLength_, atr.begin());
      atrLength = static_cast<DWORD>(atrLength_);
      return IFD_SUCCESS;
    case IFD_POWER_DOWN:
      // The reader has no power-down command: the card stays as it is, but
      // it counts as unpowered, and its ATR is gone.
      atrLength_ = 0;
      return IFD_SUCCESS;
    default:
      return IFD_NOT_SUPPORTED;
  }
}

ReaderSlot::PowerUpResult ReaderSlot::PowerUp() {
  atrLength_ = 0;
  std::array<std::uint8_t, kAnswerCapacity> answer{};
  std::uint8_t length = answer.size();
  Answer reset = Answer::Failure(Fault::kNoAnswer);
  // A file card settles at its opening whether it has a card: one that had
  // none then is opened afresh, as the image may have come since. A
  // terminal's own status word, whatever it is, is no such case.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!EnsureOpen()) {
      present_ = false;
      return PowerUpResult::kNoCard;
    }
    length = answer.size();
    reset = reader_->ResetCard(&length, answer.data());
    if (!reset.Is(Fault::kNoCard) || attempt == 1) break;
    Drop();
  }
  if (reset.Is(Fault::kNoAnswer)) {
    DropAfterFailure();
    return PowerUpResult::kNoAnswer;
  }
  if (!reset.IsSuccess()) {
    present_ = false;
    return PowerUpResult::kNoCard;
  }
  present_ = true;
  if (length == 0 || length > kMaxAtr) return PowerUpResult::kUnusableAtr;
  std::copy_n(answer.begin(), length, atr_.begin());
  atrLength_ = length;
  return PowerUpResult::kPowered;
}

RESPONSECODE ReaderSlot::Transmit(std::span<const UCHAR> command, PUCHAR response,
                                  DWORD& responseLength) {
  const DWORD capacity = responseLength;
  responseLength = 0;
  // Refused whole, before the reader's lock: one frame carries the command,
  // and no part of a longer one may reach the card.
  if (command.empty() || command.size() > kMaxCommand) return IFD_COMMUNICATION_ERROR;
  sync::MutexLock lock(mutex_);
  if (atrLength_ == 0) {
    // pcscd powers an idle card down, and a connection that leaves the card
    // as it is may then send an APDU without powering it up again. A card
    // that is there is powered up first, as pcscd would; only a card that
    // the reset does not find is reported absent, as Presence then does too.
    switch (PowerUp()) {
      case PowerUpResult::kPowered:
        break;
      case PowerUpResult::kNoCard:
        return IFD_ICC_NOT_PRESENT;
      case PowerUpResult::kNoAnswer:
      case PowerUpResult::kUnusableAtr:
        return IFD_COMMUNICATION_ERROR;
    }
  }

  std::array<std::uint8_t, kAnswerCapacity> answer{};
  std::uint8_t length = answer.size();
  const Answer status = reader_->Transmit(static_cast<std::uint32_t>(command.size()),
                                          command.data(), &length, answer.data(), kCardChannel);
  if (status.IsFault()) {
    // A failed exchange alone does not take the card away (a file card
    // exchanges no APDUs at all). After no answer only a line that is down
    // is closed; one that is up stays open with the card as it was, and the
    // reader brings the line back in step before its next command.
    if (status.Is(Fault::kNoAnswer) && !reader_->LineIsUp()) DropAfterFailure();
    return IFD_COMMUNICATION_ERROR;
  }
  if (std::size_t{length} + 2 > capacity) return IFD_ERROR_INSUFFICIENT_BUFFER;
  std::copy_n(answer.begin(), length, response);
  response[length] = static_cast<UCHAR>(status.GetStatusWord() >> 8);
  response[length + 1] = static_cast<UCHAR>(status.GetStatusWord() & 0xFF);
  responseLength = length + 2u;
  return IFD_SUCCESS;
}

RESPONSECODE ReaderSlot::Presence() {
  if (!mutex_.TryLock()) return present_ ? IFD_ICC_PRESENT : IFD_ICC_NOT_PRESENT;
  sync::MutexLock lock(mutex_, sync::kAdoptLock);
  if (!attached_) return IFD_ICC_NOT_PRESENT;

  // File cards and HID readers answer by name, without touching a device.
  const std::unique_ptr<Reader> asker = MakeReader();
  const talven::Presence status =
      asker ? asker->QueryStatus(name_.reader.c_str()) : talven::Presence::kUndetermined;
  if (status == talven::Presence::kPresent) {
    present_ = true;
  } else if (status == talven::Presence::kAbsent) {
    Drop();  // an unplugged HID reader comes back under a new device node
  } else {
    Probe();
  }
  return present_ ? IFD_ICC_PRESENT : IFD_ICC_NOT_PRESENT;
}

void ReaderSlot::Probe() {
  // A powered card is there unless its line has gone: looked at without
  // sending anything (an exchange that fails tells the rest).
  if (atrLength_ != 0) {
    if (reader_ && !reader_->LineIsUp()) Drop();
    return;
  }
  const std::uint32_t now = platform::CurrentPlatform().TickMs();
  if (lastProbeTick_ && now - *lastProbeTick_ < kProbeIntervalMs) return;
  lastProbeTick_ = now;
  if (!EnsureOpen()) {
    present_ = false;
    return;
  }
  std::array<std::uint8_t, kAnswerCapacity> answer{};
  std::uint8_t length = answer.size();
  const Answer reset = reader_->ResetCard(&length, answer.data());
  if (reset.Is(Fault::kNoAnswer)) {
    DropAfterFailure();
  } else {
    present_ = reset.IsSuccess();
  }
}

RESPONSECODE ReaderSlot::Atr(std::span<UCHAR> value, DWORD& length) {
  sync::MutexLock lock(mutex_);
  if (value.size() < atrLength_) return IFD_ERROR_INSUFFICIENT_BUFFER;
  std::copy_n(atr_.begin(), atrLength_, value.begin());
  length = static_cast<DWORD>(atrLength_);
  return IFD_SUCCESS;
}

bool ReaderSlot::Powered() {
  sync::MutexLock lock(mutex_);
  return atrLength_ != 0;
}

DeviceName ReaderSlot::Name() {
  sync::MutexLock lock(mutex_);
  return name_;
}

}  // namespace talven::pcsc
