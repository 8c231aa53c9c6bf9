// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Regular files through CreateFile: opened first, then checked on the open
// handle (a disk file, no directory, no reparse point), so that what is
// checked is what is used. Devices such as COM1 are character files.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "tools/talven/regular_files.h"

namespace talven::tool {
namespace {

// Owns one handle from CreateFileA. INVALID_HANDLE_VALUE means no handle, so the destructor closes
// only a handle that is still held.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() {
    if (Valid()) CloseHandle(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }
  // Closing here lets the caller see a failure that the writes did not report. The handle is
  // marked invalid whatever the result, so the destructor does not close it a second time.
  bool Close() {
    const BOOL closed = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed != 0;
  }

 private:
  HANDLE handle_;
};

// GetLastError must still hold the failing call's code, so this runs straight after that call. The
// path is used only in the access-denied case.
FileResult FromLastError(const std::string& path) {
  const DWORD error = GetLastError();
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return {FileProblem::kMissing, {}};
    case ERROR_ACCESS_DENIED: {
      // CreateFile answers so for a directory too.
      const DWORD attributes = GetFileAttributesA(path.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return {FileProblem::kNotRegular, {}};
      }
      return {FileProblem::kPermissionDenied, {}};
    }
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return {FileProblem::kExists, {}};
    case ERROR_SHARING_VIOLATION:
      return {FileProblem::kOther, "another program holds it open"};
    default:
      // Codes not listed here keep their number in decimal in `detail`.
      return {FileProblem::kOther, "system error " + std::to_string(error)};
  }
}

// A handle passes only if it is a disk file whose attributes show neither a directory nor a
// reparse point. A failed GetFileInformationByHandle also counts as not regular.
FileResult CheckRegular(const FileHandle& file) {
  BY_HANDLE_FILE_INFORMATION information = {};
  if (GetFileType(file.Get()) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(file.Get(), &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return {FileProblem::kNotRegular, {}};
  }
  if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    return {FileProblem::kSymbolicLink, {}};
  }
  return {};
}

}  // namespace

FileResult ReadRegularFile(const std::string& path, std::size_t limit,
                           std::vector<std::uint8_t>& head, std::uint64_t& size) {
  // Sharing read, write and delete lets the image be read while other programs hold it open.
  FileHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return FromLastError(path);
  // Reading checks only the file type, which refuses pipes and character devices such as COM1
  // before any byte is read.
  if (GetFileType(file.Get()) != FILE_TYPE_DISK) return {FileProblem::kNotRegular, {}};
  LARGE_INTEGER length = {};
  if (!GetFileSizeEx(file.Get(), &length)) return FromLastError(path);
  size = static_cast<std::uint64_t>(length.QuadPart);

  // `head` is sized to the limit and then shrunk to what was read: a limit of 4096 on a 100-byte
  // file leaves 100 bytes, and `size` is 100.
  head.resize(limit);
  std::size_t filled = 0;
  while (filled < limit) {
    DWORD read = 0;
    if (!ReadFile(file.Get(), head.data() + filled, static_cast<DWORD>(limit - filled), &read,
                  nullptr)) {
      return FromLastError(path);
    }
    // A successful read of zero bytes is the end of the file.
    if (read == 0) break;
    filled += read;
  }
  head.resize(filled);
  return {};
}

FileResult WriteRegularFile(const std::string& path, std::span<const std::uint8_t> bytes,
                            bool replace) {
  // FILE_FLAG_OPEN_REPARSE_POINT opens a symbolic link itself, not its target.
  FileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr,
                              replace ? OPEN_ALWAYS : CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  // When creating a file, this code means the directory is missing, because the file itself would
  // have been created.
  if (!file.Valid() && GetLastError() == ERROR_PATH_NOT_FOUND) {
    return {FileProblem::kOther, "its directory does not exist"};
  }
  if (!file.Valid()) return FromLastError(path);
  // With OPEN_ALWAYS, an existing directory or reparse point is refused here, before any byte is
  // written. With CREATE_NEW, an existing path already failed in CreateFileA.
  if (const FileResult checked = CheckRegular(file); !checked.Ok()) return checked;
  if (!SetEndOfFile(file.Get())) return FromLastError(path);  // at offset 0: empties it

  std::size_t written = 0;
  // WriteFile may write fewer bytes than asked for, so the loop carries on from where it stopped.
  while (written < bytes.size()) {
    DWORD count = 0;
    if (!WriteFile(file.Get(), bytes.data() + written, static_cast<DWORD>(bytes.size() - written),
                   &count, nullptr)) {
      return FromLastError(path);
    }
    written += count;
  }
  if (!file.Close()) return FromLastError(path);
  return {};
}

}  // namespace talven::tool
