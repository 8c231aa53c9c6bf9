// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// What the library's trace needs of the system: the one setting the library
// reads from its environment, and an output to append its lines to. One file
// per system implements it (trace/posix, trace/windows); the build picks it.
//
// Apart from platform/'s `Platform` on purpose: the trace must reach the real
// system even while a test puts a fake platform in force, and must never show
// up in a fake's record of calls. These calls never report through the trace
// themselves (the trace may be what is being set up), never throw, and leave
// errno and the thread's last-error value as they found them, so that a line
// written between a failing call and the look at its code changes nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace talven::trace {

// An open output of the trace: a file descriptor on POSIX, a HANDLE on
// Windows. kNoOutput names none: descriptor 0 is never an output (a file is
// moved above the standard streams), nor is a null HANDLE.
using TraceOutput = std::intptr_t;
inline constexpr TraceOutput kNoOutput = 0;

// What an open of a trace file came to.
enum class OpenResult : std::uint8_t {
  kOpened,
  kNotARegularFile,  // something else is there, or the path is a link
  kFailed,           // the file cannot be opened or created
};

// The value of the environment variable `name`: true and *value set when it
// is there, false when it is not. POSIX: not in a set-user-ID or
// set-group-ID program, where the environment is another user's.
bool ReadEnvironmentVariable(const char* name, std::string* value);

// The process's standard error as an output; false when it has none. It is
// never closed.
bool OpenStandardErrorOutput(TraceOutput* output);

// Opens `path` for appending, creating it when missing: for the owner alone
// on POSIX (0600 before the umask), with the folder's default access on
// Windows. Every write lands at the end of the file, whoever else appends.
// Only a regular file: the open follows no symbolic link (no reparse point on
// Windows) and cannot wait for another process (a FIFO without a reader, a
// device), and what it opened is checked before it is kept. kNotARegularFile
// when `path` names anything else (a FIFO, socket, device, directory, a link,
// dangling or not), having written nothing to it.
OpenResult OpenTraceFile(const char* path, TraceOutput* output);

// Writes `line` (at most 4096 bytes, which a pipe with room takes whole) if it
// can go out at once: true when all of it went. On POSIX it never waits for a
// reader of standard error (a pipe, a terminal, a socket) and never raises a
// signal in the process (no SIGPIPE from a reader that left). On Windows,
// standard error that is a pipe is written with a plain WriteFile, which waits
// while the pipe is full: the system offers no write to it that cannot wait
// and leaves the program's handle as it was. A line that cannot go at once is
// dropped: a trace is no reason for a reader call to wait or fail.
bool WriteTraceLine(TraceOutput output, std::span<const char> line);

// Closes an output that OpenTraceFile gave.
void CloseTraceFile(TraceOutput output);

}  // namespace talven::trace
