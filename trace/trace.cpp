// The trace's setting, its output and its lines.
#include "trace/trace.h"

#include <cstddef>
#include <mutex>
#include <new>
#include <string>

#include "platform/trace_output.h"
#include "trace/trace_line.h"

namespace talven::trace {
namespace detail {
std::atomic<Mode> g_mode{Mode::kUnread};
}  // namespace detail

namespace {

constexpr char kVariable[] = "TALVEN_TRACE";

// The output, guarded by its lock; the lock is held for one setting change or
// one line's write, never across anything else.
struct Output {
  std::mutex lock;
  platform::TraceOutput handle = platform::kNone;
  bool owned = false;  // a file of ours, not standard error
};

// Built in place at first use and never torn down: a reader may trace while
// the process exits.
Output& TheOutput() {
  alignas(Output) static std::byte storage[sizeof(Output)];
  static Output* const output = new (storage) Output;
  return *output;
}

void CloseLocked(Output& output) {
  if (output.owned) platform::CloseTraceFile(output.handle);
  output.handle = platform::kNone;
  output.owned = false;
}

// Opens what the setting names and sets the mode. The caller holds the lock.
void ApplyLocked(Output& output, const char* setting) {
  CloseLocked(output);
  const std::string_view value = setting == nullptr ? std::string_view() : setting;
  bool on = false;
  if (value == "stderr") {
    on = platform::OpenStandardErrorOutput(&output.handle) == platform::Status::kOk;
  } else if (!value.empty()) {
    on = platform::OpenTraceFile(setting, &output.handle) == platform::Status::kOk;
    output.owned = on;
    if (!on) {
      // Asked for and impossible: say so once where someone may look.
      platform::TraceOutput standardError = platform::kNone;
      if (platform::OpenStandardErrorOutput(&standardError) == platform::Status::kOk) {
        Line line(std::chrono::system_clock::now());
        line.Text("cannot append to the trace file ")
            .Quoted(setting)
            .Text(" (TALVEN_TRACE): no trace");
        platform::WriteTraceLine(standardError, line.Finish());
      }
    }
  }
  detail::g_mode.store(on ? detail::Mode::kOn : detail::Mode::kOff, std::memory_order_release);
}

void Emit(Line& line) {
  Output& output = TheOutput();
  const std::span<const char> text = line.Finish();
  const std::lock_guard lock(output.lock);
  if (output.handle != platform::kNone) platform::WriteTraceLine(output.handle, text);
}

Line ReaderLine(const ReaderMark& reader) {
  const auto now = std::chrono::system_clock::now();
  const auto sinceOpen =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - reader.opened);
  Line line(now);
  line.Text("reader ").Number(reader.handle).Text(" +").Number(sinceOpen.count()).Text(" ms ");
  return line;
}

Line PlainLine() {
  return Line(std::chrono::system_clock::now());
}

// "; 3 bytes came: 10 01 02", or "; nothing came".
void WhatCame(Line& line, Bytes came) {
  if (came.empty()) {
    line.Text("; nothing came");
    return;
  }
  line.Text("; ").Number(static_cast<std::int64_t>(came.size()));
  line.Text(came.size() == 1 ? " byte came:" : " bytes came:").Hex(came);
}

std::string_view StatusName(platform::Status status) {
  using platform::Status;
  switch (status) {
    case Status::kOk:
      return "ok";
    case Status::kNotFound:
      return "not found";
    case Status::kAccessDenied:
      return "access denied";
    case Status::kBusy:
      return "busy";
    case Status::kMissingEntry:
      return "missing entry point";
    case Status::kEndOfList:
      return "end of list";
    case Status::kTimedOut:
      return "timed out";
    case Status::kHangUp:
      return "hang-up";
    case Status::kLineError:
      return "line error";
    case Status::kNoMemory:
      return "no memory";
    case Status::kUnsupported:
      return "unsupported";
    case Status::kFailed:
      break;
  }
  return "failed";
}

}  // namespace

namespace detail {

bool ReadSetting() {
  Output& output = TheOutput();
  const std::lock_guard lock(output.lock);
  Mode mode = g_mode.load(std::memory_order_acquire);
  if (mode == Mode::kUnread) {
    try {
      std::string setting;
      const bool set = platform::ReadEnvironmentVariable(kVariable, &setting);
      ApplyLocked(output, set ? setting.c_str() : nullptr);
    } catch (const std::bad_alloc&) {
      ApplyLocked(output, nullptr);  // no memory for the setting: no trace
    }
    mode = g_mode.load(std::memory_order_relaxed);
  }
  return mode == Mode::kOn;
}

void Opened(const ReaderMark& reader, const char* name) {
  Line line = ReaderLine(reader);
  line.Text("opened ").Quoted(name);
  Emit(line);
}

void OpenFailed(const char* name) {
  Line line = PlainLine();
  line.Text("open ").Quoted(name).Text(" failed");
  Emit(line);
}

void Closed(const ReaderMark& reader, std::int32_t result) {
  Line line = ReaderLine(reader);
  line.Text(result == 0 ? "closed" : "close failed: the device refused");
  Emit(line);
}

void CloseOfUnknownHandle(std::uint32_t handle) {
  Line line = PlainLine();
  line.Text("close ").Number(handle).Text(" failed: no open reader has this handle");
  Emit(line);
}

void FrameSent(const ReaderMark& reader, Bytes frame, bool written) {
  Line line = ReaderLine(reader);
  line.Text(written ? "sent" : "not sent, the write failed:").Hex(frame);
  Emit(line);
}

void FrameReceived(const ReaderMark& reader, Bytes frame) {
  Line line = ReaderLine(reader);
  line.Text("received").Hex(frame);
  Emit(line);
}

void DeadlinePassed(const ReaderMark& reader, std::string_view missing, std::uint32_t deadlineMs,
                    const Bytes* came) {
  Line line = ReaderLine(reader);
  line.Text("deadline passed: ").Text(missing).Text(" within ").Number(deadlineMs).Text(" ms");
  if (came != nullptr) WhatCame(line, *came);
  Emit(line);
}

void ExchangeFailed(const ReaderMark& reader, std::string_view cause, Bytes came) {
  Line line = ReaderLine(reader);
  line.Text("exchange failed: ").Text(cause);
  WhatCame(line, came);
  Emit(line);
}

void InputDiscarded(const ReaderMark& reader, Bytes bytes) {
  Line line = ReaderLine(reader);
  line.Text("discarded ").Number(static_cast<std::int64_t>(bytes.size()));
  line.Text(bytes.size() == 1 ? " byte:" : " bytes:").Hex(bytes);
  Emit(line);
}

void Note(const ReaderMark& reader, std::string_view text, Bytes bytes) {
  Line line = ReaderLine(reader);
  line.Text(text).Hex(bytes);
  Emit(line);
}

void SystemError(const char* call, std::string_view codeKind, std::int64_t code,
                 const char* codeName, platform::Status status) {
  Line line = PlainLine();
  line.Text("system ").Text(call == nullptr ? "call" : call).Text(" failed: ");
  line.Text(codeKind).Text(" ").Number(code);
  if (codeName != nullptr) line.Text(" (").Text(codeName).Text(")");
  line.Text(", taken as ").Text(StatusName(status));
  Emit(line);
}

}  // namespace detail

namespace testing {

void UseSetting(const char* setting) {
  Output& output = TheOutput();
  const std::lock_guard lock(output.lock);
  ApplyLocked(output, setting);
}

}  // namespace testing

}  // namespace talven::trace
