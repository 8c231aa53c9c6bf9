// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// HID device I/O: opening a device interface path, its report layout
// (preparsed data and capabilities, through Hid.dll bound for the open), and
// one report per write or read.
//
// The handle is opened for overlapped I/O so that a read and a write can be
// bounded: a reader that never answers, or stops taking output reports, must
// not hold the caller (and a CT_close behind it) for ever, and I/O that
// cannot be cancelled would have to. Each call still waits for its own
// report before it returns, so callers see synchronous writes and reads.
#include "platform/windows/hid_device.h"
#include "platform/windows/hid_library.h"
#include "platform/windows/system_state.h"

namespace talven::platform {
namespace {

using windows::FromHandle32;
using windows::HidLibrary;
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

// The report lengths that the open device's preparsed data describes.
// Preparsed data that cannot be had, or caps that cannot be read from it,
// leave the layout unknown: kFailed.
Status ReadReportLengths(const HidLibrary& hid, HANDLE device, HidReportLengths* lengths) {
  const windows::HidEntries& entries = hid.Entries();
  windows::PreparsedData preparsed = nullptr;
  if (!entries.getPreparsedData(device, &preparsed)) {
    windows::LastFailure("HidD_GetPreparsedData");  // the trace gets the reason
    return Status::kFailed;
  }
  windows::HidpCaps caps{};
  const LONG got = entries.getCaps(preparsed, &caps);
  entries.freePreparsedData(preparsed);
  // A collection with neither input nor output reports carries no frames.
  if (got != windows::kHidpStatusSuccess ||
      (caps.InputReportByteLength == 0 && caps.OutputReportByteLength == 0)) {
    return Status::kFailed;
  }
  lengths->input = caps.InputReportByteLength;
  lengths->output = caps.OutputReportByteLength;
  return Status::kOk;
}

}  // namespace

Status windows::OpenHidHandle(const char* path, DeviceHandle* device) {
  if (path == nullptr || device == nullptr) return Status::kFailed;
  // Read and write access; others may only read while it is open, so a
  // second open for writing is refused.
  HANDLE handle = ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastFailure("CreateFileA");
  *device = ToHandle32(handle);
  return Status::kOk;
}

Status SystemPlatform::OpenHidDevice(const char* path, DeviceHandle* device,
                                     HidReportLengths* lengths) {
  if (device == nullptr || lengths == nullptr) return Status::kFailed;
  DeviceHandle opened = kNone;
  if (const Status status = windows::OpenHidHandle(path, &opened); status != Status::kOk) {
    return status;
  }
  // Closes the device on every way out until it is the caller's.
  ScopedKernelHandle owner(FromHandle32(opened));
  HidLibrary hid;
  if (const Status bound = HidLibrary::Bind(&hid); bound != Status::kOk) return bound;
  HidReportLengths read;
  if (const Status layout = ReadReportLengths(hid, owner.Get(), &read); layout != Status::kOk) {
    return layout;
  }
  owner.Release();
  *device = opened;
  *lengths = read;
  return Status::kOk;
}

Status SystemPlatform::WriteHidReport(DeviceHandle device, std::span<const std::uint8_t> report,
                                      std::uint32_t timeout_ms) {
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
  return FinishWithin(handle, io, timeout_ms, &written);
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

}  // namespace talven::platform
