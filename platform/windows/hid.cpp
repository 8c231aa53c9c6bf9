// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// HID device I/O: opening a device interface path, its report layout
// (preparsed data and capabilities, through the bound Hid.dll), and one report
// per write or read.
//
// The handle is opened for overlapped I/O so that a read and a write can be
// bounded: a reader that never answers, or stops taking output reports, must
// not hold the caller (and a CT_close behind it) for ever, and I/O that
// cannot be cancelled would have to. Each call still waits for its own
// report before it returns, so callers see synchronous writes and reads.
#include "platform/windows/hid_state.h"
#include "platform/windows/system_state.h"

namespace talven::platform {
namespace {

using windows::FromHandle32;
using windows::ScopedKernelHandle;

// An OVERLAPPED with its own manual-reset event.
struct PendingIo {
  PendingIo() : event(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    overlapped.hEvent = event.Get();
  }
  bool Ready() const { return event.Get() != nullptr; }
  ScopedKernelHandle event;
  OVERLAPPED overlapped{};
};

// Waits up to `timeout_ms` for started I/O to end; past that, cancels it
// and waits for it to end either way, since the buffer must not be touched
// once the call has returned. What completed in the meantime counts.
Status FinishWithin(HANDLE handle, PendingIo& io, std::uint32_t timeout_ms, DWORD* transferred) {
  bool timedOut = false;
  if (::WaitForSingleObject(io.event.Get(), timeout_ms) != WAIT_OBJECT_0) {
    ::CancelIoEx(handle, &io.overlapped);
    timedOut = true;
  }
  if (!::GetOverlappedResult(handle, &io.overlapped, transferred, TRUE)) {
    if (timedOut && ::GetLastError() == ERROR_OPERATION_ABORTED) return Status::kTimedOut;
    return windows::LastFailure("GetOverlappedResult");
  }
  return Status::kOk;
}

}  // namespace

Status SystemPlatform::OpenHidDevice(const char* path, DeviceHandle* device) {
  if (path == nullptr) return Status::kFailed;
  // Read and write access; others may only read while it is open, so a
  // second open for writing is refused.
  HANDLE handle = ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return windows::LastFailure("CreateFileA");
  *device = windows::ToHandle32(handle);
  return Status::kOk;
}

Status SystemPlatform::WriteHidReport(DeviceHandle device, std::span<const std::uint8_t> report) {
  PendingIo io;
  if (!io.Ready()) return windows::LastFailure("CreateEventA");
  HANDLE handle = FromHandle32(device);
  if (!::WriteFile(handle, report.data(), static_cast<DWORD>(report.size()), nullptr,
                   &io.overlapped) &&
      ::GetLastError() != ERROR_IO_PENDING) {
    return windows::LastFailure("WriteFile");
  }
  // The count written is not compared with the report length.
  DWORD written = 0;
  return FinishWithin(handle, io, kHidWriteLimitMs, &written);
}

Status SystemPlatform::ReadHidReport(DeviceHandle device, std::span<std::uint8_t> report,
                                     std::size_t* count, std::uint32_t timeout_ms) {
  PendingIo io;
  if (!io.Ready()) return windows::LastFailure("CreateEventA");
  HANDLE handle = FromHandle32(device);
  if (!::ReadFile(handle, report.data(), static_cast<DWORD>(report.size()), nullptr,
                  &io.overlapped) &&
      ::GetLastError() != ERROR_IO_PENDING) {
    return windows::LastFailure("ReadFile");
  }
  DWORD read = 0;
  const Status status = FinishWithin(handle, io, timeout_ms, &read);
  if (status == Status::kOk) *count = read;
  return status;
}

Status SystemPlatform::GetHidPreparsedData(HidLibrary library, DeviceHandle device,
                                           HidPreparsedData* data) {
  windows::HidState* hid = &state_->hid;
  const auto binding = windows::Lookup<windows::HidBinding>(*hid, library);
  if (!binding) return Status::kFailed;
  windows::PreparsedData preparsed = nullptr;
  if (!binding->getPreparsedData(windows::FromHandle32(device), &preparsed)) {
    return windows::LastFailure("HidD_GetPreparsedData");
  }
  const HidPreparsedData handle = windows::Store(*hid, windows::HidPreparsed{preparsed});
  if (handle == kNone) {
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
  return binding->freePreparsedData(preparsed->data) ? Status::kOk : Status::kFailed;
}

}  // namespace talven::platform
