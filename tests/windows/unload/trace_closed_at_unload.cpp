// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The trace's file is closed when the DLL is unloaded: a program that loads
// TalvenReader.dll, traces to a file and frees the library can then open the
// file with no sharing at all (which fails while any handle on it is open).
//   trace_closed_at_unload PATH/TO/TalvenReader.dll
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>

#include "talvenreader.h"

using OpenFunction = ReaderHandle(TALVEN_CALL*)(const char*);

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  char folder[MAX_PATH];
  if (::GetTempPathA(sizeof folder, folder) == 0) return 2;
  const std::string trace =
      std::string(folder) + "talven-unload-" + std::to_string(::GetCurrentProcessId()) + ".log";
  ::SetEnvironmentVariableA("TALVEN_TRACE", trace.c_str());

  const HMODULE library = ::LoadLibraryA(argv[1]);
  if (library == nullptr) {
    std::printf("FAILED: cannot load %s (error %lu)\n", argv[1], ::GetLastError());
    return 1;
  }
  const auto open =
      reinterpret_cast<OpenFunction>(reinterpret_cast<void*>(::GetProcAddress(library, "CT_open")));
  if (open == nullptr) return 1;
  open("FILECARD424242");  // no image here: a traced failure
  const HANDLE whileLoaded = ::CreateFileA(trace.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool heldWhileLoaded = whileLoaded == INVALID_HANDLE_VALUE;
  if (!heldWhileLoaded) ::CloseHandle(whileLoaded);
  ::FreeLibrary(library);

  const HANDLE afterwards = ::CreateFileA(trace.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool closed = afterwards != INVALID_HANDLE_VALUE;
  LARGE_INTEGER size{};
  if (closed) {
    ::GetFileSizeEx(afterwards, &size);
    ::CloseHandle(afterwards);
  }
  ::DeleteFileA(trace.c_str());
  int failures = 0;
  if (!heldWhileLoaded) {
    std::printf("FAILED: the trace file was not open while the library was loaded\n");
    ++failures;
  }
  if (!closed) {
    std::printf("FAILED: the trace file is still open after FreeLibrary\n");
    ++failures;
  }
  if (closed && size.QuadPart == 0) {
    std::printf("FAILED: nothing was traced\n");
    ++failures;
  }
  std::printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
