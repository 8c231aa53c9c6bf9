// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The trace's setting, its output and its lines.
#include "trace/trace.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "sync/mutex.h"
#include "trace/output.h"
#include "trace/trace_line.h"

namespace talven::trace {
namespace detail {
std::atomic<Mode> g_mode{Mode::kUnread};
}  // namespace detail

namespace {

constexpr char kVariable[] = "TALVEN_TRACE";

// How many readers have their repeats counted at once (the reader used
// longest ago gives its place up), and how many different lines of one
// reader since its last frame are remembered (the oldest goes first).
constexpr std::size_t kCountedReaders = 32;
constexpr std::size_t kRememberedLines = 8;

// What the trace remembers of one reader to count the lines that repeat.
struct RepeatBook {
  bool used = false;
  ReaderMark reader;
  std::uint64_t lastUse = 0;
  // Fingerprints of the lines written for it since its last frame.
  std::array<std::uint64_t, kRememberedLines> said{};
  std::size_t saidCount = 0;
  std::size_t next = 0;       // where the next one goes once all places are taken
  std::uint64_t repeats = 0;  // lines counted and not yet told
};

// How a line takes part in counting repeats.
enum class LineKind : std::uint8_t {
  kPlain,   // no reader's: always written
  kFrame,   // a frame that went out or came in: what was said before may be said again
  kOther,   // a reader's line that is counted when it repeats
  kOpened,  // a reader's first line
  kClosed,  // a reader's last line
};

// The output, guarded by its lock; the lock is held to swap an output in or
// out and for one line's write (which never waits: trace/output.h),
// never across an open. (Only the close at unload happens under it.) Any
// lock of the library may be held while it is taken; it takes none.
struct Output {
  sync::Mutex lock;
  TraceOutput handle GUARDED_BY(lock) = kNoOutput;
  bool owned GUARDED_BY(lock) = false;         // a file of ours, not standard error
  std::uint64_t dropped GUARDED_BY(lock) = 0;  // lines that could not go out at once, not yet told
  std::array<RepeatBook, kCountedReaders> books GUARDED_BY(lock);
  std::uint64_t uses GUARDED_BY(lock) = 0;  // ticks once per reader's line, for lastUse
};

// The reader that a call on this thread works for (ReaderCall).
thread_local const ReaderMark* t_callReader = nullptr;

// Built in place at first use and never torn down: a reader may trace while
// the process exits.
Output& TheOutput() {
  alignas(Output) static std::byte storage[sizeof(Output)];
  static Output* const output = new (storage) Output;
  return *output;
}

// What a setting opened, before it is swapped in.
struct OpenedOutput {
  TraceOutput handle = kNoOutput;
  bool owned = false;
  // Asked for a file that cannot be had; why, for the warning.
  bool refused = false;
  OpenResult why = OpenResult::kOpened;
};

// Opens what the setting names (null: unset). Takes no lock.
OpenedOutput OpenSetting(const char* setting) {
  OpenedOutput opened;
  const std::string_view value = setting == nullptr ? std::string_view() : setting;
  if (value == "stderr") {
    if (!OpenStandardErrorOutput(&opened.handle)) opened.handle = kNoOutput;
  } else if (!value.empty()) {
    opened.why = OpenTraceFile(setting, &opened.handle);
    opened.owned = opened.why == OpenResult::kOpened;
    opened.refused = !opened.owned;
    if (!opened.owned) opened.handle = kNoOutput;
  }
  return opened;
}

void CloseOpened(const OpenedOutput& opened) {
  if (opened.owned) CloseTraceFile(opened.handle);
}

// Asked for and impossible: said once, where someone may look.
void WarnRefused(const char* setting, OpenResult why) {
  TraceOutput standardError = kNoOutput;
  if (!OpenStandardErrorOutput(&standardError)) return;
  Line line(std::chrono::system_clock::now());
  line.Text("cannot append to the trace file ").Quoted(setting).Text(" (TALVEN_TRACE): no trace");
  if (why == OpenResult::kNotARegularFile) {
    line.Text("; it is not a regular file");
  }
  WriteTraceLine(standardError, line.Finish());
}

// Swaps `opened` in and sets the mode; the caller closes what comes back
// after releasing the lock.
OpenedOutput SwapInLocked(Output& output, const OpenedOutput& opened) REQUIRES(output.lock) {
  OpenedOutput previous;
  previous.handle = output.handle;
  previous.owned = output.owned;
  output.handle = opened.handle;
  output.owned = opened.owned;
  output.dropped = 0;
  output.books = {};  // a new output starts with nothing said
  const bool on = opened.handle != kNoOutput;
  detail::g_mode.store(on ? detail::Mode::kOn : detail::Mode::kOff, std::memory_order_release);
  return previous;
}

// Closes the trace's file when the library is unloaded (and at exit), without
// tearing down the output: a late tracing thread finds no output and writes
// nothing. A thread that the system ended while it held the lock (Windows
// ends the other threads before unloading at exit) leaves the file to the
// system.
struct FileCloserAtUnload {
  FileCloserAtUnload() = default;
  FileCloserAtUnload(const FileCloserAtUnload&) = delete;
  FileCloserAtUnload& operator=(const FileCloserAtUnload&) = delete;
  ~FileCloserAtUnload() {
    Output& output = TheOutput();
    if (!output.lock.TryLock()) return;
    sync::MutexLock lock(output.lock, sync::kAdoptLock);
    if (!output.owned) return;
    CloseTraceFile(output.handle);
    output.handle = kNoOutput;
    output.owned = false;
  }
};
FileCloserAtUnload g_fileCloser;

// "3 trace lines dropped", before the next line that goes out.
bool TellDroppedLocked(Output& output) REQUIRES(output.lock) {
  Line note(std::chrono::system_clock::now());
  note.Number(static_cast<std::int64_t>(output.dropped))
      .Text(output.dropped == 1 ? " trace line" : " trace lines")
      .Text(" dropped: the output took no more at once");
  return WriteTraceLine(output.handle, note.Finish());
}

void WriteLocked(Output& output, std::span<const char> text) REQUIRES(output.lock) {
  if (output.dropped > 0) {
    if (!TellDroppedLocked(output)) {
      ++output.dropped;
      return;
    }
    output.dropped = 0;
  }
  if (!WriteTraceLine(output.handle, text)) ++output.dropped;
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

bool SameReader(const ReaderMark& a, const ReaderMark& b) {
  return a.handle == b.handle && a.opened == b.opened;
}

// FNV-1a over the event, the line without its time.
std::uint64_t Fingerprint(std::span<const char> event) {
  std::uint64_t hash = 0xCBF29CE484222325u;
  for (const char c : event) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
  }
  return hash;
}

// "12 lines not written: ...", before the reader's next line that is written.
void TellRepeatsLocked(Output& output, RepeatBook& book) REQUIRES(output.lock) {
  if (book.repeats == 0) return;
  Line note = ReaderLine(book.reader);
  note.Number(static_cast<std::int64_t>(book.repeats))
      .Text(book.repeats == 1 ? " line" : " lines")
      .Text(" not written: each repeated a line above since the reader's last frame");
  WriteLocked(output, note.Finish());
  book.repeats = 0;
}

// The reader's book: the one it has, or a fresh one in place of an unused
// book or the book used longest ago (whose count is told first).
RepeatBook& BookOfLocked(Output& output, const ReaderMark& reader) REQUIRES(output.lock) {
  RepeatBook* oldest = &output.books[0];
  for (RepeatBook& book : output.books) {
    if (book.used && SameReader(book.reader, reader)) return book;
    if (!book.used || (oldest->used && book.lastUse < oldest->lastUse)) oldest = &book;
  }
  if (oldest->used) TellRepeatsLocked(output, *oldest);
  *oldest = RepeatBook{};
  oldest->used = true;
  oldest->reader = reader;
  return *oldest;
}

// Writes the line, or counts it where it repeats what its reader said since
// the reader's last frame. `eventStart`: where the line's event begins,
// after the time and the reader.
void Emit(Line& line, const ReaderMark* reader = nullptr, LineKind kind = LineKind::kPlain,
          std::size_t eventStart = 0) {
  Output& output = TheOutput();
  const std::span<const char> text = line.Finish();
  sync::MutexLock lock(output.lock);
  if (output.handle == kNoOutput) return;
  if (reader == nullptr || kind == LineKind::kPlain) {
    WriteLocked(output, text);
    return;
  }
  RepeatBook& book = BookOfLocked(output, *reader);
  if (kind == LineKind::kOpened) {
    TellRepeatsLocked(output, book);
    book.saidCount = 0;
    book.next = 0;
  }
  book.lastUse = ++output.uses;
  if (kind == LineKind::kOther) {
    const std::uint64_t print = Fingerprint(text.subspan(std::min(eventStart, text.size())));
    const auto said = std::span(book.said).first(book.saidCount);
    if (std::find(said.begin(), said.end(), print) != said.end()) {
      ++book.repeats;
      return;
    }
    book.said[book.next] = print;
    book.next = (book.next + 1) % book.said.size();
    book.saidCount = std::min(book.saidCount + 1, book.said.size());
  }
  TellRepeatsLocked(output, book);
  WriteLocked(output, text);
  if (kind == LineKind::kFrame) {
    book.saidCount = 0;
    book.next = 0;
  } else if (kind == LineKind::kClosed) {
    book = RepeatBook{};
  }
}

// A reader's line that counts when it repeats.
void EmitOther(Line& line, const ReaderMark& reader, std::size_t eventStart) {
  Emit(line, &reader, LineKind::kOther, eventStart);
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

}  // namespace

namespace detail {

bool ReadSetting() {
  // Read and opened outside the lock; the first thread to finish swaps its
  // output in, any other closes its own.
  std::string setting;
  bool set = false;
  try {
    set = ReadEnvironmentVariable(kVariable, &setting);
  } catch (const std::bad_alloc&) {
    set = false;  // no memory for the setting: no trace
  }
  const OpenedOutput opened = OpenSetting(set ? setting.c_str() : nullptr);
  Output& output = TheOutput();
  bool swapped = false;
  {
    sync::MutexLock lock(output.lock);
    if (g_mode.load(std::memory_order_acquire) == Mode::kUnread) {
      SwapInLocked(output, opened);  // nothing was open before
      swapped = true;
    }
  }
  if (!swapped) {
    CloseOpened(opened);
  } else if (opened.refused) {
    WarnRefused(setting.c_str(), opened.why);
  }
  return g_mode.load(std::memory_order_acquire) == Mode::kOn;
}

void Opened(const ReaderMark& reader, const char* name) {
  Line line = ReaderLine(reader);
  line.Text("opened ").Quoted(name);
  Emit(line, &reader, LineKind::kOpened);
}

void OpenFailed(const char* name) {
  Line line = PlainLine();
  line.Text("open ").Quoted(name).Text(" failed");
  Emit(line);
}

void Closed(const ReaderMark& reader, bool closed) {
  Line line = ReaderLine(reader);
  const std::size_t eventStart = line.Size();
  line.Text(closed ? "closed" : "close failed: the device refused");
  Emit(line, &reader, closed ? LineKind::kClosed : LineKind::kOther, eventStart);
}

void CloseOfUnknownHandle(std::uint32_t handle) {
  Line line = PlainLine();
  line.Text("close ").Number(handle).Text(" failed: no open reader has this handle");
  Emit(line);
}

void FrameSent(const ReaderMark& reader, Bytes frame, bool written) {
  Line line = ReaderLine(reader);
  const std::size_t eventStart = line.Size();
  line.Text(written ? "sent" : "not sent, the write failed:").Hex(frame);
  Emit(line, &reader, written ? LineKind::kFrame : LineKind::kOther, eventStart);
}

void FrameReceived(const ReaderMark& reader, Bytes frame) {
  Line line = ReaderLine(reader);
  line.Text("received").Hex(frame);
  Emit(line, &reader, LineKind::kFrame);
}

void DeadlinePassed(const ReaderMark& reader, std::string_view missing, std::uint32_t deadlineMs,
                    const Bytes* came) {
  Line line = ReaderLine(reader);
  const std::size_t eventStart = line.Size();
  line.Text("deadline passed: ").Text(missing).Text(" within ").Number(deadlineMs).Text(" ms");
  if (came != nullptr) WhatCame(line, *came);
  EmitOther(line, reader, eventStart);
}

void ExchangeFailed(const ReaderMark& reader, std::string_view cause, Bytes came) {
  Line line = ReaderLine(reader);
  const std::size_t eventStart = line.Size();
  line.Text("exchange failed: ").Text(cause);
  WhatCame(line, came);
  EmitOther(line, reader, eventStart);
}

void InputDiscarded(const ReaderMark& reader, Bytes bytes) {
  Line line = ReaderLine(reader);
  const std::size_t eventStart = line.Size();
  line.Text("discarded ").Number(static_cast<std::int64_t>(bytes.size()));
  line.Text(bytes.size() == 1 ? " byte:" : " bytes:").Hex(bytes);
  EmitOther(line, reader, eventStart);
}

void CommandRefused(const ReaderMark& reader, std::uint32_t length, std::size_t most) {
  Line line = ReaderLine(reader);
  const std::size_t eventStart = line.Size();
  if (length == 0) {
    line.Text("not sent: the command is empty");
  } else {
    line.Text("not sent: the command is ").Number(length).Text(" bytes long; a frame carries ");
    line.Text("at most ").Number(static_cast<std::int64_t>(most));
  }
  EmitOther(line, reader, eventStart);
}

void Note(const ReaderMark& reader, std::string_view text, Bytes bytes) {
  Line line = ReaderLine(reader);
  const std::size_t eventStart = line.Size();
  line.Text(text).Hex(bytes);
  EmitOther(line, reader, eventStart);
}

void SystemError(const char* call, std::string_view codeKind, std::int64_t code,
                 const char* codeName, std::string_view takenAs) {
  Line line = PlainLine();
  const std::size_t eventStart = line.Size();
  line.Text("system ").Text(call == nullptr ? "call" : call).Text(" failed: ");
  line.Text(codeKind).Text(" ").Number(code);
  if (codeName != nullptr) line.Text(" (").Text(codeName).Text(")");
  line.Text(", taken as ").Text(takenAs);
  if (t_callReader != nullptr) {
    EmitOther(line, *t_callReader, eventStart);
  } else {
    Emit(line);
  }
}

const ReaderMark* EnterCall(const ReaderMark* reader) {
  return std::exchange(t_callReader, reader);
}

}  // namespace detail

namespace testing {

void UseSetting(const char* setting) {
  const OpenedOutput opened = OpenSetting(setting);
  Output& output = TheOutput();
  OpenedOutput previous;
  {
    sync::MutexLock lock(output.lock);
    previous = SwapInLocked(output, opened);
  }
  CloseOpened(previous);
  if (opened.refused) WarnRefused(setting, opened.why);
}

}  // namespace testing

}  // namespace talven::trace
