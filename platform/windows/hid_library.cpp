// Hid.dll, loaded at run time: binding its five entry points, and the
// preparsed data and capabilities of an open device.
#include "platform/windows/hid_state.h"
#include "platform/windows/system_state.h"

namespace talven::platform {
namespace {

using windows::HidBinding;

// GetProcAddress gives a generic function pointer; its real type is the
// entry's documented one.
template <typename Entry>
void Resolve(HMODULE module, const char* name, Entry& entry) {
  // A name that the module does not export leaves its entry null here, and BindHidLibrary checks
  // all five entries for null after the lookups.
  const FARPROC proc = ::GetProcAddress(module, name);
  entry = reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(proc));
}

}  // namespace

// Loads Hid.dll, binds its entries and keeps the binding in the shared HID table under a new
// handle. The module reference then belongs to that table entry until ReleaseHidLibrary takes it
// out.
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
    // The module is freed on each failure path, so a failed bind leaves no reference on Hid.dll.
    return Status::kMissingEntry;
  }
  // Store returns kNone when the table cannot take another entry.
  const HidLibrary handle = windows::Store(*hid, binding);
  if (handle == kNone) {
    ::FreeLibrary(binding.module);
    return Status::kNoMemory;
  }
  *library = handle;
  return Status::kOk;
}

// Takes the binding out of the table and gives back its module reference; a handle that is not in
// the table does nothing.
void SystemPlatform::ReleaseHidLibrary(HidLibrary library) {
  windows::HidState* hid = &state_->hid;
  if (const auto binding = windows::Remove<windows::HidBinding>(*hid, library)) {
    ::FreeLibrary(binding->module);
  }
}

// Asks Hid.dll, through the bound entry, for the device's preparsed data and keeps it in the
// table. FreeHidPreparsedData gives it back.
Status SystemPlatform::GetHidPreparsedData(HidLibrary library, DeviceHandle device,
                                           HidPreparsedData* data) {
  windows::HidState* hid = &state_->hid;
  // Lookup returns a copy taken under the lock, so the call into Hid.dll below runs without
  // holding the mutex.
  const auto binding = windows::Lookup<windows::HidBinding>(*hid, library);
  if (!binding) return Status::kFailed;
  windows::PreparsedData preparsed = nullptr;
  if (!binding->getPreparsedData(windows::FromHandle32(device), &preparsed)) {
    return windows::LastFailure("HidD_GetPreparsedData");
  }
  const HidPreparsedData handle = windows::Store(*hid, windows::HidPreparsed{preparsed});
  if (handle == kNone) {
    // The table had no room, so the data goes straight back to Hid.dll.
    binding->freePreparsedData(preparsed);
    return Status::kNoMemory;
  }
  *data = handle;
  return Status::kOk;
}

Status SystemPlatform::GetHidCaps(HidLibrary library, HidPreparsedData data,
                                  HidReportLengths* lengths) {
  windows::HidState* hid = &state_->hid;
  const auto binding = windows::Lookup<windows::HidBinding>(*hid, library);
  const auto preparsed = windows::Lookup<windows::HidPreparsed>(*hid, data);
  if (!binding || !preparsed) return Status::kFailed;
  windows::HidpCaps caps{};
  // Any status but HIDP_STATUS_SUCCESS leaves *lengths as it was.
  if (binding->getCaps(preparsed->data, &caps) != windows::kHidpStatusSuccess) {
    return Status::kFailed;
  }
  lengths->input = caps.InputReportByteLength;
  lengths->output = caps.OutputReportByteLength;
  return Status::kOk;
}

Status SystemPlatform::FreeHidPreparsedData(HidLibrary library, HidPreparsedData data) {
  windows::HidState* hid = &state_->hid;
  const auto preparsed = windows::Remove<windows::HidPreparsed>(*hid, data);
  const auto binding = windows::Lookup<windows::HidBinding>(*hid, library);
  if (!preparsed || !binding) return Status::kFailed;
  // Hid.dll's BOOLEAN result becomes kOk or kFailed.
  return binding->freePreparsedData(preparsed->data) ? Status::kOk : Status::kFailed;
}

}  // namespace talven::platform
