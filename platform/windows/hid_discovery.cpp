// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Hid.dll, loaded at run time and its entry points bound; the present HID
// device interfaces, through SetupAPI, each with its IDs.
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "platform/windows/hid_library.h"
#include "platform/windows/system_state.h"

namespace talven::platform {
namespace windows {
namespace {

// GetProcAddress gives a generic function pointer; its real type is the
// entry's documented one.
template <typename Entry>
bool Resolve(HMODULE module, const char* name, Entry& entry) {
  const FARPROC proc = ::GetProcAddress(module, name);
  entry = reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(proc));
  return entry != nullptr;
}

}  // namespace

Status HidLibrary::Bind(HidLibrary* library) {
  HidLibrary bound;
  bound.module_.reset(::LoadLibraryA("Hid.dll"));
  if (!bound.module_) return Status::kNotFound;
  HMODULE module = bound.module_.get();
  HidEntries& entries = bound.entries_;
  // All five, or the library is not one this reader was made for.
  if (!Resolve(module, "HidD_GetHidGuid", entries.getHidGuid) ||
      !Resolve(module, "HidD_GetAttributes", entries.getAttributes) ||
      !Resolve(module, "HidD_GetPreparsedData", entries.getPreparsedData) ||
      !Resolve(module, "HidP_GetCaps", entries.getCaps) ||
      !Resolve(module, "HidD_FreePreparsedData", entries.freePreparsedData)) {
    return Status::kMissingEntry;
  }
  *library = std::move(bound);
  return Status::kOk;
}

namespace {

// The snapshot of present interfaces, destroyed when it goes.
struct InterfaceSet {
  struct Destroy {
    void operator()(HDEVINFO info) const { ::SetupDiDestroyDeviceInfoList(info); }
  };
  std::unique_ptr<std::remove_pointer_t<HDEVINFO>, Destroy> info;
  GUID interfaceClass{};
};

// The device path of one interface.
Status InterfacePath(const InterfaceSet& set, SP_DEVICE_INTERFACE_DATA& interfaceData,
                     std::string* path) {
  // First ask for the size of the detail record, then read it.
  DWORD required = 0;
  ::SetupDiGetDeviceInterfaceDetailA(set.info.get(), &interfaceData, nullptr, 0, &required,
                                     nullptr);
  constexpr std::size_t kPathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
  if (required <= kPathOffset) return LastFailure("SetupDiGetDeviceInterfaceDetailA");
  std::vector<std::uint8_t> buffer(required);
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
  // The size of the record's fixed part (5 bytes for 32-bit callers, 8 for
  // 64-bit ones), not of the buffer.
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
  if (!::SetupDiGetDeviceInterfaceDetailA(set.info.get(), &interfaceData, detail, required, nullptr,
                                          nullptr)) {
    return LastFailure("SetupDiGetDeviceInterfaceDetailA");
  }
  const char* text = reinterpret_cast<const char*>(buffer.data() + kPathOffset);
  // The path is zero-terminated inside the buffer; never read past it.
  const void* end = std::memchr(text, '\0', required - kPathOffset);
  const std::size_t length =
      end == nullptr ? required - kPathOffset : static_cast<const char*>(end) - text;
  path->assign(text, length);
  return Status::kOk;
}

Status ListInterfaces(const HidLibrary& hid, std::vector<HidDeviceInfo>* devices) {
  InterfaceSet set;
  hid.Entries().getHidGuid(&set.interfaceClass);
  HDEVINFO info = ::SetupDiGetClassDevsA(&set.interfaceClass, nullptr, nullptr,
                                         DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (info == INVALID_HANDLE_VALUE) return LastFailure("SetupDiGetClassDevsA");
  set.info.reset(info);

  std::vector<HidDeviceInfo> found;
  for (DWORD index = 0;; ++index) {
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    if (!::SetupDiEnumDeviceInterfaces(info, nullptr, &set.interfaceClass, index, &interfaceData)) {
      if (::GetLastError() == ERROR_NO_MORE_ITEMS) break;
      return LastFailure("SetupDiEnumDeviceInterfaces");
    }
    HidDeviceInfo device;
    Status status = InterfacePath(set, interfaceData, &device.path);
    if (status == Status::kOk) status = ReadHidDeviceIds(hid, device.path.c_str(), &device);
    if (status == Status::kNoMemory) return status;
    // Gone since the snapshot, or not a HID device that answers: left out.
    if (status != Status::kOk) continue;
    found.push_back(std::move(device));
  }
  *devices = std::move(found);
  return Status::kOk;
}

}  // namespace

Status ReadHidDeviceIds(const HidLibrary& hid, const char* path, HidDeviceInfo* device) {
  const ScopedKernelHandle handle(::CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                nullptr, OPEN_EXISTING, 0, nullptr));
  if (!handle.Valid()) return LastFailure("CreateFileA");
  HiddAttributes attributes{};
  attributes.Size = sizeof attributes;
  if (!hid.Entries().getAttributes(handle.Get(), &attributes)) {
    return LastFailure("HidD_GetAttributes");
  }
  device->vendorId = attributes.VendorID;
  device->productId = attributes.ProductID;
  return Status::kOk;
}

}  // namespace windows

Status SystemPlatform::ListHidDevices(std::vector<HidDeviceInfo>* devices) {
  if (devices == nullptr) return Status::kFailed;
  windows::HidLibrary hid;
  if (const Status bound = windows::HidLibrary::Bind(&hid); bound != Status::kOk) return bound;
  try {
    return windows::ListInterfaces(hid, devices);
  } catch (const std::bad_alloc&) {
    return Status::kNoMemory;
  }
}

}  // namespace talven::platform
