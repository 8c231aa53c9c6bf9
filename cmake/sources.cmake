# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# The library's and the simulated reader's source files, folder by folder and
# system by system. Written out rather than globbed, so that adding or removing
# a file is a visible change here.

set(TALVEN_SOURCES
  # api/: the eight entry points and the registry of open readers
  api/entry_points.cpp
  api/reader_list.cpp
  api/reader_manager.cpp
  # reader/: the reader interface, the command layer
  reader/command_layer.cpp
  reader/reader.cpp
  # factory/: every reader kind, made by name or for the PC/SC driver
  factory/create_reader.cpp
  # transport/: HID and serial framing
  transport/device_close.cpp
  transport/hid_exchange.cpp
  transport/hid_framing.cpp
  transport/hid_reader.cpp
  transport/line_reader.cpp
  transport/line_state.cpp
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
# sync/, the annotated locks (sync/mutex.h), is headers only: nothing to compile.

# The portable POSIX part: files, time, errno, the trace's output.
set(TALVEN_SOURCES_posix
  platform/posix/caller_error.cpp
  platform/posix/files.cpp
  platform/posix/posix_support.cpp
  platform/posix/time.cpp
  trace/posix/output.cpp)

# What only Linux has: hidraw, the serial driver's line-error counters.
set(TALVEN_SOURCES_linux
  platform/linux/devices.cpp
  platform/linux/hid.cpp
  platform/linux/hid_descriptor.cpp
  platform/linux/hid_discovery.cpp
  platform/linux/serial.cpp
  platform/linux/system_platform.cpp)

set(TALVEN_SOURCES_windows
  platform/windows/caller_error.cpp
  platform/windows/devices.cpp
  platform/windows/files.cpp
  platform/windows/hid.cpp
  platform/windows/hid_discovery.cpp
  platform/windows/serial.cpp
  platform/windows/system_platform.cpp
  platform/windows/time.cpp
  platform/windows/windows_support.cpp
  trace/windows/output.cpp)

# sim/: the simulated card reader
set(TALVEN_SIM_SOURCES
  sim/hid_report_carrier.cpp
  sim/simulated_card_reader.cpp)

set(TALVEN_SIM_SOURCES_posix
  sim/posix/pty_reader_server.cpp)

set(TALVEN_SIM_SOURCES_windows)

# The folders of platform/, trace/, sim/ and tests/ that this system builds
# (TALVEN_OS_FOLDERS) pick their lists.
foreach(folder ${TALVEN_OS_FOLDERS})
  list(APPEND TALVEN_SOURCES ${TALVEN_SOURCES_${folder}})
  list(APPEND TALVEN_SIM_SOURCES ${TALVEN_SIM_SOURCES_${folder}})
endforeach()
