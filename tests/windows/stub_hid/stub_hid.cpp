// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// A Hid.dll that lies beside its own test program only. Built whole, its
// report layout is what the program sets (StubHidSetLayout), and it counts
// the preparsed data it hands out and gets back; built without one of the
// five entry points the library binds (STUB_HID_WITHOUT_<name> says which),
// it is a library the backend must refuse. It lists no device (the interface
// class it gives is all zeros), and takes any handle for a device with the
// IDs 2B7C:5A5A.
#include <cstdint>
#include <cstring>

#define STUB_EXPORT extern "C" __declspec(dllexport)

namespace {

struct Layout {
  bool givesPreparsedData = true;
  long capsStatus = 0x00110000;  // HIDP_STATUS_SUCCESS
  std::uint16_t inputLength = 0;
  std::uint16_t outputLength = 0;
};
Layout layout;
int preparsedHeld = 0;
char preparsedRecord;

}  // namespace

// What the layout calls give from now on.
STUB_EXPORT void StubHidSetLayout(int givesPreparsedData, long capsStatus,
                                  std::uint16_t inputLength, std::uint16_t outputLength) {
  layout = {givesPreparsedData != 0, capsStatus, inputLength, outputLength};
}

// Preparsed data handed out and not yet freed.
STUB_EXPORT int StubHidPreparsedHeld() {
  return preparsedHeld;
}

#ifndef STUB_HID_WITHOUT_HidD_GetHidGuid
STUB_EXPORT void __stdcall HidD_GetHidGuid(void* guid) {
  std::memset(guid, 0, 16);
}
#endif
#ifndef STUB_HID_WITHOUT_HidD_GetAttributes
// Every handle it is given is a device with the IDs 2B7C:5A5A
// (HIDD_ATTRIBUTES: a ULONG size, then vendor and product).
STUB_EXPORT unsigned char __stdcall HidD_GetAttributes(void* handle, void* attributes) {
  if (handle == nullptr || handle == reinterpret_cast<void*>(-1)) return 0;
  const std::uint16_t ids[2] = {0x2B7C, 0x5A5A};
  std::memcpy(static_cast<unsigned char*>(attributes) + 4, ids, sizeof ids);
  return 1;
}
#endif
#ifndef STUB_HID_WITHOUT_HidD_GetPreparsedData
STUB_EXPORT unsigned char __stdcall HidD_GetPreparsedData(void*, void** data) {
  if (!layout.givesPreparsedData) return 0;
  *data = &preparsedRecord;
  ++preparsedHeld;
  return 1;
}
#endif
#ifndef STUB_HID_WITHOUT_HidP_GetCaps
// HIDP_CAPS: 32 USHORTs, the input report length third, the output one fourth.
STUB_EXPORT long __stdcall HidP_GetCaps(void*, void* caps) {
  std::uint16_t fields[32] = {};
  fields[2] = layout.inputLength;
  fields[3] = layout.outputLength;
  std::memcpy(caps, fields, sizeof fields);
  return layout.capsStatus;
}
#endif
#ifndef STUB_HID_WITHOUT_HidD_FreePreparsedData
STUB_EXPORT unsigned char __stdcall HidD_FreePreparsedData(void* data) {
  if (data != &preparsedRecord) return 0;
  --preparsedHeld;
  return 1;
}
#endif
