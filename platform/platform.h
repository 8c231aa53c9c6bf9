// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The one seam between the reader logic and the operating system.
//
// Everything the library needs of the system goes through `Platform`: card
// image files, serial ports, HID devices, the millisecond tick, sleeping and
// the system's HID services. One backend per operating system implements it:
// platform/windows, or on Linux platform/posix (files, time and errno, as any
// POSIX system has them) with platform/linux (HID devices through hidraw,
// serial ports with the Linux drivers' line-error counters, closing devices,
// the backend's state). The build picks the folders. Tests put a fake in
// place at run time with `ScopedPlatformOverride`.
//
// Contract shared by every call:
// - Results are `Status` values. Each backend translates its native error
//   codes (errno, GetLastError) into them once, here; nothing above the seam
//   ever sees a native code.
// - Calls never throw. They run on the caller's thread.
// - Any call may run on several threads at once, each on handles of its own:
//   what a backend keeps between calls is guarded inside it, and no lock is
//   held while a call waits for a device.
// - Handles are 32-bit values and 0 never names an open object, so a device
//   handle can be a `ReaderHandle` as it stands. Whoever receives a handle
//   owns it until it hands it back to the matching Close/Release call
//   (platform/scoped_handles.h has the RAII owners).
// - Out parameters are written only on kOk unless a call says otherwise.
// - Buffers passed in belong to the caller; no call keeps a pointer to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talven::platform {

enum class Status : std::uint8_t {
  kOk,
  kNotFound,      // no such file, device, port or library
  kAccessDenied,  // permissions, a directory where a file was wanted
  kBusy,          // held exclusively by someone else (an open serial port)
  kMissingEntry,  // the HID library loaded but lacks an entry point
  kTimedOut,
  kHangUp,     // the other end went away (serial hang-up)
  kLineError,  // parity, framing, overrun or break on a serial line
  kNoMemory,
  kUnsupported,  // the service does not exist on this system
  kFailed,       // anything else
};

