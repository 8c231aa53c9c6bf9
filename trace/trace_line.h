// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// One line of the trace, built in a fixed buffer: no allocation, and a line
// too long for the buffer is cut short with a note, never split.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace talven::trace {

class Line {
 public:
  // Room for the longest frame in hex several times over.
  static constexpr std::size_t kCapacity = 4096;

  // "talven 2026-12-17T05:12:01.234Z ", the time in UTC.
  explicit Line(std::chrono::system_clock::time_point now);

  Line& Text(std::string_view text);
  Line& Number(std::int64_t value);
  // " 3B 02 14 50": each byte behind a space. Bytes that do not fit end the
  // line with " ... (N bytes)".
  Line& Hex(std::span<const std::uint8_t> bytes);
  // The text in double quotes, bytes outside printable ASCII, '"' and '\'
  // as \xNN, so that a name can neither break the line nor pass for another;
  // at most kMaxQuoted characters of it.
  Line& Quoted(const char* text);

  // How many characters the line has so far.
  std::size_t Size() const { return size_; }

  // The whole line with its newline; called once.
  std::span<const char> Finish();

  static constexpr std::size_t kMaxQuoted = 300;

 private:
  void Put(char c);
  std::size_t Room() const { return kCapacity - 1 - size_; }  // one kept for '\n'

  std::array<char, kCapacity> buffer_;
  std::size_t size_ = 0;
};

}  // namespace talven::trace
