// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// What the fuzz targets share: reading an input front to back, checks that
// abort with a message (so that libFuzzer keeps the input), caller buffers
// with guard bytes, and the invariants that every Transmit keeps.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "api/result_codes.h"
#include "reader/reader.h"

namespace talven::fuzz {

using Bytes = std::vector<std::uint8_t>;

[[noreturn]] inline void Fail(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
  std::abort();
}

// Holds in every build type (assert would vanish under NDEBUG).
#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::talven::fuzz::Fail(#condition, __FILE__, __LINE__))

// A fuzz input read front to back. Numbers are little-endian; past the end
// every number reads 0 and every byte string comes short, so any input is a
// whole test case.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

  std::uint8_t U8() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
  std::uint16_t U16() { return static_cast<std::uint16_t>(U8() | U8() << 8); }
  std::uint32_t U32() { return U16() | static_cast<std::uint32_t>(U16()) << 16; }
  bool Bit() { return (U8() & 1) != 0; }
  // Up to n bytes; fewer at the end of the input.
  Bytes Take(std::size_t n) {
    n = std::min(n, bytes_.size() - at_);
    Bytes taken(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
    at_ += n;
    return taken;
  }
  Bytes Rest() { return Take(bytes_.size() - at_); }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// A caller's buffer of `capacity` bytes with guard bytes on either side. It
// lives on the heap, so that AddressSanitizer sees any access further out.
class GuardedBuffer {
 public:
  static constexpr std::size_t kGuard = 16;
  static constexpr std::uint8_t kFill = 0xA5;

  explicit GuardedBuffer(std::size_t capacity)
      : capacity_(capacity), bytes_(kGuard + capacity + kGuard, kFill) {}

  std::uint8_t* Data() { return bytes_.data() + kGuard; }
  std::span<std::uint8_t> Span() { return {Data(), capacity_}; }
  std::size_t Capacity() const { return capacity_; }
  std::span<const std::uint8_t> First(std::size_t n) const {
    return {bytes_.data() + kGuard, std::min(n, capacity_)};
  }
  bool GuardsIntact() const {
    return std::all_of(bytes_.begin(), bytes_.begin() + kGuard, IsFill) &&
           std::all_of(bytes_.end() - kGuard, bytes_.end(), IsFill);
  }
  // No byte of the buffer itself was written.
  bool Untouched() const { return std::all_of(bytes_.begin(), bytes_.end(), IsFill); }
  // No byte from `from` on was written.
  bool UntouchedFrom(std::size_t from) const {
    return std::all_of(
        bytes_.begin() + static_cast<std::ptrdiff_t>(kGuard + std::min(from, capacity_)),
        bytes_.end(), IsFill);
  }
  // Bytes [from, capacity) are all zero.
  bool ZeroFrom(std::size_t from) const {
    return std::all_of(bytes_.begin() + static_cast<std::ptrdiff_t>(kGuard + from),
                       bytes_.end() - kGuard, [](std::uint8_t b) { return b == 0; });
  }

 private:
  static bool IsFill(std::uint8_t b) { return b == kFill; }
  std::size_t capacity_;
  Bytes bytes_;
};

// One call of a reader's Transmit, ResetCard or ResetTerminal with arguments
// from the input, checked against what every Transmit guarantees: a result
// for the exports with the upper 16 bits zero, nothing written outside the response
// buffer or past the capacity, a length never above the capacity, zeros
// between the length and the capacity, an untouched command, and nothing done
// at all for a command length whose low 8 bits are 0.
struct TransmitCall {
  enum class Kind : std::uint8_t { kTransmit, kResetCard, kResetTerminal };

  Kind kind = Kind::kTransmit;
  std::uint32_t commandLength = 0;  // as the caller passes it, all 32 bits
  Bytes command;                    // commandLength bytes, at most kLongestCommand
  std::uint8_t capacity = 0;
  int channel = kCardChannel;
  bool nullCommand = false, nullLength = false, nullResponse = false;

  Answer result = Answer::Failure(Fault::kNoAnswer);
  std::uint8_t length = 0;  // the caller's length byte afterwards
  Bytes data;               // the `length` bytes delivered

  // Long enough for a command beyond what a frame carries, as a caller may
  // hold one.
  static constexpr std::uint32_t kLongestCommand = 300;

  static TransmitCall From(Input& input) {
    TransmitCall call;
    const std::uint8_t shape = input.U8();
    call.kind = static_cast<Kind>((shape & 0x07) % 3);
    call.nullCommand = (shape & 0x10) != 0 && (shape & 0x80) != 0;
    call.nullLength = (shape & 0x20) != 0 && (shape & 0x80) != 0;
    call.nullResponse = (shape & 0x40) != 0 && (shape & 0x80) != 0;
    call.commandLength = input.U8();
    if ((shape & 0x08) != 0) call.commandLength |= input.U32() << 8;
    const std::uint32_t commandSize = std::min(call.commandLength, kLongestCommand);
    call.command = input.Take(commandSize);
    call.command.resize(commandSize);
    call.capacity = input.U8();
    // Mostly the two real channels, sometimes anything at all.
    const std::uint8_t channel = input.U8();
    call.channel = channel < 0x80   ? kCardChannel
                   : channel < 0xC0 ? kTerminalChannel
                                    : static_cast<int>(input.U32());
    return call;
  }

  void Make(Reader& reader) {
    GuardedBuffer response(capacity);
    GuardedBuffer lengthCell(1);
    lengthCell.Data()[0] = capacity;
    const Bytes commandBefore = command;
    // A heap copy of exactly the command's size: reading past it shows.
    std::vector<std::uint8_t> commandCopy(command);
    std::uint8_t* lengthPointer = nullLength ? nullptr : lengthCell.Data();
    std::uint8_t* responsePointer = nullResponse ? nullptr : response.Data();

    switch (kind) {
      case Kind::kTransmit:
        result = reader.Transmit(commandLength, nullCommand ? nullptr : commandCopy.data(),
                                 lengthPointer, responsePointer, channel);
        break;
      case Kind::kResetCard:
        result = reader.ResetCard(lengthPointer, responsePointer);
        break;
      case Kind::kResetTerminal:
        result = reader.ResetTerminal();
        break;
    }
    length = lengthCell.Data()[0];

    FUZZ_CHECK(api::StatusWordResult(result) <= 0xFFFF);
    FUZZ_CHECK(response.GuardsIntact());
    FUZZ_CHECK(lengthCell.GuardsIntact());
    FUZZ_CHECK(commandCopy == commandBefore);
    if (kind == Kind::kResetTerminal) {
      FUZZ_CHECK(response.Untouched() && lengthCell.Data()[0] == capacity);
      return;
    }
    // A length no frame carries is refused whole, before the pointers are
    // looked at: nothing of the command is sent, not its low 8 bits' worth.
    const bool noFrame = kind == Kind::kTransmit && !FitsAFrame();
    const bool missing = (kind == Kind::kTransmit && nullCommand) || nullLength || nullResponse;
    if (noFrame || missing) {
      const Fault expected = !noFrame             ? Fault::kNullPointer
                             : commandLength == 0 ? Fault::kEmptyCommand
                                                  : Fault::kCommandTooLong;
      FUZZ_CHECK(result == Answer::Failure(expected));
      FUZZ_CHECK(response.Untouched() && length == capacity);
      return;
    }
    FUZZ_CHECK(length <= capacity);
    FUZZ_CHECK(response.ZeroFrom(length));
    const auto delivered = response.First(length);
    data.assign(delivered.begin(), delivered.end());
  }

  // The first frame the call sends: channel, 00, length, the command.
  Bytes Frame() const {
    if (kind == Kind::kResetCard) return {0x01, 0x00, 0x02, 0x20, 0x00};
    if (kind == Kind::kResetTerminal) return {0x01, 0x00, 0x02, 0x10, 0x00};
    Bytes frame = {static_cast<std::uint8_t>(channel & 0xFF), 0x00,
                   static_cast<std::uint8_t>(command.size())};
    frame.insert(frame.end(), command.begin(), command.end());
    return frame;
  }
  // The capacity that the call gives the answer's data.
  std::size_t DataCapacity() const {
    return kind == Kind::kResetTerminal ? kMaxFramePayload : capacity;
  }
  // Whether the command's length is one that a frame carries, 1 to 255.
  bool FitsAFrame() const { return commandLength != 0 && commandLength <= kMaxFramePayload; }
  // Whether the call reaches the reader's Exchange at all.
  bool Sends() const {
    if (kind == Kind::kResetTerminal) return true;
    if (nullLength || nullResponse) return false;
    return kind == Kind::kResetCard || (!nullCommand && FitsAFrame());
  }
};

// The handle of a file card whose name has this suffix, worked out on its own
// here: white space, a sign, decimal digits, all modulo 2^32, plus 100.
inline std::uint32_t ExpectedFileCardHandle(std::string_view suffix) {
  std::size_t i = 0;
  while (i < suffix.size() &&
         std::string_view(" \t\n\v\f\r").find(suffix[i]) != std::string_view::npos) {
    ++i;
  }
  bool negative = false;
  if (i < suffix.size() && (suffix[i] == '+' || suffix[i] == '-')) negative = suffix[i++] == '-';
  std::uint64_t number = 0;
  for (; i < suffix.size() && suffix[i] >= '0' && suffix[i] <= '9'; ++i) {
    number = (number * 10 + static_cast<std::uint64_t>(suffix[i] - '0')) % (1ull << 32);
  }
  if (negative) number = ((1ull << 32) - number) % (1ull << 32);
  return static_cast<std::uint32_t>((number + 100) % (1ull << 32));
}

}  // namespace talven::fuzz