// What the trace calls each status ("taken as not found").
constexpr std::string_view StatusName(Status status) {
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

using FileHandle = std::uint32_t;    // an open card-image file
using DeviceHandle = std::uint32_t;  // an open serial port or HID device
inline constexpr std::uint32_t kNone = 0;

// How long a serial write (and the wait for its bytes to leave) may take: of
// the order of an answer's deadline, and room for the longest frame, 258
// bytes, which needs 270 ms at 9600 baud.
inline constexpr std::uint32_t kSerialWriteLimitMs = 1000;

// What one poll of a serial port found.
struct SerialPortState {
  bool line_error = false;          // parity, framing, overrun or break since the last poll
  std::uint32_t bytes_waiting = 0;  // received and not yet read
};

// Report lengths of an open HID device, each counting the report-ID byte.
struct HidReportLengths {
  std::uint16_t input = 0;
  std::uint16_t output = 0;
};

// One interface of one USB device, by where the device sits: its bus number and
// its address on that bus (Linux: busnum and devnum, /dev/bus/usb/BBB/DDD),
// and the interface's bInterfaceNumber.
struct UsbInterfaceLocation {
  std::uint32_t bus = 0;
  std::uint32_t address = 0;
  std::uint32_t interface = 0;
  friend bool operator==(const UsbInterfaceLocation&, const UsbInterfaceLocation&) = default;
};

// One HID device present.
struct HidDeviceInfo {
  // What OpenHidDevice takes: the system's own name of the device (Linux:
  // the hidraw node, /dev/hidraw3; Windows: the device interface path).
  std::string path;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  // Where it sits on the USB; empty where the system does not tell
  // (Windows) or the device is not on USB.
  std::optional<UsbInterfaceLocation> usb;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // ---- Time --------------------------------------------------------------
  // Milliseconds on a monotonic clock from an arbitrary origin, wrapping at
  // 2^32; compare two ticks by their unsigned difference. Never blocks.
  virtual std::uint32_t TickMs() = 0;
  // Blocks the calling thread for at least `ms` milliseconds.
  virtual void SleepMs(std::uint32_t ms) = 0;

  // ---- Files -------------------------------------------------------------
  // Paths are used exactly as given, relative ones against the current
  // directory at the time of the call.
  //
  // True when the path names any existing file-system entry, a directory
  // included. Never blocks beyond the file system.
  virtual bool PathExists(const char* path) = 0;
  // The characters that a plain name of a file in the current directory must
  // not contain: those that separate or qualify path components here. '/' and
  // '\\' on every system (a backslash too, so that a name means the same file
  // everywhere); ':' as well on Windows, where it names a drive or a stream.
  virtual std::string_view PathSeparators() = 0;
  // The absolute path that `path` names, with every symbolic link, "." and
  // ".." resolved (POSIX realpath): how a device reached through a link
  // (/dev/serial/by-id/...) is known by its own name. kNotFound when it or a
  // folder on the way is missing. Windows keeps no such links for devices:
  // there it is the full path as GetFullPathNameA forms it, whether or not
  // anything is there. Never blocks beyond the file system.
  virtual Status ResolvePath(const char* path, std::string* real) = 0;
  // Opens an existing regular file for reading, bytes as stored, without
  // denying other processes reading, writing, renaming or deleting it (and
  // so also while another process holds it with any of these rights). A
  // directory gives kAccessDenied, a missing entry kNotFound.
  virtual Status OpenFileForRead(const char* path, FileHandle* file) = 0;
  // The file's size in bytes.
  virtual Status GetFileSize(FileHandle file, std::uint64_t* size) = 0;
  // Reads up to buffer.size() bytes starting at `offset`; *count is the
  // number that came (fewer only at the end of the file). Written on kOk.
  virtual Status ReadFileAt(FileHandle file, std::uint64_t offset, std::span<std::uint8_t> buffer,
                            std::size_t* count) = 0;
  virtual Status CloseFile(FileHandle file) = 0;

  // ---- Serial ports --------------------------------------------------------
  // Opens the port `name` for reading and writing, for this process alone (a
  // second open from any process fails with kBusy or kAccessDenied until this
  // handle is closed), and sets it to 9600 baud, 8 data bits, no parity, 1
  // stop bit, no flow control, bytes passed unchanged. Does not discard
  // pending input.
  virtual Status OpenSerialPort(const char* name, DeviceHandle* port) = 0;
  // What the port `name` reaches is known by: every name of one port gives
  // one key, and names of different ports different keys. Linux: the device
  // number of the node the name leads to, links followed; Windows: the port's
  // name without its device prefix (\\.\ or \\?\), trailing ':', '.' or
  // ' ', in upper case. A name that leads nowhere is its own key, so that
  // the open that follows reports why. Never touches the port; empty only
  // when there is no memory for the key.
  virtual std::string SerialPortKey(const char* name) = 0;
  // Writes all the bytes and returns once the system has taken them (POSIX:
  // once they have left the driver's output queue). kHangUp when the line has
  // gone. Bounded: a line that does not take them within kSerialWriteLimitMs
  // and a little more (a far end that stops reading, flow held off) gives
  // kTimedOut; some of the bytes may have gone out. kOk only when every byte
  // was taken: a write that ends short is never kOk.
  virtual Status WriteSerial(DeviceHandle port, std::span<const std::uint8_t> bytes) = 0;
  // Reads up to buffer.size() bytes; *count gets the number read, which may
  // be fewer. A request for no more than PollSerial reported waiting returns
  // at once (a larger one may wait for the rest on Windows).
  virtual Status ReadSerial(DeviceHandle port, std::span<std::uint8_t> buffer,
                            std::size_t* count) = 0;
  // One poll: reports the line errors since the last poll (where the driver
  // counts them) and clears them, and counts the bytes waiting. kHangUp when
  // the other end has gone; any other failure (the device removed, an I/O
  // error) leaves the port unusable too. Never blocks and sends nothing: the
  // library looks at a line this way before each command and when the PC/SC
  // driver asks whether a powered card is still there.
  virtual Status PollSerial(DeviceHandle port, SerialPortState* state) = 0;
  // Waits, without spinning, until input may be waiting, the line hangs up,
  // or `timeout_ms` passes; it may return sooner (Windows: after at most
  // 1 ms). The next PollSerial tells what happened. kOk unless the wait
  // itself failed.
  virtual Status WaitSerialInput(DeviceHandle port, std::uint32_t timeout_ms) = 0;

  // ---- HID devices ---------------------------------------------------------
  // The system's HID services (Windows: Hid.dll, loaded at run time, and
  // SetupAPI; Linux: hidraw and sysfs) stay inside the backend: these calls
  // speak of devices only.
  //
  // The HID devices present now, in the system's enumeration order, each with
  // its IDs and, where the system tells it, its place on the USB. kNotFound:
  // the system has no HID services (Linux: no hidraw class in sysfs; Windows:
  // Hid.dll does not load); kMissingEntry: Hid.dll lacks an entry point the
  // library needs; kNoMemory. A device that goes away while the list is made
  // is left out of it. Never opens a device for reading or writing (Windows:
  // each is opened with no access rights to read its IDs), never waits for
  // one; *devices is replaced on kOk only.
  virtual Status ListHidDevices(std::vector<HidDeviceInfo>* devices) = 0;
  // Opens the device at `path` (as ListHidDevices gives it) for reading and
  // writing, and claims it against every other open that claims it too
  // (Linux: an exclusive flock() on the hidraw node, which another process's
  // open or this one's again meets; Windows: the sharing mode, reading only,
  // refuses a second open for writing): kBusy when it is claimed already.
  // Reads the report lengths from the device's report layout (Linux: the
  // report descriptor; Windows: preparsed data and caps through Hid.dll);
  // kFailed when the layout cannot be read, and Hid.dll's failures as
  // ListHidDevices has them. On failure nothing stays
  // open. Never waits for the device.
  virtual Status OpenHidDevice(const char* path, DeviceHandle* device,
                               HidReportLengths* lengths) = 0;
  // Writes one output report, report ID first, in one write. Bounded: a
  // device that does not take it within `timeout_ms` gives kTimedOut
  // (Windows: the write is cancelled, and over once the call returns; Linux:
  // the node is waited on for that long, and a hidraw write that has begun is
  // ended by the USB HID driver's own limit of 5 s). kHangUp or another
  // failure when the device has gone.
  virtual Status WriteHidReport(DeviceHandle device, std::span<const std::uint8_t> report,
                                std::uint32_t timeout_ms) = 0;
  // Reads one input report into `report` (report ID first, as Windows
  // presents it, whatever the device sends); *count gets the bytes read.
  // Blocks until a report comes or `timeout_ms` passes (kTimedOut); with 0
  // it only looks whether a report waits (Windows: one that the class
  // driver hands over at once). kHangUp or another failure when the device
  // has gone.
  virtual Status ReadHidReport(DeviceHandle device, std::span<std::uint8_t> report,
                               std::size_t* count, std::uint32_t timeout_ms) = 0;

  // ---- Any device --------------------------------------------------------
  // Closes a serial port or HID device; a serial port is free for the next
  // open afterwards. On failure the handle stays the caller's and may be
  // closed again.
  virtual Status CloseDevice(DeviceHandle device) = 0;
  // Gives an open serial port or HID device the lowest free handle not below
  // `lowest` (*moved), closes the old handle, and keeps for the new one all
  // that was kept for the old (an exclusive claim, line-error counts, report
  // layout). Windows picks handle values itself: there the new handle is the
  // first duplicate not below `lowest` (duplicates below it are held until
  // one is reached, then closed), not the lowest free one, and kUnsupported
  // when that takes more than 1024 duplicates. On failure the old handle
  // stays open and unchanged.
  // Called with the registry's list lock held (ReaderList::Add, through
  // Reader::MoveHandle): must not block, must not call back into the
  // registry. It may take the backend's own locks (Linux: LineErrorBook's,
  // then HidState's, one after the other; Windows: SerialClaims'), which are held
  // for no device.
  virtual Status MoveDevice(DeviceHandle device, std::uint32_t lowest, DeviceHandle* moved) = 0;
};

// The platform in force: a test's override, or the native backend.
Platform& CurrentPlatform();

// The backend of the system the library was built for. Lives as long as the
// process.
Platform& NativePlatform();

// Puts `replacement` in force for the lifetime of this object (tests only).
// Overrides nest; the library must not be in use on another thread meanwhile.
class ScopedPlatformOverride {
 public:
  explicit ScopedPlatformOverride(Platform& replacement);
  ~ScopedPlatformOverride();
  ScopedPlatformOverride(const ScopedPlatformOverride&) = delete;
  ScopedPlatformOverride& operator=(const ScopedPlatformOverride&) = delete;

 private:
  Platform* previous_;
};

}  // namespace talven::platform
