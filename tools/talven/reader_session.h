// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// One open reader for the length of a command: opened on construction,
// closed on destruction, every call traced. Each call into the library is a
// safe point for a stop request: a pending one throws Interrupted instead of
// the call, and the reader is closed as the exception leaves.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "talvenreader.h"
#include "tools/talven/hex.h"
#include "tools/talven/tracer.h"

namespace talven::tool {

struct CardReset {
  std::uint32_t statusWord = 0;
  Bytes atr;
  double milliseconds = 0;
};

struct Exchange {
  Bytes command;
  Bytes data;
  std::uint32_t statusWord = 0;
  double milliseconds = 0;
};

class ReaderSession {
 public:
  // Throws ToolError when the reader does not open, with a hint for its kind.
  ReaderSession(std::string name, Tracer& tracer);
  ~ReaderSession();
  ReaderSession(const ReaderSession&) = delete;
  ReaderSession& operator=(const ReaderSession&) = delete;

  const std::string& Name() const { return name_; }

  CardReset ResetCard();
  // `apdu` holds 1..255 bytes.
  Exchange Transmit(std::span<const std::uint8_t> apdu);

 private:
  std::string name_;
  Tracer& tracer_;
  ReaderHandle handle_ = 0;
};

}  // namespace talven::tool
