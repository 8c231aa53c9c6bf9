// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The command layer: terminal commands and APDUs become reader frames, and
// answers become data and a status word. A bare 61 xx draws GET RESPONSE.
//
// Command frame:  channel | 00 | length | command bytes (1..255)
// Response:       length | data... | SW1 | SW2 (the transport strips the length)
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/platform.h"
#include "reader/reader.h"
#include "trace/trace.h"

namespace talven {
namespace {

constexpr std::size_t kFrameHeader = 3;
constexpr std::size_t kAnswerCapacity = 512;
// A card that keeps answering a GET RESPONSE with a bare 61 xx is not
// followed for ever.
constexpr int kMaxGetResponses = 32;
constexpr std::uint32_t kPauseMs = 50;

constexpr std::array<std::uint8_t, 2> kResetTerminal = {0x10, 0x00};
constexpr std::array<std::uint8_t, 2> kResetCard = {0x20, 0x00};

// Heads of the two commands after which a reader needs time before it is read.
constexpr std::array<std::array<std::uint8_t, 5>, 2> kPauseHeads = {{
    {0x84, 0x5E, 0x01, 0x82, 0x10},
    {0x80, 0xD4, 0x01, 0x00, 0x08},
}};

bool StartsWithPauseHead(std::span<const std::uint8_t> command) {
  if (command.size() < kPauseHeads[0].size()) return false;
  return std::any_of(kPauseHeads.begin(), kPauseHeads.end(), [&](const auto& head) {
    return std::equal(head.begin(), head.end(), command.begin());
  });
}

}  // namespace

Fault Reader::RefusedCommand(std::uint32_t commandLength, const std::uint8_t* command,
                             const std::uint8_t* responseLength,
                             const std::uint8_t* response) const {
  // A longer command is refused whole: cut to what a frame carries, it would
  // reach the card as another command.
  if (commandLength == 0 || commandLength > kMaxFramePayload) {
    trace::CommandRefused(TraceMark(), commandLength, kMaxFramePayload);
    return commandLength == 0 ? Fault::kEmptyCommand : Fault::kCommandTooLong;
  }
  if (command == nullptr || responseLength == nullptr || response == nullptr) {
    return Fault::kNullPointer;
  }
  return Fault::kNone;
}

Answer Reader::Transmit(std::uint32_t commandLength, const std::uint8_t* command,
                        std::uint8_t* responseLength, std::uint8_t* response, int channel) {
  if (const Fault refused = RefusedCommand(commandLength, command, responseLength, response);
      refused != Fault::kNone) {
    return Answer::Failure(refused);
  }
  const trace::ReaderCall call(TraceMark());
  const std::size_t length = commandLength;

  // The caller's capacity holds for the whole GET RESPONSE chain.
  const std::size_t capacity = *responseLength;
  std::memset(response, 0, capacity);

  std::array<std::uint8_t, 5> getResponse = {0x00, 0xC0, 0x00, 0x00, 0x00};
  std::span<const std::uint8_t> next(command, length);
  std::array<std::uint8_t, kAnswerCapacity> answer;

  for (int getResponses = 0;; ++getResponses) {
    std::uint32_t n = 0;
    // No command of this layer can be refused, nor any answer fail to fit
    // `answer`: whatever the frame operation came to, no answer came.
    if (Exchange(next, answer, n, channel) != FrameResult::kCompleted) {
      *responseLength = 0;
      return Answer::Failure(Fault::kNoAnswer);
    }
    n = std::min<std::uint32_t>(n, answer.size());
    if (n < 2) {
      *responseLength = 0;
      return Answer::Failure(Fault::kNoAnswer);
    }
    const Answer status = Answer::StatusWord(answer[n - 2], answer[n - 1]);
    const std::size_t dataLength = n - 2;
    if (dataLength == 0) {
      *responseLength = 0;
      if (!CallsForGetResponse(std::span(answer).first(n)) || getResponses == kMaxGetResponses) {
        return status;
      }
      getResponse[4] = answer[1];
      next = getResponse;
      continue;
    }
    if (dataLength > capacity) {
      *responseLength = 0;  // the buffer is still all zeros up to the capacity
      return Answer::Failure(Fault::kAnswerTooLong);
    }
    std::memcpy(response, answer.data(), dataLength);
    *responseLength = static_cast<std::uint8_t>(dataLength);
    return status;
  }
}

Answer Reader::ResetCard(std::uint8_t* atrLength, std::uint8_t* atr) {
  if (atrLength == nullptr || atr == nullptr) return Answer::Failure(Fault::kNullPointer);
  return Transmit(kResetCard.size(), kResetCard.data(), atrLength, atr, kTerminalChannel);
}

Answer Reader::ResetTerminal() {
  // Room for any answer a frame can carry, so that the status word comes back
  // whatever the length of the data that is dropped.
  std::array<std::uint8_t, kMaxFramePayload> dropped;
  std::uint8_t length = dropped.size();
  return Transmit(kResetTerminal.size(), kResetTerminal.data(), &length, dropped.data(),
                  kTerminalChannel);
}

FrameResult Reader::Exchange(std::span<const std::uint8_t> command,
                             std::span<std::uint8_t> response, std::uint32_t& received,
                             int channel) {
  if (command.empty() || response.empty()) return FrameResult::kInvalidArguments;
  if (const FrameResult sent = SendFrame(command, channel); sent != FrameResult::kCompleted) {
    return sent;
  }
  PauseAfterSending(command);
  return ReceiveFrame(response, received);
}

void Reader::PauseAfterSending(std::span<const std::uint8_t> command) {
  if (StartsWithPauseHead(command)) platform::CurrentPlatform().SleepMs(kPauseMs);
}

FrameResult Reader::SendFrame(std::span<const std::uint8_t> command, int channel) {
  if (command.empty() || command.size() > kMaxFramePayload) return FrameResult::kInvalidArguments;
  std::array<std::uint8_t, kFrameHeader + kMaxFramePayload> frame{};
  frame[0] = static_cast<std::uint8_t>(channel & 0xFF);
  frame[2] = static_cast<std::uint8_t>(command.size());
  std::copy(command.begin(), command.end(), frame.begin() + kFrameHeader);
  const std::span<const std::uint8_t> whole = std::span(frame).first(kFrameHeader + command.size());
  const bool written = WriteRaw(whole);
  trace::FrameSent(TraceMark(), whole, written);
  return written ? FrameResult::kCompleted : FrameResult::kDeviceFailed;
}

FrameResult Reader::ReceiveFrame(std::span<std::uint8_t> buffer, std::uint32_t& received) {
  if (buffer.empty()) return FrameResult::kInvalidArguments;
  return ReadRaw(buffer, received) ? FrameResult::kCompleted : FrameResult::kDeviceFailed;
}

}  // namespace talven
