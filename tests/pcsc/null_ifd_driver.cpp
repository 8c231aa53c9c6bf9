// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// libifd-null.so: a pcsc-lite reader driver with no reader behind it, for the
// PC/SC benchmark. Each reader.conf.d entry is a reader with a card whose ATR
// is fixed; every APDU is answered at once with eight zero bytes and 90 00 (as
// long as GET CHALLENGE's answer). Timed through the same pcscd as
// libifd-talven.so, it shows what pcscd itself costs per round trip.
#include <algorithm>
#include <array>
#include <cstring>

#include "pcsc/pcsc_lite.h"

namespace {

constexpr std::array<UCHAR, 4> kAtr = {0x3B, 0x02, 0x14, 0x50};
constexpr std::array<UCHAR, 10> kAnswer = {0, 0, 0, 0, 0, 0, 0, 0, 0x90, 0x00};
constexpr UCHAR kMaxReaders = 16;

RESPONSECODE AnswerBytes(PDWORD length, PUCHAR value, const UCHAR* bytes, DWORD count) {
  if (*length < count) return IFD_ERROR_INSUFFICIENT_BUFFER;
  std::memcpy(value, bytes, count);
  *length = count;
  return IFD_SUCCESS;
}

RESPONSECODE AnswerByte(PDWORD length, PUCHAR value, UCHAR byte) {
  return AnswerBytes(length, value, &byte, 1);
}

}  // namespace

extern "C" {

RESPONSECODE IFDHCreateChannelByName(DWORD, LPSTR) {
  return IFD_SUCCESS;
}

RESPONSECODE IFDHCreateChannel(DWORD, DWORD) {
  return IFD_SUCCESS;
}

RESPONSECODE IFDHCloseChannel(DWORD) {
  return IFD_SUCCESS;
}

RESPONSECODE IFDHGetCapabilities(DWORD, DWORD Tag, PDWORD Length, PUCHAR Value) {
  if (Length == nullptr || Value == nullptr) return IFD_COMMUNICATION_ERROR;
  switch (Tag) {
    case TAG_IFD_ATR:
    case SCARD_ATTR_ATR_STRING:
      return AnswerBytes(Length, Value, kAtr.data(), kAtr.size());
    case TAG_IFD_SIMULTANEOUS_ACCESS:
      return AnswerByte(Length, Value, kMaxReaders);
    case TAG_IFD_THREAD_SAFE:
    case TAG_IFD_SLOTS_NUMBER:
      return AnswerByte(Length, Value, 1);
    case TAG_IFD_SLOT_THREAD_SAFE:
      return AnswerByte(Length, Value, 0);
    default:
      return IFD_ERROR_TAG;
  }
}

RESPONSECODE IFDHSetCapabilities(DWORD, DWORD, DWORD, PUCHAR) {
  return IFD_ERROR_TAG;
}

RESPONSECODE IFDHSetProtocolParameters(DWORD, DWORD, UCHAR, UCHAR, UCHAR, UCHAR) {
  return IFD_SUCCESS;
}

RESPONSECODE IFDHPowerICC(DWORD, DWORD Action, PUCHAR Atr, PDWORD AtrLength) {
  if (Atr == nullptr || AtrLength == nullptr) return IFD_COMMUNICATION_ERROR;
  *AtrLength = 0;
  if (Action == IFD_POWER_DOWN) return IFD_SUCCESS;
  std::copy(kAtr.begin(), kAtr.end(), Atr);
  *AtrLength = kAtr.size();
  return IFD_SUCCESS;
}

RESPONSECODE IFDHTransmitToICC(DWORD, SCARD_IO_HEADER, PUCHAR, DWORD, PUCHAR RxBuffer,
                               PDWORD RxLength, PSCARD_IO_HEADER) {
  if (RxBuffer == nullptr || RxLength == nullptr) return IFD_COMMUNICATION_ERROR;
  const RESPONSECODE result = AnswerBytes(RxLength, RxBuffer, kAnswer.data(), kAnswer.size());
  if (result != IFD_SUCCESS) *RxLength = 0;
  return result;
}

RESPONSECODE IFDHControl(DWORD, DWORD, PUCHAR, DWORD, PUCHAR, DWORD, LPDWORD BytesReturned) {
  if (BytesReturned != nullptr) *BytesReturned = 0;
  return IFD_ERROR_NOT_SUPPORTED;
}

RESPONSECODE IFDHICCPresence(DWORD) {
  return IFD_ICC_PRESENT;
}

}  // extern "C"
