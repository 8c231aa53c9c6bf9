// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The inert defaults of the device operations.
#include "reader/reader.h"

namespace talven {

Presence Reader::QueryStatus(const char* /*name*/) {
  return Presence::kUndetermined;
}

bool Reader::Close() {
  return true;
}

ReaderHandle Reader::Open(const char* /*name*/) {
  return 0;
}

ReaderHandle Reader::MoveHandle(ReaderHandle /*lowest*/) {
  return 0;
}

bool Reader::LineIsUp() {
  return true;
}

bool Reader::ReadRaw(std::span<std::uint8_t> /*buffer*/, std::uint32_t& delivered) {
  delivered = 0;
  return true;
}

bool Reader::WriteRaw(std::span<const std::uint8_t> /*bytes*/) {
  return true;
}

}  // namespace talven
