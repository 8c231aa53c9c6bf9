// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Serial ports through the Win32 communications services.
//
// The port is opened without sharing and synchronously, and keeps whatever
// read time-outs and queue sizes it had: only the line settings that the
// definition string names and the write time-outs are changed. A read asks for no more than
// ClearCommError reported waiting, so it never waits for bytes to come.
//
// Before the port is opened, the library claims it as Linux does with flock:
// a named mutex per port in the Global\ namespace, made by the first open of
// any process and held until the port is closed. An open that finds the name
// made already is refused (kBusy) without touching the port; the sharing mode
// alone is not enough, as Wine ignores it. The mutex is never waited on: only
// its existence counts, and it ends with the last handle to it, so a process
// that ended leaves no claim behind.
#include <algorithm>
#include <cctype>
#include <new>
#include <string>
#include <string_view>

#include "platform/windows/system_state.h"
#include "platform/windows/windows_support.h"

namespace talven::platform {
namespace {

using windows::FromHandle32;
using windows::LastFailure;

constexpr char kLineSettings[] = "baud=9600 parity=N data=8 stop=1";

// The device prefixes that name a port by its device path.
bool HasDevicePrefix(std::string_view name) {
  const auto slash = [](char c) { return c == '\\' || c == '/'; };
  return name.size() >= 4 && slash(name[0]) && slash(name[1]) &&
         (name[2] == '.' || name[2] == '?') && slash(name[3]);
}

// The port's claim, by its key ("TalvenReader.SerialPort.COM3"); a backslash
// would make a key a path in the object namespace.
std::string ClaimName(std::string_view key) {
  std::string claim = "Global\\TalvenReader.SerialPort.";
  for (char c : key) claim += c == '\\' ? '/' : c;
  return claim;
}

}  // namespace

std::string SystemPlatform::SerialPortKey(const char* name) {
  if (name == nullptr) return {};
  try {
    std::string_view port(name);
    if (HasDevicePrefix(port)) port.remove_prefix(4);
    // Trailing dots and spaces are dropped by the system; "COM3:" is the
    // DOS spelling of the device.
    while (!port.empty() && (port.back() == ':' || port.back() == '.' || port.back() == ' ')) {
      port.remove_suffix(1);
    }
    if (port.empty()) return name;
    std::string key(port);
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

Status SystemPlatform::OpenSerialPort(const char* name, DeviceHandle* port) {
  if (name == nullptr || port == nullptr) return Status::kFailed;
  std::string claimName;
  try {
    claimName = ClaimName(SerialPortKey(name));
  } catch (const std::bad_alloc&) {
    return Status::kNoMemory;
  }
  windows::ScopedKernelHandle claim(::CreateMutexA(nullptr, FALSE, claimName.c_str()));
  if (!claim.Valid()) return LastFailure("CreateMutexA");
  // Held by another open of the port, in this process or another one.
  if (::GetLastError() == ERROR_ALREADY_EXISTS) return LastFailure("CreateMutexA");
  windows::ScopedKernelHandle handle(::CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.Valid()) return LastFailure("CreateFileA");
  DCB settings{};
  settings.DCBlength = sizeof settings;
  if (!::GetCommState(handle.Get(), &settings)) return LastFailure("GetCommState");
  if (!::BuildCommDCBA(kLineSettings, &settings)) return LastFailure("BuildCommDCBA");
  if (!::SetCommState(handle.Get(), &settings)) return LastFailure("SetCommState");
  // The read time-outs stay as they are (a read never asks for more than is
  // waiting); a write gets a total limit, so that a line that stops taking
  // bytes fails the exchange instead of holding the caller for ever. Per
  // byte, twice its time at 9600 baud.
  COMMTIMEOUTS timeouts{};
  if (!::GetCommTimeouts(handle.Get(), &timeouts)) return LastFailure("GetCommTimeouts");
  timeouts.WriteTotalTimeoutMultiplier = 2;
  timeouts.WriteTotalTimeoutConstant = kSerialWriteLimitMs;
  if (!::SetCommTimeouts(handle.Get(), &timeouts)) return LastFailure("SetCommTimeouts");
  const DeviceHandle opened = windows::ToHandle32(handle.Get());
  {
    windows::SerialClaims& claims = state_->serialClaims;
    sync::MutexLock lock(claims.mutex);
    try {
      claims.byPort.insert_or_assign(opened, claim.Get());
    } catch (const std::bad_alloc&) {
      return Status::kNoMemory;
    }
  }
  claim.Release();
  *port = windows::ToHandle32(handle.Release());
  return Status::kOk;
}

Status SystemPlatform::WriteSerial(DeviceHandle port, std::span<const std::uint8_t> bytes) {
  // A write that reaches its total time-out ends with TRUE and fewer bytes
  // taken: the frame did not go out whole, and no answer to it can come.
  DWORD written = 0;
  if (!::WriteFile(FromHandle32(port), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                   nullptr)) {
    return LastFailure("WriteFile");
  }
  return written == bytes.size() ? Status::kOk : Status::kTimedOut;
}

Status SystemPlatform::ReadSerial(DeviceHandle port, std::span<std::uint8_t> buffer,
                                  std::size_t* count) {
  DWORD read = 0;
  if (!::ReadFile(FromHandle32(port), buffer.data(), static_cast<DWORD>(buffer.size()), &read,
                  nullptr)) {
    return LastFailure("ReadFile");
  }
  *count = read;
  return Status::kOk;
}

Status SystemPlatform::PollSerial(DeviceHandle port, SerialPortState* state) {
  DWORD errors = 0;
  COMSTAT queues{};
  // A port whose device went away (or, under Wine, a terminal that hung up)
  // fails here.
  if (!::ClearCommError(FromHandle32(port), &errors, &queues)) return LastFailure("ClearCommError");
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
