// What the library's trace needs of the system: the one setting the library
// reads from its environment, and an output to append its lines to.
//
// Apart from `Platform` on purpose: the trace must reach the real system even
// while a test puts a fake platform in force, and must never show up in a
// fake's record of calls. These calls never report through the trace
// themselves (the trace may be what is being set up), never throw, and leave
// errno and the thread's last-error value as they found them, so that a line
// written between a failing call and the look at its code changes nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/platform.h"

namespace talven::platform {

// An open output of the trace; kNone never names one.
using TraceOutput = std::uint32_t;

// The value of the environment variable `name`: true and *value set when it
// is there, false when it is not. POSIX: not in a set-user-ID or
// set-group-ID program, where the environment is another user's.
bool ReadEnvironmentVariable(const char* name, std::string* value);

// The process's standard error as an output; kNotFound when it has none.
// It is never closed.
Status OpenStandardErrorOutput(TraceOutput* output);

// Opens `path` for appending, creating it when missing: for the owner alone
// on POSIX (0600 before the umask), with the folder's default access on
// Windows. Every write lands at the end of the file, whoever else appends.
Status OpenTraceFile(const char* path, TraceOutput* output);

// Writes `line` with one system call (more only if the system takes part of
// it). Failures are dropped: a trace that cannot be written is no reason for
// a reader call to fail.
void WriteTraceLine(TraceOutput output, std::span<const char> line);

// Closes an output that OpenTraceFile gave.
void CloseTraceFile(TraceOutput output);

}  // namespace talven::platform
