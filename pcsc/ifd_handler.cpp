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

#include "pcsc/device_name.h"
#include "pcsc/pcsc_lite.h"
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
    case SCARD_ATTR_VENDOR_IFD_VERSION: {
      // 0xMMmmbbbb, in the byte order of the machine, as a DWORD goes.
      const std::uint32_t version =
          TALVEN_VERSION_MAJOR << 24 | TALVEN_VERSION_MINOR << 16 | TALVEN_VERSION_PATCH;
      std::array<UCHAR, sizeof version> bytes;
      std::memcpy(bytes.data(), &version, bytes.size());
      return AnswerBytes(Length, Value, bytes);
    }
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

// No reader features (no PIN pad, no extended APDUs): the feature list is empty.
RESPONSECODE IFDHControl(DWORD Lun, DWORD dwControlCode, PUCHAR /*TxBuffer*/, DWORD /*TxLength*/,
                         PUCHAR /*RxBuffer*/, DWORD /*RxLength*/, LPDWORD pdwBytesReturned) {
  if (pdwBytesReturned != nullptr) *pdwBytesReturned = 0;
  if (SlotOf(Lun) == nullptr) return IFD_COMMUNICATION_ERROR;
  return dwControlCode == CM_IOCTL_GET_FEATURE_REQUEST ? IFD_SUCCESS : IFD_ERROR_NOT_SUPPORTED;
}

RESPONSECODE IFDHICCPresence(DWORD Lun) {
  ReaderSlot* slot = SlotOf(Lun);
  if (slot == nullptr) return IFD_COMMUNICATION_ERROR;
  return Guarded([&] { return slot->Presence(); });
}

}  // extern "C"
