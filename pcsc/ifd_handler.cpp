// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The driver's entry points, as pcscd loads them from libifd-talven.so.
//
// pcscd keeps every reader of one driver apart by the upper 16 bits of its
// Lun, once the driver says it can serve several readers at once
// (TAG_IFD_SIMULTANEOUS_ACCESS); without that answer every reader.conf.d entry
// would get Lun 0 and each would replace the one before. Each reader has its
// own slot and lock, and the driver says it is thread-safe, so that pcscd
// calls different readers concurrently.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "pcsc/device_name.h"
#include "pcsc/pcsc_lite.h"
#include "pcsc/reader_identity.h"
#include "pcsc/reader_slot.h"

namespace {

using talven::pcsc::ReaderSlot;

// As many readers as pcscd itself can hold (PCSCLITE_MAX_READERS_CONTEXTS).
constexpr std::size_t kMaxReaders = 16;

// The driver's one piece of process state: pcscd addresses readers by Lun.
std::array<ReaderSlot, kMaxReaders> g_slots;

ReaderSlot* SlotOf(DWORD lun) {
  const DWORD index = lun >> 16;
  return index < g_slots.size() ? &g_slots[index] : nullptr;
}

// Nothing may be thrown back into pcscd.
template <typename Call>
RESPONSECODE Guarded(Call call) noexcept {
  try {
    return call();
  } catch (...) {
    return IFD_COMMUNICATION_ERROR;
  }
}

RESPONSECODE AnswerBytes(PDWORD length, PUCHAR value, std::span<const UCHAR> bytes) {
  if (*length < bytes.size()) return IFD_ERROR_INSUFFICIENT_BUFFER;
  std::copy(bytes.begin(), bytes.end(), value);
  *length = static_cast<DWORD>(bytes.size());
  return IFD_SUCCESS;
}

RESPONSECODE AnswerByte(PDWORD length, PUCHAR value, UCHAR byte) {
  return AnswerBytes(length, value, std::span(&byte, 1));
}

// A DWORD attribute: four bytes in the machine's order, as libccid gives them.
RESPONSECODE AnswerDword(PDWORD length, PUCHAR value, std::uint32_t number) {
  std::array<UCHAR, sizeof number> bytes;
  std::memcpy(bytes.data(), &number, bytes.size());
  return AnswerBytes(length, value, bytes);
}

// SCARD_ATTR_ICC_PRESENCE: 2 for a card that is there, 0 for none.
constexpr UCHAR kCardPresent = 2;

// What SCardGetAttrib shows as the reader's vendor, with its NUL.
constexpr std::array<UCHAR, 13> kVendorName = {'T', 'a', 'l', 'v', 'e', 'n', 'R',
                                               'e', 'a', 'd', 'e', 'r', '\0'};

}  // namespace

