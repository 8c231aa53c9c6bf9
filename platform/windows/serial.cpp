// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Serial ports through the Win32 communications services.
//
// The port is opened without sharing and synchronously, and keeps whatever
// read time-outs and queue sizes it had: only the line settings that the
// definition string names and the write time-outs are changed. A read asks for no more than
// ClearCommError reported waiting, so it never waits for bytes to come.
#include <algorithm>

#include "platform/windows/system_state.h"
#include "platform/windows/windows_support.h"

namespace talven::platform {
namespace {

using windows::FromHandle32;

constexpr char kLineSettings[] = "baud=9600 parity=N data=8 stop=1";

// The status of a call that failed, never kOk, even when the system left no
// error code behind.
Status FailedCall(const char* call) {
  const Status status = windows::LastStatus(call);
  return status == Status::kOk ? Status::kFailed : status;
}

}  // namespace

Status SystemPlatform::OpenSerialPort(const char* name, DeviceHandle* port) {
  if (name == nullptr || port == nullptr) return Status::kFailed;
  windows::ScopedKernelHandle handle(::CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.Valid()) return FailedCall("CreateFileA");
  DCB settings{};
  settings.DCBlength = sizeof settings;
  if (!::GetCommState(handle.Get(), &settings)) return FailedCall("GetCommState");
  if (!::BuildCommDCBA(kLineSettings, &settings)) return FailedCall("BuildCommDCBA");
  if (!::SetCommState(handle.Get(), &settings)) return FailedCall("SetCommState");
  // The read time-outs stay as they are (a read never asks for more than is
  // waiting); a write gets a total limit, so that a line that stops taking
  // bytes fails the exchange instead of holding the caller for ever. Per
  // byte, twice its time at 9600 baud.
  COMMTIMEOUTS timeouts{};
  if (!::GetCommTimeouts(handle.Get(), &timeouts)) return FailedCall("GetCommTimeouts");
  timeouts.WriteTotalTimeoutMultiplier = 2;
  timeouts.WriteTotalTimeoutConstant = kSerialWriteLimitMs;
  if (!::SetCommTimeouts(handle.Get(), &timeouts)) return FailedCall("SetCommTimeouts");
  *port = windows::ToHandle32(handle.Release());
  return Status::kOk;
}

Status SystemPlatform::WriteSerial(DeviceHandle port, std::span<const std::uint8_t> bytes) {
  // A write that reaches its total time-out ends with TRUE and fewer bytes
  // taken: the frame did not go out whole, and no answer to it can come.
  DWORD written = 0;
  if (!::WriteFile(FromHandle32(port), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                   nullptr)) {
    return FailedCall("WriteFile");
  }
  return written == bytes.size() ? Status::kOk : Status::kTimedOut;
}

Status SystemPlatform::ReadSerial(DeviceHandle port, std::span<std::uint8_t> buffer,
                                  std::size_t* count) {
  DWORD read = 0;
  if (!::ReadFile(FromHandle32(port), buffer.data(), static_cast<DWORD>(buffer.size()), &read,
                  nullptr)) {
    return FailedCall("ReadFile");
  }
  *count = read;
  return Status::kOk;
}

Status SystemPlatform::PollSerial(DeviceHandle port, SerialPortState* state) {
  DWORD errors = 0;
  COMSTAT queues{};
  // A port whose device went away (or, under Wine, a terminal that hung up)
  // fails here.
  if (!::ClearCommError(FromHandle32(port), &errors, &queues)) return FailedCall("ClearCommError");
  state->line_error = errors != 0;
  state->bytes_waiting = queues.cbInQue;
  return Status::kOk;
}

Status SystemPlatform::WaitSerialInput(DeviceHandle /*port*/, std::uint32_t timeout_ms) {
  // A synchronous handle offers no wait on input with a time-out
  // (WaitCommEvent would block for good on a silent line), so the wait is a
  // short sleep between polls.
  ::Sleep(std::min<std::uint32_t>(timeout_ms, 1));
  return Status::kOk;
}

}  // namespace talven::platform
