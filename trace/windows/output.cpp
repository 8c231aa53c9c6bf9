// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "trace/output.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>
#include <utility>

namespace talven::trace {

namespace {

HANDLE ToWindowsHandle(TraceOutput output) {
  return reinterpret_cast<HANDLE>(output);
}
TraceOutput FromWindowsHandle(HANDLE handle) {
  return reinterpret_cast<TraceOutput>(handle);
}

// Closes a file that the open below refused.
class OpenedFile {
 public:
  explicit OpenedFile(HANDLE handle) : handle_(handle) {}
  ~OpenedFile() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  HANDLE Release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

 private:
  HANDLE handle_;
};

// Keeps the thread's last-error value across the calls of one scope.
class LastErrorKeeper {
 public:
  LastErrorKeeper() : saved_(::GetLastError()) {}
  ~LastErrorKeeper() { ::SetLastError(saved_); }
  LastErrorKeeper(const LastErrorKeeper&) = delete;
  LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;

 private:
  DWORD saved_;
};

// A write that stops short (a full disk) drops the line; what of it went out
// is cut off again, back to where the line began (`start`), so that the next
// line never joins a torn one. Cutting needs no room on a full disk, where
// ending the torn line with a newline would, and it leaves the file made of
// whole lines only. The trace's handle may only append, so the cut is made
// through a second handle of the same file that may write.
void CutBack(HANDLE handle, LONGLONG start) {
  if (start < 0) return;
  HANDLE writer = ::ReOpenFile(handle, FILE_WRITE_DATA,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (writer == INVALID_HANDLE_VALUE) return;
  const OpenedFile owner(writer);
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = start;
  ::SetFileInformationByHandle(writer, FileEndOfFileInfo, &end, sizeof end);
}

}  // namespace

bool ReadEnvironmentVariable(const char* name, std::string* value) {
  const LastErrorKeeper keeper;
  // The process's own environment, not a copy that some run-time library
  // made at its start.
  std::string buffer(64, '\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);  // a variable set to "" leaves it alone
    const DWORD needed =
        ::GetEnvironmentVariableA(name, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (needed == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
      value->clear();  // there, and empty
      return true;
    }
    if (needed < buffer.size()) {
      buffer.resize(needed);
      *value = std::move(buffer);
      return true;
    }
    buffer.resize(needed);  // the size with the terminating zero
  }
}

bool OpenStandardErrorOutput(TraceOutput* output) {
  const LastErrorKeeper keeper;
  HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  *output = FromWindowsHandle(handle);
  return true;
}

OpenResult OpenTraceFile(const char* path, TraceOutput* output) {
  const LastErrorKeeper keeper;
  // FILE_APPEND_DATA alone: every write goes to the end of the file, as one
  // piece, whoever else appends. FILE_FLAG_OPEN_REPARSE_POINT: a symbolic
  // link or junction is opened itself, never followed, and refused below.
  HANDLE handle = ::CreateFileA(
      path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return OpenResult::kFailed;
  OpenedFile owner(handle);
  // A disk file and nothing else: a COM port or a named pipe would hold a
  // write (or take none) for as long as its far end pleases.
  if (::GetFileType(handle) != FILE_TYPE_DISK) return OpenResult::kNotARegularFile;
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(handle, &information)) return OpenResult::kFailed;
  if ((information.dwFileAttributes &
       (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return OpenResult::kNotARegularFile;
  }
  *output = FromWindowsHandle(owner.Release());
  return OpenResult::kOpened;
}

bool WriteTraceLine(TraceOutput output, std::span<const char> line) {
  const LastErrorKeeper keeper;
  HANDLE handle = ToWindowsHandle(output);
  std::optional<LONGLONG> start;  // where the line began, once a write has stopped short
  while (!line.empty()) {
    DWORD written = 0;
    if (!::WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
        written == 0) {
      if (start) CutBack(handle, *start);
      return false;
    }
    if (!start && written < line.size()) {
      // The write went to the end of the file, and ended it.
      LARGE_INTEGER size{};
      start = ::GetFileSizeEx(handle, &size) ? size.QuadPart - written : -1;
    }
    line = line.subspan(written);
  }
  return true;
}

void CloseTraceFile(TraceOutput output) {
  const LastErrorKeeper keeper;
  ::CloseHandle(ToWindowsHandle(output));
}

}  // namespace talven::trace
