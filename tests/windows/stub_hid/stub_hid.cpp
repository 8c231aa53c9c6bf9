// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// A Hid.dll that lacks one of the five entry points the library binds
// (STUB_HID_WITHOUT_<name> says which); the others exist and do nothing
// useful. It lies beside its own test program only.
#include <cstdint>

#define STUB_EXPORT extern "C" __declspec(dllexport)

#ifndef STUB_HID_WITHOUT_HidD_GetHidGuid
STUB_EXPORT void __stdcall HidD_GetHidGuid(void* guid) {
  auto* bytes = static_cast<std::uint8_t*>(guid);
  for (int i = 0; i < 16; ++i) bytes[i] = 0;
}
#endif
#ifndef STUB_HID_WITHOUT_HidD_GetAttributes
STUB_EXPORT unsigned char __stdcall HidD_GetAttributes(void*, void*) {
  return 0;
}
#endif
#ifndef STUB_HID_WITHOUT_HidD_GetPreparsedData
STUB_EXPORT unsigned char __stdcall HidD_GetPreparsedData(void*, void** data) {
  *data = nullptr;
  return 0;
}
#endif
#ifndef STUB_HID_WITHOUT_HidP_GetCaps
STUB_EXPORT long __stdcall HidP_GetCaps(void*, void*) {
  return 0;
}
#endif
#ifndef STUB_HID_WITHOUT_HidD_FreePreparsedData
STUB_EXPORT unsigned char __stdcall HidD_FreePreparsedData(void*) {
  return 0;
}
#endif
