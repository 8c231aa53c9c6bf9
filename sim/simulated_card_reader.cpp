// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "sim/simulated_card_reader.h"

#include <algorithm>
#include <array>

namespace talven::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Status(std::uint8_t sw1, std::uint8_t sw2) {
  return {sw1, sw2};
}

Bytes WithStatus(Bytes data, std::uint8_t sw1, std::uint8_t sw2) {
  data.push_back(sw1);
  data.push_back(sw2);
  return data;
}

constexpr std::array<std::uint8_t, 7> kApplicationId = {0xA0, 0x00, 0x00, 0x07, 0x77, 0x54, 0x52};

// The parts of a short APDU.
struct Apdu {
  std::uint8_t cla, ins, p1, p2;
  std::span<const std::uint8_t> data;
  std::size_t le = 0;  // 0: absent or 00
  bool hasLe = false;
};

bool Parse(std::span<const std::uint8_t> raw, Apdu& apdu) {
  if (raw.size() < 4) return false;
  apdu = {raw[0], raw[1], raw[2], raw[3], {}, 0, false};
  if (raw.size() == 4) return true;
  if (raw.size() == 5) {
    apdu.le = raw[4];
    apdu.hasLe = true;
    return true;
  }
  const std::size_t lc = raw[4];
  if (lc == 0 || raw.size() < 5 + lc || raw.size() > 6 + lc) return false;
  apdu.data = raw.subspan(5, lc);
  if (raw.size() == 6 + lc) {
    apdu.le = raw[5 + lc];
    apdu.hasLe = true;
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> SimulatedFileContents(std::uint16_t fileId) {
  Bytes contents;
  switch (fileId) {
    case 0x2F00:  // a text file of 300 bytes, longer than one answer
      for (int i = 0; i < 300; ++i) contents.push_back(static_cast<std::uint8_t>('A' + i % 26));
      break;
    case 0x2F01:  // a short binary file
      for (int i = 0; i < 16; ++i) contents.push_back(static_cast<std::uint8_t>(i * 17));
      break;
    default:
      break;
  }
  return contents;
}

SimulatedCardReader::SimulatedCardReader(CardOptions options) : options_(std::move(options)) {}

std::vector<std::uint8_t> SimulatedCardReader::HandleFrame(std::span<const std::uint8_t> frame) {
  frames_.emplace_back(frame.begin(), frame.end());
  Bytes answer;
  if (frame.size() < 4 || frame[1] != 0x00 || frame[2] == 0 || frame.size() != 3u + frame[2]) {
    answer = Status(0x67, 0x00);
  } else {
    answer = Answer(frame[0], frame.subspan(3));
  }
  // Every answer path keeps within a frame; should one not, the reader says
  // so rather than send a length byte that wraps.
  if (answer.size() > kMaxData + 2) answer = Status(0x6F, 0x00);
  Bytes response;
  response.reserve(answer.size() + 1);
  response.push_back(static_cast<std::uint8_t>(answer.size()));
  response.insert(response.end(), answer.begin(), answer.end());
  return response;
}

std::vector<std::uint8_t> SimulatedCardReader::Answer(int channel,
                                                      std::span<const std::uint8_t> command) {
  if (channel == 1) return AnswerTerminal(command);
  if (channel == 2) return AnswerCard(command);
  return Status(0x6F, 0x00);
}

std::vector<std::uint8_t> SimulatedCardReader::AnswerTerminal(
    std::span<const std::uint8_t> command) {
  // GET RESPONSE after a 61 xx on the terminal channel.
  if (command.size() == 5 && command[0] == 0x00 && command[1] == 0xC0) {
    return GetResponse(command);
  }
  if (command.size() != 2 || command[1] != 0x00) return Status(0x6D, 0x00);
  switch (command[0]) {
    case 0x10:  // reset terminal
      pending_.clear();
      bareHops_ = 0;
      selectedFile_ = 0;
      return Status(0x90, 0x00);
    case 0x20:  // reset card
      pending_.clear();
      bareHops_ = 0;
      selectedFile_ = 0;
      if (!options_.cardPresent) return Status(0x64, 0x00);
      return WithStatus(options_.atr, 0x90, 0x00);
    default:
      return Status(0x6D, 0x00);
  }
}

std::vector<std::uint8_t> SimulatedCardReader::AnswerCard(std::span<const std::uint8_t> raw) {
  if (!options_.cardPresent) return Status(0x64, 0x00);
  Apdu apdu{};
  if (!Parse(raw, apdu)) return Status(0x67, 0x00);
  if (apdu.cla == 0x00) {
    switch (apdu.ins) {
      case 0xA4:
        return Select(raw);
      case 0xB0:
        return ReadBinary(raw);
      case 0x84: {
        if (!apdu.hasLe || apdu.le == 0) return Status(0x67, 0x00);
        // No frame holds more: the length that one does, as READ BINARY says.
        if (apdu.le > kMaxData) return Status(0x6C, kMaxData);
        Bytes challenge(apdu.le);
        for (auto& byte : challenge) {
          challengeState_ = challengeState_ * 1103515245u + 12345u;
          byte = static_cast<std::uint8_t>(challengeState_ >> 16);
        }
        return WithStatus(std::move(challenge), 0x90, 0x00);
      }
      case 0xC0:
        return GetResponse(raw);
      default:
        return Status(0x6D, 0x00);
    }
  }
  if (apdu.cla == 0x80 && apdu.ins == 0xEE) {  // ECHO
    if (apdu.data.size() > kMaxData) return Status(0x67, 0x00);
    return WithStatus(Bytes(apdu.data.begin(), apdu.data.end()), 0x90, 0x00);
  }
  if (apdu.cla == 0x80 && apdu.ins == 0xE2) {  // CHAIN
    if (!apdu.hasLe || apdu.le == 0 || apdu.le > kMaxData) return Status(0x67, 0x00);
    Bytes data(apdu.le);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    return Pend(std::move(data), apdu.p2);
  }
  if ((apdu.cla == 0x84 && apdu.ins == 0x5E && apdu.p1 == 0x01 && apdu.p2 == 0x82 &&
       apdu.data.size() == 0x10) ||
      (apdu.cla == 0x80 && apdu.ins == 0xD4 && apdu.p1 == 0x01 && apdu.p2 == 0x00 &&
       apdu.data.size() == 0x08)) {
    return Status(0x90, 0x00);
  }
  if (apdu.cla != 0x00 && apdu.cla != 0x80 && apdu.cla != 0x84) return Status(0x6E, 0x00);
  return Status(0x6D, 0x00);
}

std::vector<std::uint8_t> SimulatedCardReader::Select(std::span<const std::uint8_t> raw) {
  Apdu apdu{};
  Parse(raw, apdu);
  if (apdu.p1 == 0x04) {
    if (!std::equal(apdu.data.begin(), apdu.data.end(), kApplicationId.begin(),
                    kApplicationId.end())) {
      return Status(0x6A, 0x82);
    }
    selectedFile_ = 0;
    // FCI: 6F len 84 len AID A5 03 88 01 01
    Bytes fci = {0x6F, static_cast<std::uint8_t>(2 + kApplicationId.size() + 5), 0x84,
                 static_cast<std::uint8_t>(kApplicationId.size())};
    fci.insert(fci.end(), kApplicationId.begin(), kApplicationId.end());
    fci.insert(fci.end(), {0xA5, 0x03, 0x88, 0x01, 0x01});
    return Pend(std::move(fci), 0);
  }
  if (apdu.p1 == 0x00 && apdu.data.size() == 2) {
    const std::uint16_t fid = static_cast<std::uint16_t>(apdu.data[0] << 8 | apdu.data[1]);
    if (fid == 0x3F00) {
      selectedFile_ = 0;
      return Status(0x90, 0x00);
    }
    if (SimulatedFileContents(fid).empty()) return Status(0x6A, 0x82);
    selectedFile_ = fid;
    return Status(0x90, 0x00);
  }
  return Status(0x6A, 0x86);
}

std::vector<std::uint8_t> SimulatedCardReader::ReadBinary(std::span<const std::uint8_t> raw) {
  Apdu apdu{};
  Parse(raw, apdu);
  if (selectedFile_ == 0) return Status(0x69, 0x86);
  const Bytes contents = SimulatedFileContents(selectedFile_);
  const std::size_t offset = static_cast<std::size_t>((apdu.p1 & 0x7F) << 8 | apdu.p2);
  if (offset >= contents.size()) return Status(0x6B, 0x00);
  const std::size_t available = std::min(contents.size() - offset, kMaxData);
  const std::size_t wanted = apdu.le == 0 ? 256 : apdu.le;
  if (wanted > available) {
    return Status(0x6C, static_cast<std::uint8_t>(available));
  }
  return WithStatus(Bytes(contents.begin() + static_cast<std::ptrdiff_t>(offset),
                          contents.begin() + static_cast<std::ptrdiff_t>(offset + wanted)),
                    0x90, 0x00);
}

std::vector<std::uint8_t> SimulatedCardReader::GetResponse(std::span<const std::uint8_t> raw) {
  Apdu apdu{};
  if (!Parse(raw, apdu) || raw.size() != 5) return Status(0x67, 0x00);
  if (pending_.empty()) return Status(0x69, 0x85);
  if (bareHops_ > 0) {
    --bareHops_;
    return Status(0x61, static_cast<std::uint8_t>(pending_.size()));
  }
  const std::size_t wanted = apdu.le == 0 ? 256 : apdu.le;
  if (wanted > pending_.size()) return Status(0x6C, static_cast<std::uint8_t>(pending_.size()));
  Bytes data(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(wanted));
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(wanted));
  if (!pending_.empty()) {
    return WithStatus(std::move(data), 0x61, static_cast<std::uint8_t>(pending_.size()));
  }
  return WithStatus(std::move(data), 0x90, 0x00);
}

std::vector<std::uint8_t> SimulatedCardReader::Pend(std::vector<std::uint8_t> data, int bareHops) {
  pending_ = std::move(data);
  bareHops_ = bareHops;
  return Status(0x61, static_cast<std::uint8_t>(pending_.size()));
}

void FrameAssembler::Feed(std::span<const std::uint8_t> bytes) {
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

bool FrameAssembler::Next(std::vector<std::uint8_t>& frame) {
  if (buffer_.size() < 3) return false;
  const std::size_t total = 3u + buffer_[2];
  if (buffer_.size() < total) return false;
  frame.assign(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(total));
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(total));
  return true;
}

}  // namespace talven::sim
