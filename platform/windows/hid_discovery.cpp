// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Hid.dll, loaded at run time and its entry points bound; the present HID
// device interfaces, through SetupAPI.
#include <cstring>
#include <new>
#include <vector>

#include "platform/windows/hid_state.h"
#include "platform/windows/system_state.h"

namespace talven::platform {
namespace {

using windows::HidBinding;

// GetProcAddress gives a generic function pointer; its real type is the
// entry's documented one.
template <typename Entry>
void Resolve(HMODULE module, const char* name, Entry& entry) {
  const FARPROC proc = ::GetProcAddress(module, name);
  entry = reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(proc));
}

}  // namespace

Status SystemPlatform::BindHidLibrary(HidLibrary* library) {
  windows::HidState* hid = &state_->hid;
  HidBinding binding;
  binding.module = ::LoadLibraryA("Hid.dll");
  if (binding.module == nullptr) return Status::kNotFound;
  Resolve(binding.module, "HidD_GetHidGuid", binding.getHidGuid);
  Resolve(binding.module, "HidD_GetAttributes", binding.getAttributes);
  Resolve(binding.module, "HidD_GetPreparsedData", binding.getPreparsedData);
  Resolve(binding.module, "HidP_GetCaps", binding.getCaps);
  Resolve(binding.module, "HidD_FreePreparsedData", binding.freePreparsedData);
  // HidD_GetAttributes is never called, but a library without it is not one
  // this reader was made for.
  if (binding.getHidGuid == nullptr || binding.getAttributes == nullptr ||
      binding.getPreparsedData == nullptr || binding.getCaps == nullptr ||
      binding.freePreparsedData == nullptr) {
    ::FreeLibrary(binding.module);
    return Status::kMissingEntry;
  }
  const HidLibrary handle = windows::Store(*hid, binding);
  if (handle == kNone) {
    ::FreeLibrary(binding.module);
    return Status::kNoMemory;
  }
  *library = handle;
  return Status::kOk;
}

void SystemPlatform::ReleaseHidLibrary(HidLibrary library) {
  windows::HidState* hid = &state_->hid;
  if (const auto binding = windows::Remove<windows::HidBinding>(*hid, library)) {
    ::FreeLibrary(binding->module);
  }
}

Status SystemPlatform::OpenHidDeviceList(HidLibrary library, HidDeviceList* list) {
  windows::HidState* hid = &state_->hid;
  const auto binding = windows::Lookup<windows::HidBinding>(*hid, library);
  if (!binding) return Status::kFailed;
  windows::HidInterfaceList interfaces;
  binding->getHidGuid(&interfaces.interfaceClass);
  interfaces.info = ::SetupDiGetClassDevsA(&interfaces.interfaceClass, nullptr, nullptr,
                                           DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (interfaces.info == INVALID_HANDLE_VALUE) return windows::LastFailure("SetupDiGetClassDevsA");
  const HidDeviceList handle = windows::Store(*hid, interfaces);
  if (handle == kNone) {
    ::SetupDiDestroyDeviceInfoList(interfaces.info);
    return Status::kNoMemory;
  }
  *list = handle;
  return Status::kOk;
}

Status SystemPlatform::GetHidDevicePath(HidDeviceList list, std::uint32_t index,
                                        std::string* path) {
  windows::HidState* hid = &state_->hid;
  // A copy: the list's info set stays valid until CloseHidDeviceList, which
  // the caller of this call does not run meanwhile.
  const auto interfaces = windows::Lookup<windows::HidInterfaceList>(*hid, list);
  if (!interfaces) return Status::kFailed;

  SP_DEVICE_INTERFACE_DATA interfaceData{};
  interfaceData.cbSize = sizeof interfaceData;
  if (!::SetupDiEnumDeviceInterfaces(interfaces->info, nullptr, &interfaces->interfaceClass, index,
                                     &interfaceData)) {
    const DWORD error = ::GetLastError();
    return error == ERROR_NO_MORE_ITEMS ? Status::kEndOfList
                                        : windows::LastFailure("SetupDiEnumDeviceInterfaces");
  }

  // First ask for the size of the detail record, then read it.
  DWORD required = 0;
  ::SetupDiGetDeviceInterfaceDetailA(interfaces->info, &interfaceData, nullptr, 0, &required,
                                     nullptr);
  constexpr std::size_t kPathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
  if (required <= kPathOffset) return Status::kFailed;
  try {
    std::vector<std::uint8_t> buffer(required);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
    // The size of the record's fixed part (5 bytes for 32-bit callers, 8 for
    // 64-bit ones), not of the buffer.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!::SetupDiGetDeviceInterfaceDetailA(interfaces->info, &interfaceData, detail, required,
                                            nullptr, nullptr)) {
      return windows::LastFailure("SetupDiGetDeviceInterfaceDetailA");
    }
    const char* text = reinterpret_cast<const char*>(buffer.data() + kPathOffset);
    // The path is zero-terminated inside the buffer; never read past it.
    const void* end = std::memchr(text, '\0', required - kPathOffset);
    const std::size_t length =
        end == nullptr ? required - kPathOffset : static_cast<const char*>(end) - text;
    path->assign(text, length);
  } catch (const std::bad_alloc&) {
    return Status::kNoMemory;
  }
  return Status::kOk;
}

void SystemPlatform::CloseHidDeviceList(HidDeviceList list) {
  windows::HidState* hid = &state_->hid;
  if (const auto interfaces = windows::Remove<windows::HidInterfaceList>(*hid, list)) {
    ::SetupDiDestroyDeviceInfoList(interfaces->info);
  }
}

// SetupAPI could walk from a HID interface up to its USB hub port, but nothing
// on Windows names a reader by its USB bus and address.
Status SystemPlatform::FindUsbHidDevice(const UsbInterfaceLocation&, std::string*) {
  return Status::kUnsupported;
}

}  // namespace talven::platform
