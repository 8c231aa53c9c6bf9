// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Any open device, serial port or HID: closing it, and moving its handle to
// another value. A serial port's claim (serial.cpp) follows its handle.
#include <array>
#include <utility>

#include "platform/windows/system_state.h"
#include "platform/windows/windows_support.h"

namespace talven::platform {
namespace {

using windows::FromHandle32;
using windows::LastStatus;
using windows::ToHandle32;

// How many duplicates a move may make to reach a value not below `lowest`:
// handle values go up in steps of 4, so this reaches past every file card
// handle up to about 4 * 1024 above the process's highest handle in use.
constexpr std::size_t kMaxDuplicates = 1024;

using ClaimEntry = decltype(windows::SerialClaims::byPort)::node_type;

// The port's entry, taken out whole: putting it back needs no memory.
ClaimEntry TakeClaim(windows::SerialClaims& claims, DeviceHandle port) {
  sync::MutexLock lock(claims.mutex);
  return claims.byPort.extract(port);
}

}  // namespace

Status SystemPlatform::CloseDevice(DeviceHandle device) {
  // The claim leaves the table before the handle closes: once closed, the
  // value may be handed out to another open at once.
  windows::SerialClaims& claims = state_->serialClaims;
  ClaimEntry claim = TakeClaim(claims, device);
  if (!::CloseHandle(FromHandle32(device))) {
    const Status status = LastStatus("CloseHandle");
    if (!claim.empty()) {
      sync::MutexLock lock(claims.mutex);
      claims.byPort.insert(std::move(claim));
    }
    return status;
  }
  // Only now may another open claim the port.
  if (!claim.empty()) ::CloseHandle(claim.mapped());
  return Status::kOk;
}

// Windows hands out the lowest free value itself, so a value not below
// `lowest` is reached by duplicating the handle while the duplicates below it
// are held; those are closed again at the end. Not the lowest free value
// above `lowest`, then, but one the handle can be told apart by.
Status SystemPlatform::MoveDevice(DeviceHandle device, std::uint32_t lowest, DeviceHandle* moved) {
  if (moved == nullptr) return Status::kFailed;
  const HANDLE process = ::GetCurrentProcess();
  std::array<HANDLE, kMaxDuplicates> below{};
  std::size_t held = 0;
  HANDLE to = nullptr;
  Status status = Status::kOk;
  for (;;) {
    if (!::DuplicateHandle(process, FromHandle32(device), process, &to, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
      status = LastStatus("DuplicateHandle");
      if (status == Status::kOk) status = Status::kFailed;
      break;
    }
    if (ToHandle32(to) >= lowest && ToHandle32(to) != device) break;
    if (held == below.size()) {
      ::CloseHandle(to);
      status = Status::kUnsupported;
      break;
    }
    below[held++] = to;
  }
  for (std::size_t i = 0; i < held; ++i) ::CloseHandle(below[i]);
  if (status != Status::kOk) return status;

  const DeviceHandle value = ToHandle32(to);
  {
    windows::SerialClaims& claims = state_->serialClaims;
    sync::MutexLock lock(claims.mutex);
    ClaimEntry entry = claims.byPort.extract(device);
    if (!entry.empty()) {
      entry.key() = value;
      claims.byPort.insert(std::move(entry));
    }
  }
  ::CloseHandle(FromHandle32(device));
  *moved = value;
  return Status::kOk;
}

}  // namespace talven::platform