extern "C" {

RESPONSECODE IFDHCreateChannelByName(DWORD Lun, LPSTR DeviceName) {
  ReaderSlot* slot = SlotOf(Lun);
  if (slot == nullptr || DeviceName == nullptr) return IFD_COMMUNICATION_ERROR;
  return Guarded([&] {
    std::optional<talven::pcsc::DeviceName> name = talven::pcsc::ParseDeviceName(DeviceName);
    if (!name) return RESPONSECODE{IFD_COMMUNICATION_ERROR};
    return slot->Attach(std::move(*name));
  });
}

// Without a DEVICENAME there is no reader name to open.
RESPONSECODE IFDHCreateChannel(DWORD /*Lun*/, DWORD /*Channel*/) {
  return IFD_COMMUNICATION_ERROR;
}

RESPONSECODE IFDHCloseChannel(DWORD Lun) {
  ReaderSlot* slot = SlotOf(Lun);
  if (slot == nullptr) return IFD_COMMUNICATION_ERROR;
  return Guarded([&] { return slot->Detach(); });
}

RESPONSECODE IFDHGetCapabilities(DWORD Lun, DWORD Tag, PDWORD Length, PUCHAR Value) {
  ReaderSlot* slot = SlotOf(Lun);
  if (slot == nullptr || Length == nullptr || Value == nullptr) return IFD_COMMUNICATION_ERROR;
  switch (Tag) {
    case TAG_IFD_ATR:
    case SCARD_ATTR_ATR_STRING:
      return Guarded([&] { return slot->Atr(std::span(Value, *Length), *Length); });
    case TAG_IFD_SIMULTANEOUS_ACCESS:
      return AnswerByte(Length, Value, kMaxReaders);
    case TAG_IFD_THREAD_SAFE:
      return AnswerByte(Length, Value, 1);
    case TAG_IFD_SLOTS_NUMBER:
      return AnswerByte(Length, Value, 1);
    case TAG_IFD_SLOT_THREAD_SAFE:
      return AnswerByte(Length, Value, 0);
    case SCARD_ATTR_VENDOR_NAME:
      return AnswerBytes(Length, Value, kVendorName);
    case SCARD_ATTR_VENDOR_IFD_VERSION:
      // 0xMMmmbbbb, in the byte order of the machine, as a DWORD goes.
      return AnswerDword(
          Length, Value,
          TALVEN_VERSION_MAJOR << 24 | TALVEN_VERSION_MINOR << 16 | TALVEN_VERSION_PATCH);
    case SCARD_ATTR_ICC_PRESENCE:
      return Guarded([&] {
        return AnswerByte(Length, Value,
                          slot->Presence() == IFD_ICC_PRESENT ? kCardPresent : UCHAR{0});
      });
    case SCARD_ATTR_ICC_INTERFACE_STATUS:  // whether the card's contacts are live
      return Guarded([&] { return AnswerByte(Length, Value, slot->Powered() ? 1 : 0); });
    case SCARD_ATTR_MAXINPUT:
      return AnswerDword(Length, Value, ReaderSlot::kMaxCommand);
    case SCARD_ATTR_CHANNEL_ID:
      return Guarded([&] {
        const std::optional<std::uint32_t> channel = talven::pcsc::ChannelIdOf(slot->Name());
        return channel ? AnswerDword(Length, Value, *channel) : RESPONSECODE{IFD_ERROR_TAG};
      });
    default:
      // TAG_IFD_POLLING_THREAD_WITH_TIMEOUT among them: pcscd polls IFDHICCPresence.
      return IFD_ERROR_TAG;
  }
}

RESPONSECODE IFDHSetCapabilities(DWORD /*Lun*/, DWORD /*Tag*/, DWORD /*Length*/, PUCHAR /*Value*/) {
  return IFD_ERROR_TAG;
}

// The reader takes whole APDUs whatever the protocol: T=0 and T=1 are both
// accepted, without a protocol or parameter exchange with the card.
RESPONSECODE IFDHSetProtocolParameters(DWORD Lun, DWORD Protocol, UCHAR /*Flags*/, UCHAR /*PTS1*/,
                                       UCHAR /*PTS2*/, UCHAR /*PTS3*/) {
  if (SlotOf(Lun) == nullptr) return IFD_COMMUNICATION_ERROR;
  return Protocol == SCARD_PROTOCOL_T0 || Protocol == SCARD_PROTOCOL_T1
             ? IFD_SUCCESS
             : IFD_PROTOCOL_NOT_SUPPORTED;
}

RESPONSECODE IFDHPowerICC(DWORD Lun, DWORD Action, PUCHAR Atr, PDWORD AtrLength) {
  ReaderSlot* slot = SlotOf(Lun);
  if (slot == nullptr || Atr == nullptr || AtrLength == nullptr) return IFD_COMMUNICATION_ERROR;
  // pcscd hands a buffer of MAX_ATR_SIZE bytes and no length in.
  return Guarded([&] { return slot->Power(Action, std::span(Atr, MAX_ATR_SIZE), *AtrLength); });
}

RESPONSECODE IFDHTransmitToICC(DWORD Lun, SCARD_IO_HEADER /*SendPci*/, PUCHAR TxBuffer,
                               DWORD TxLength, PUCHAR RxBuffer, PDWORD RxLength,
                               PSCARD_IO_HEADER /*RecvPci*/) {
  ReaderSlot* slot = SlotOf(Lun);
  if (RxLength == nullptr) return IFD_COMMUNICATION_ERROR;
  if (slot == nullptr || TxBuffer == nullptr || RxBuffer == nullptr) {
    *RxLength = 0;
    return IFD_COMMUNICATION_ERROR;
  }
  return Guarded([&] {
    return slot->Transmit(std::span<const UCHAR>(TxBuffer, TxLength), RxBuffer, *RxLength);
  });
}

// One reader feature, FEATURE_GET_TLV_PROPERTIES: what the reader is (no PIN
// pad, no extended APDUs, no other feature).
RESPONSECODE IFDHControl(DWORD Lun, DWORD dwControlCode, PUCHAR /*TxBuffer*/, DWORD /*TxLength*/,
                         PUCHAR RxBuffer, DWORD RxLength, LPDWORD pdwBytesReturned) {
  if (pdwBytesReturned == nullptr) return IFD_COMMUNICATION_ERROR;
  *pdwBytesReturned = 0;
  ReaderSlot* slot = SlotOf(Lun);
  if (slot == nullptr) return IFD_COMMUNICATION_ERROR;
  return Guarded([&] {
    std::vector<UCHAR> answer;
    if (dwControlCode == CM_IOCTL_GET_FEATURE_REQUEST) {
      // Tag, length 4, and the feature's control code, most significant byte first.
      constexpr DWORD code = talven::pcsc::kGetTlvPropertiesControlCode;
      answer = {talven::pcsc::kFeatureGetTlvProperties,
                4,
                UCHAR(code >> 24),
                UCHAR(code >> 16),
                UCHAR(code >> 8),
                UCHAR(code)};
    } else if (dwControlCode == talven::pcsc::kGetTlvPropertiesControlCode) {
      answer = talven::pcsc::TlvProperties(slot->Name());
    } else {
      return RESPONSECODE{IFD_ERROR_NOT_SUPPORTED};
    }
    if (RxBuffer == nullptr || RxLength < answer.size()) {
      return RESPONSECODE{IFD_ERROR_INSUFFICIENT_BUFFER};
    }
    std::copy(answer.begin(), answer.end(), RxBuffer);
    *pdwBytesReturned = static_cast<DWORD>(answer.size());
    return RESPONSECODE{IFD_SUCCESS};
  });
}

RESPONSECODE IFDHICCPresence(DWORD Lun) {
  ReaderSlot* slot = SlotOf(Lun);
  if (slot == nullptr) return IFD_COMMUNICATION_ERROR;
  return Guarded([&] { return slot->Presence(); });
}

}  // extern "C"
