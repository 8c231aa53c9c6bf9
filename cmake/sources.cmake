# The library's and the simulated reader's source files, folder by folder and
# system by system. Written out rather than globbed, so that adding or removing
# a file is a visible change here.

set(TALVEN_SOURCES
  # api/: the eight entry points and the registry of open readers
  api/entry_points.cpp
  api/reader_list.cpp
  api/reader_manager.cpp
  # reader/: reader kinds by name, the command layer
  reader/command_layer.cpp
  reader/create_reader.cpp
  reader/reader.cpp
  # transport/: HID and serial framing
  transport/device_close.cpp
  transport/hid_framing.cpp
  transport/hid_reader.cpp
  transport/serial_reader.cpp
  # filecard/: the file-backed card
  filecard/card_image.cpp
  filecard/card_name.cpp
  filecard/file_card_reader.cpp
  # crypto/
  crypto/des.cpp
  # platform/: the seam to the operating system
  platform/current_platform.cpp
  # trace/: the library's trace (TALVEN_TRACE)
  trace/trace.cpp
  trace/trace_line.cpp)

set(TALVEN_SOURCES_posix
  platform/posix/devices.cpp
  platform/posix/files.cpp
  platform/posix/hid.cpp
  platform/posix/hid_descriptor.cpp
  platform/posix/hid_discovery.cpp
  platform/posix/posix_support.cpp
  platform/posix/serial.cpp
  platform/posix/time.cpp
  platform/posix/trace_output.cpp)

set(TALVEN_SOURCES_windows
  platform/windows/files.cpp
  platform/windows/hid.cpp
  platform/windows/hid_enumeration.cpp
  platform/windows/hid_library.cpp
  platform/windows/serial.cpp
  platform/windows/time.cpp
  platform/windows/trace_output.cpp
  platform/windows/windows_support.cpp)

# sim/: the simulated card reader
set(TALVEN_SIM_SOURCES
  sim/hid_report_carrier.cpp
  sim/simulated_card_reader.cpp)

set(TALVEN_SIM_SOURCES_posix
  sim/posix/pty_reader_server.cpp)

set(TALVEN_SIM_SOURCES_windows)
