// A Hid.dll that lacks HidD_GetAttributes; the other four entry points exist
// and do nothing useful. It lies beside its own test program only.
#include <cstdint>

#define STUB_EXPORT extern "C" __declspec(dllexport)

STUB_EXPORT void __stdcall HidD_GetHidGuid(void* guid) {
  auto* bytes = static_cast<std::uint8_t*>(guid);
  for (int i = 0; i < 16; ++i) bytes[i] = 0;
}
STUB_EXPORT unsigned char __stdcall HidD_GetPreparsedData(void*, void** data) {
  *data = nullptr;
  return 0;
}
STUB_EXPORT long __stdcall HidP_GetCaps(void*, void*) {
  return 0;
}
STUB_EXPORT unsigned char __stdcall HidD_FreePreparsedData(void*) {
  return 0;
}
