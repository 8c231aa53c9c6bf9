#include "platform/trace_output.h"

#include "platform/windows/windows_support.h"

namespace talven::platform {

namespace {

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

Status OpenStandardErrorOutput(TraceOutput* output) {
  const LastErrorKeeper keeper;
  HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return Status::kNotFound;
  *output = windows::ToHandle32(handle);
  return Status::kOk;
}

Status OpenTraceFile(const char* path, TraceOutput* output) {
  const LastErrorKeeper keeper;
  // FILE_APPEND_DATA alone: every write goes to the end of the file, as one
  // piece, whoever else appends.
  HANDLE handle =
      ::CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Status::kFailed;
  *output = windows::ToHandle32(handle);
  return Status::kOk;
}

void WriteTraceLine(TraceOutput output, std::span<const char> line) {
  const LastErrorKeeper keeper;
  HANDLE handle = windows::FromHandle32(output);
  while (!line.empty()) {
    DWORD written = 0;
    if (!::WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
        written == 0) {
      break;
    }
    line = line.subspan(written);
  }
}

void CloseTraceFile(TraceOutput output) {
  const LastErrorKeeper keeper;
  ::CloseHandle(windows::FromHandle32(output));
}

}  // namespace talven::platform
