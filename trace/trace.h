// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The library's own trace: what went over the line, for diagnosing a reader
// in the field.
//
// The trace is the one setting the library takes from outside its calls:
// the environment variable TALVEN_TRACE. `stderr` writes the trace to
// standard error; any other non-empty value is the path of a regular file
// that the trace is appended to (created for its owner alone). Anything else
// there (a symbolic link, a FIFO, a socket, a device, a directory; on
// Windows a COM port or a named pipe) gets one warning on standard error and
// no trace. The variable is read once, at the first event of the process;
// unset or empty, the trace is off and each event costs one relaxed atomic
// load: nothing is formatted and nothing allocated.
//
// Each event is one line, formatted in a buffer of its own and written with
// one call under a small lock, so lines of concurrent readers never mix. The
// trace never makes its host wait or raises a signal in it: a line that the
// output cannot take at once (standard error a pipe nobody reads) is dropped,
// and the next line that goes out is preceded by how many were. (Windows
// alone cannot do this for standard error that is a pipe: a full one holds
// the write, and the lock with it; trace/output.h.) The file is
// opened outside the lock and closed when the library is unloaded.
// Events: each open and close, every frame sent and received, deadlines that
// passed, discarded input, other failed exchanges, commands not sent, the
// file-backed card's ATR reads, and the system's error codes as the backend
// met them. DES is never traced: no key or block ever reaches a line.
//
// A reader's line that says again, word for word, what one of its lines said
// since its last frame went out or came in (a line that hung up, failing
// the same way at every call) is counted instead of written; the count comes
// as one line before the reader's next line that is written, its close
// among them. The system's error lines of a call on a reader (ReaderCall)
// count as that reader's.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

namespace talven::trace {

using Clock = std::chrono::steady_clock;
using Bytes = std::span<const std::uint8_t>;

// Which reader an event is about: its handle and when it was opened, for the
// milliseconds since then that its lines carry.
struct ReaderMark {
  std::uint32_t handle = 0;
  Clock::time_point opened{};
};

namespace detail {
enum class Mode : std::uint8_t { kUnread, kOff, kOn };
extern std::atomic<Mode> g_mode;
// Reads the setting and opens the output, once per process: true when on.
bool ReadSetting();

void Opened(const ReaderMark& reader, const char* name);
void OpenFailed(const char* name);
void Closed(const ReaderMark& reader, bool closed);
void CloseOfUnknownHandle(std::uint32_t handle);
void FrameSent(const ReaderMark& reader, Bytes frame, bool written);
void FrameReceived(const ReaderMark& reader, Bytes frame);
void DeadlinePassed(const ReaderMark& reader, std::string_view missing, std::uint32_t deadlineMs,
                    const Bytes* came);
void ExchangeFailed(const ReaderMark& reader, std::string_view cause, Bytes came);
void InputDiscarded(const ReaderMark& reader, Bytes bytes);
void CommandRefused(const ReaderMark& reader, std::uint32_t length, std::size_t most);
void Note(const ReaderMark& reader, std::string_view text, Bytes bytes);
void SystemError(const char* call, std::string_view codeKind, std::int64_t code,
                 const char* codeName, std::string_view takenAs);
// Makes `reader` (null: none) the one the calling thread works for, and
// returns the one before.
const ReaderMark* EnterCall(const ReaderMark* reader);
}  // namespace detail

// Whether events are written. The first call reads the setting.
inline bool On() {
  const detail::Mode mode = detail::g_mode.load(std::memory_order_relaxed);
  if (mode == detail::Mode::kUnread) [[unlikely]] {
    return detail::ReadSetting();
  }
  return mode == detail::Mode::kOn;
}

// The mark of a reader opened now with `handle`.
inline ReaderMark MarkOpened(std::uint32_t handle) {
  return {handle, On() ? Clock::now() : Clock::time_point{}};
}

// "open NAME" that gave this reader, or that failed.
inline void Opened(const ReaderMark& reader, const char* name) {
  if (On()) detail::Opened(reader, name);
}
inline void OpenFailed(const char* name) {
  if (On()) detail::OpenFailed(name);
}
// Whether an open reader's device closed, or a close of a handle that no
// open reader has.
inline void Closed(const ReaderMark& reader, bool closed) {
  if (On()) detail::Closed(reader, closed);
}
inline void CloseOfUnknownHandle(std::uint32_t handle) {
  if (On()) detail::CloseOfUnknownHandle(handle);
}
// A whole command frame, and whether the device took it.
inline void FrameSent(const ReaderMark& reader, Bytes frame, bool written) {
  if (On()) detail::FrameSent(reader, frame, written);
}
// A whole answer as it came, length byte first.
inline void FrameReceived(const ReaderMark& reader, Bytes frame) {
  if (On()) detail::FrameReceived(reader, frame);
}
// What was awaited (`missing`) did not come within `deadlineMs`; `came` is
// what of the answer did come.
inline void DeadlinePassed(const ReaderMark& reader, std::string_view missing,
                           std::uint32_t deadlineMs, Bytes came) {
  if (On()) detail::DeadlinePassed(reader, missing, deadlineMs, &came);
}
inline void DeadlinePassed(const ReaderMark& reader, std::string_view missing,
                           std::uint32_t deadlineMs) {
  if (On()) detail::DeadlinePassed(reader, missing, deadlineMs, nullptr);
}
// An exchange that failed for any other `cause`.
inline void ExchangeFailed(const ReaderMark& reader, std::string_view cause, Bytes came) {
  if (On()) detail::ExchangeFailed(reader, cause, came);
}
// Input that the reader threw away unread by anyone.
inline void InputDiscarded(const ReaderMark& reader, Bytes bytes) {
  if (On()) detail::InputDiscarded(reader, bytes);
}
// A command of `length` bytes that was not sent: empty, or longer than the
// `most` that a frame carries.
inline void CommandRefused(const ReaderMark& reader, std::uint32_t length, std::size_t most) {
  if (On()) detail::CommandRefused(reader, length, most);
}
// Anything else worth a line about a reader, with bytes or without.
inline void Note(const ReaderMark& reader, std::string_view text, Bytes bytes = {}) {
  if (On()) detail::Note(reader, text, bytes);
}
// A system call that failed, with the native code before its translation:
// `codeKind` "errno" or "error" (GetLastError), `codeName` the code's
// symbolic name where the system has one (may be null), `takenAs` the name of
// what the library made of it ("not found").
inline void SystemError(const char* call, std::string_view codeKind, std::int64_t code,
                        const char* codeName, std::string_view takenAs) {
  if (On()) detail::SystemError(call, codeKind, code, codeName, takenAs);
}

// While it lives, the calling thread works for `reader`: the system's error
// lines it meets count among that reader's lines.
class ReaderCall {
 public:
  explicit ReaderCall(const ReaderMark& reader)
      : entered_(On()), previous_(entered_ ? detail::EnterCall(&reader) : nullptr) {}
  ~ReaderCall() {
    if (entered_) detail::EnterCall(previous_);
  }
  ReaderCall(const ReaderCall&) = delete;
  ReaderCall& operator=(const ReaderCall&) = delete;

 private:
  bool entered_;
  const ReaderMark* previous_;
};

namespace testing {
// Applies `setting` as if TALVEN_TRACE held it (null: unset) and closes any
// file the trace had open. For tests, which cannot start a process afresh
// for each setting; nothing else may trace meanwhile.
void UseSetting(const char* setting);
}  // namespace testing

}  // namespace talven::trace
