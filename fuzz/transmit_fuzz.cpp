// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Transmit, ResetCard and ResetTerminal, with the GET RESPONSE chain, against
// arbitrary answers from a reader that answers each frame from a script, with
// arbitrary command lengths (all 32 bits), capacities, channels and null
// pointers. Besides what every Transmit keeps (a command of a length that
// no frame carries sends nothing at all), each call is checked against the
// frames it sent and the answers it met.
//
// Input: answer count (1 byte, mod 40), then per answer a byte (high bit set:
// the read fails) and, when it does not, a 16-bit size (mod 600) and that
// many bytes (the first is the frame's length byte, which the transport
// drops). Then an operation count (1 byte, mod 4, plus 1), and per operation
// a byte (bit 0: the frame's write fails) and a TransmitCall.
#include <array>
#include <deque>

#include "fuzz/fuzz_support.h"
#include "tests/support/forwarding_platform.h"
#include "tests/support/memory_reader.h"
#include "tests/support/no_system_platform.h"

namespace talven::fuzz {
namespace {

// A card that keeps answering a bare 61 xx is followed this often.
constexpr std::size_t kMaxGetResponses = 32;
constexpr std::size_t kAnswerCapacity = 512;

bool StartsWithPauseHead(const Bytes& command) {
  static constexpr std::array<std::array<std::uint8_t, 5>, 2> kHeads = {{
      {0x84, 0x5E, 0x01, 0x82, 0x10},
      {0x80, 0xD4, 0x01, 0x00, 0x08},
  }};
  for (const auto& head : kHeads) {
    if (command.size() >= head.size() && std::equal(head.begin(), head.end(), command.begin())) {
      return true;
    }
  }
  return false;
}

// The data of a scripted answer as the reader delivers it, or false when its
// read fails.
bool Delivered(const Bytes& answer, Bytes& data) {
  if (answer.empty() || answer.size() - 1 > kAnswerCapacity) return false;
  data.assign(answer.begin() + 1, answer.end());
  return true;
}

void Run(Input& input) {
  testing::NoSystemPlatform system;
  testing::VirtualClockPlatform clock(system);
  const platform::ScopedPlatformOverride override(clock);

  std::vector<Bytes> script(input.U8() % 40);
  for (Bytes& answer : script) {
    if ((input.U8() & 0x80) != 0) continue;  // empty: the read fails
    answer = input.Take(input.U16() % 600);
    if (answer.empty()) answer.push_back(0x00);
  }
  testing::MemoryReader reader(std::deque<Bytes>(script.begin(), script.end()));
  std::size_t next = 0;  // the script's next answer

  for (int operations = input.U8() % 4 + 1; operations > 0; --operations) {
    const bool failWrites = input.Bit();
    TransmitCall call = TransmitCall::From(input);
    reader.FailWrites(failWrites);
    const std::size_t framesBefore = reader.Written().size();
    const std::size_t sleepsBefore = clock.Sleeps().size();
    call.Make(reader);
    const std::vector<Bytes> frames(reader.Written().begin() + framesBefore,
                                    reader.Written().end());
    const std::size_t sleeps = clock.Sleeps().size() - sleepsBefore;

    const bool visibleLength = call.kind != TransmitCall::Kind::kResetTerminal;
    if (!call.Sends() || failWrites) {
      FUZZ_CHECK(frames.empty() && sleeps == 0);
      if (call.Sends()) FUZZ_CHECK(call.result == Answer::Failure(Fault::kNoAnswer));
      if (call.Sends() && visibleLength) FUZZ_CHECK(call.length == 0);
      continue;
    }
    FUZZ_CHECK(!frames.empty() && frames.size() <= kMaxGetResponses + 1);
    FUZZ_CHECK(frames[0] == call.Frame());
    const bool pauses =
        call.kind == TransmitCall::Kind::kTransmit && StartsWithPauseHead(call.command);
    FUZZ_CHECK(sleeps == (pauses ? 1u : 0u));
    if (pauses) FUZZ_CHECK(clock.Sleeps().back() == 50);

    // Every answer but the last was a bare 61 xx that drew the next frame.
    Bytes data;
    for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
      FUZZ_CHECK(next + i < script.size() && Delivered(script[next + i], data));
      FUZZ_CHECK(data.size() == 2 && data[0] == 0x61);
      const Bytes getResponse = {frames[0][0], 0x00, 0x05, 0x00, 0xC0, 0x00, 0x00, data[1]};
      FUZZ_CHECK(frames[i + 1] == getResponse);
    }
    const std::size_t last = next + frames.size() - 1;
    next += frames.size();

    // The last answer decides the result.
    if (last >= script.size() || !Delivered(script[last], data) || data.size() < 2) {
      FUZZ_CHECK(call.result == Answer::Failure(Fault::kNoAnswer));
      if (visibleLength) FUZZ_CHECK(call.length == 0);
      continue;
    }
    // Whatever its value, a status word that came is the answer, never a fault.
    const Answer status = Answer::StatusWord(data[data.size() - 2], data[data.size() - 1]);
    const std::size_t dataLength = data.size() - 2;
    if (dataLength == 0) {
      FUZZ_CHECK(data[0] != 0x61 || frames.size() == kMaxGetResponses + 1);
      FUZZ_CHECK(call.result == status);
      if (visibleLength) FUZZ_CHECK(call.length == 0);
    } else if (dataLength > call.DataCapacity()) {
      FUZZ_CHECK(call.result == Answer::Failure(Fault::kAnswerTooLong));
      if (visibleLength) FUZZ_CHECK(call.length == 0);
    } else {
      FUZZ_CHECK(call.result == status);
      if (visibleLength) {
        FUZZ_CHECK(call.data == Bytes(data.begin(), data.begin() + dataLength));
      }
    }
  }
  FUZZ_CHECK(system.Reached() == 0);
}

}  // namespace
}  // namespace talven::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  talven::fuzz::Input input(data, size);
  talven::fuzz::Run(input);
  return 0;
}
