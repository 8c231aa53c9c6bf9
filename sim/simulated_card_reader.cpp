// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "sim/simulated_card_reader.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace talven::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Status(std::uint8_t sw1, std::uint8_t sw2) {
  return {sw1, sw2};
}

// The status words follow the data, as they do in a response APDU.
Bytes WithStatus(Bytes data, std::uint8_t sw1, std::uint8_t sw2) {
  data.push_back(sw1);
  data.push_back(sw2);
  return data;
}

// The one DF name that SELECT by name (P1 04) accepts, and only in full.
constexpr std::array<std::uint8_t, 7> kApplicationId = {0xA0, 0x00, 0x00, 0x07, 0x77, 0x54, 0x52};
// SELECT with P1 00 and no data falls back to this file ID.
constexpr std::array<std::uint8_t, 2> kMasterFile = {0x3F, 0x00};

// SELECT's P2: what the answer carries.
constexpr std::uint8_t kReturnFci = 0x00;
constexpr std::uint8_t kReturnFcp = 0x04;
constexpr std::uint8_t kReturnNothing = 0x0C;

// The parts one after the other. Sized up front: g++ 12 warns falsely on
// growing a vector by insert.
Bytes Joined(std::initializer_list<std::span<const std::uint8_t>> parts) {
  std::size_t size = 0;
  for (const auto part : parts) size += part.size();
  Bytes joined(size);
  auto out = joined.begin();
  for (const auto part : parts) out = std::copy(part.begin(), part.end(), out);
  return joined;
}

// A BER-TLV with a one-byte length: tag, length, value.
Bytes Template(std::uint8_t tag, std::span<const std::uint8_t> value) {
  // The value is at most 14 bytes here, so the one-byte length holds it.
  const std::array<std::uint8_t, 2> head = {tag, static_cast<std::uint8_t>(value.size())};
  return Joined({head, value});
}

// The parts of a short APDU.
struct Apdu {
  std::uint8_t cla, ins, p1, p2;
  std::span<const std::uint8_t> data;
  std::size_t le = 0;  // 0: absent or 00
  // Tells Le 00 apart from an absent Le. GET CHALLENGE and CHAIN refuse the absent case, and GET
  // RESPONSE requires the 5-byte form.
  bool hasLe = false;
};

// A short APDU is 4 bytes (header only) or 5 bytes (header and Le). Otherwise byte 4 is Lc,
// followed by Lc data bytes and at most one Le byte. Lc 0 and any other length fail. For example,
// 00 A4 04 00 07 plus 7 bytes is 12 bytes with no Le, and 13 bytes carries an Le.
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

// The file is built afresh on each call. An empty result means the card has no such EF, and
// SelectFile and ReadBinary rely on that.
std::vector<std::uint8_t> SimulatedFileContents(std::uint16_t fileId) {
  Bytes contents;
  switch (fileId) {
    case 0x2F00:  // a text file of 300 bytes, longer than one answer
      for (int i = 0; i < 300; ++i) contents.push_back(static_cast<std::uint8_t>('A' + i % 26));
      break;
    case 0x2F01:  // a short binary file
      // The bytes run 00, 11, 22 up to FF (15 times 17 is 255).
      for (int i = 0; i < 16; ++i) contents.push_back(static_cast<std::uint8_t>(i * 17));
      break;
    default:
      break;
  }
  return contents;
}

// A fixed challengeSeed makes GET CHALLENGE repeat its bytes from run to run. Without one, the
// seed comes from std::random_device.
SimulatedCardReader::SimulatedCardReader(CardOptions options)
    : options_(std::move(options)),
      challenge_(options_.challengeSeed ? *options_.challengeSeed : std::random_device{}()) {}

// Every frame is recorded before it is checked, malformed ones too. A frame is a channel byte, 00,
// a length, and then that many command bytes. The answer goes back behind its own length byte. For
// example, 01 00 02 10 00 (reset terminal) gives 02 90 00.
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

// Channel 1 reaches the reader's own commands and channel 2 the card. Any other channel gets 6F
// 00.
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
      // A reset drops any answer waiting for GET RESPONSE and the selected EF. A READ BINARY after
      // it gets 69 86 until a new SELECT.
      pending_.clear();
      bareHops_ = 0;
      selectedFile_ = 0;
      return Status(0x90, 0x00);
    case 0x20:  // reset card
      pending_.clear();
      bareHops_ = 0;
      selectedFile_ = 0;
      // With no card, the state is still cleared but the ATR is withheld.
      if (!options_.cardPresent) return Status(0x64, 0x00);
      return WithStatus(options_.atr, 0x90, 0x00);
    default:
      return Status(0x6D, 0x00);
  }
}

// Dispatches on CLA and INS. A command that does not parse gets 67 00, an unknown CLA 6E 00, and
// an unknown INS under a known CLA 6D 00.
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
      case 0x84:
        return GetChallenge(raw);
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
    // CHAIN pends Le bytes 00, 01 and so on, with P2 bare 61 answers first. With Le 10 and P2 02,
    // the command gets 61 10, two GET RESPONSEs get 61 10 with no data, and a third with Le 10
    // gets the 16 bytes and 90 00.
    if (!apdu.hasLe || apdu.le == 0 || apdu.le > kMaxData) return Status(0x67, 0x00);
    Bytes data(apdu.le);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    return Pend(std::move(data), apdu.p2);
  }
  // Only the exact header and data length are checked. The data itself is not looked at.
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
  // The result is not checked, because AnswerCard has already parsed these same bytes.
  Parse(raw, apdu);
  // P2: 00 the FCI, 04 the FCP, 0C no answer data; the first occurrence only.
  if (apdu.p2 != kReturnFci && apdu.p2 != kReturnFcp && apdu.p2 != kReturnNothing) {
    return Status(0x6A, 0x86);
  }
  if (apdu.p1 == 0x04) {  // by DF name: the one application
    if (!std::equal(apdu.data.begin(), apdu.data.end(), kApplicationId.begin(),
                    kApplicationId.end())) {
      return Status(0x6A, 0x82);
    }
    // Selecting the application clears the selected EF, so READ BINARY needs a file SELECT after
    // it.
    selectedFile_ = 0;
    if (apdu.p2 == kReturnNothing) return Status(0x90, 0x00);
    // Tag 84 holds the DF name. The FCP (62) is 2 + 9 = 11 bytes, answered 61 0B. The FCI (6F,
    // with template A5) is 16 bytes, answered 61 10.
    const std::array<std::uint8_t, 2> nameTag = {0x84, kApplicationId.size()};
    const Bytes name = Joined({nameTag, kApplicationId});
    if (apdu.p2 == kReturnFcp) return Pend(Template(0x62, name), 0);
    constexpr std::array<std::uint8_t, 5> kProprietary = {0xA5, 0x03, 0x88, 0x01, 0x01};
    return Pend(Template(0x6F, Joined({name, kProprietary})), 0);
  }
  if (apdu.p1 == 0x00 || apdu.p1 == 0x02) return SelectFile(apdu.p1, apdu.p2, apdu.data);
  return Status(0x6A, 0x86);
}

// P1 00: a file ID from the MF (3F00 itself, or an EF under it); P1 02: an EF
// under the current DF, which is always the MF, the card's only DF. No data
// with P1 00 selects the MF.
std::vector<std::uint8_t> SimulatedCardReader::SelectFile(std::uint8_t p1, std::uint8_t p2,
                                                          std::span<const std::uint8_t> fileId) {
  if (p1 == 0x00 && fileId.empty()) fileId = kMasterFile;
  // Any file ID not of two bytes gets 6A 87, including no data with P1 02.
  if (fileId.size() != 2) return Status(0x6A, 0x87);
  const auto fid = static_cast<std::uint16_t>(fileId[0] << 8 | fileId[1]);
  Bytes fcp;
  // 3F00 is the MF only with P1 00. With P1 02 it is looked up as an EF, finds no contents and
  // gets 6A 82.
  if (fid == 0x3F00 && p1 == 0x00) {
    fcp = {0x82, 0x01, 0x38, 0x83, 0x02, 0x3F, 0x00};  // a DF
  } else {
    const std::size_t size = SimulatedFileContents(fid).size();
    if (size == 0) return Status(0x6A, 0x82);
    // A transparent EF (descriptor byte 01): its size, then its file ID.
    const auto high = static_cast<std::uint8_t>(size >> 8), low = static_cast<std::uint8_t>(size);
    // For 2F00, the size 300 is 01 2C, so the FCP starts 80 02 01 2C.
    fcp = {0x80, 0x02, high, low, 0x82, 0x01, 0x01, 0x83, 0x02, fileId[0], fileId[1]};
  }
  // 0 stands for no EF selected, so READ BINARY after selecting the MF gets 69 86.
  selectedFile_ = fid == 0x3F00 ? 0 : fid;
  // The card keeps an FCP for each file and an FCI for the application only.
  if (p2 == kReturnFcp) return Pend(Template(0x62, fcp), 0);
  // P2 00 and 0C on a file both end here with no data.
  return Status(0x90, 0x00);
}

std::vector<std::uint8_t> SimulatedCardReader::GetChallenge(std::span<const std::uint8_t> raw) {
  Apdu apdu{};
  Parse(raw, apdu);
  // Le must be present and non-zero. Le 00 is not read as 256 here.
  if (!apdu.hasLe || apdu.le == 0) return Status(0x67, 0x00);
  // No frame holds more: the length that one does, as READ BINARY says.
  if (apdu.le > kMaxData) return Status(0x6C, kMaxData);
  Bytes challenge(apdu.le);
  // Each byte is bits 24 and up of one draw.
  for (auto& byte : challenge) byte = static_cast<std::uint8_t>(challenge_() >> 24);
  return WithStatus(std::move(challenge), 0x90, 0x00);
}

// Reads the selected EF from the offset in P1 P2. Le 00 asks for 256 bytes. A request for more
// than is left (capped at kMaxData) gets 6C with the count available. With the 16-byte file 2F01,
// offset 0A and Le 00, 256 bytes are wanted but at most 6 are left, so the answer is 6C and that
// count.
std::vector<std::uint8_t> SimulatedCardReader::ReadBinary(std::span<const std::uint8_t> raw) {
  Apdu apdu{};
  Parse(raw, apdu);
  if (apdu.p1 & 0x80) return Status(0x6A, 0x81);  // a short EF identifier: not kept
  if (selectedFile_ == 0) return Status(0x69, 0x86);
  const Bytes contents = SimulatedFileContents(selectedFile_);
  const std::size_t offset = static_cast<std::size_t>(apdu.p1 << 8 | apdu.p2);
  // An offset at or past the end of the file gets 6B 00.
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

// Hands out pending_ from the front. Bare hops come first as 61 with the count and no data. An Le
// above what waits gets 6C with the count. For example, with 20 bytes pending, Le 08 gets 8 bytes
// and 61 0C, then Le 0C gets 12 bytes and 90 00.
std::vector<std::uint8_t> SimulatedCardReader::GetResponse(std::span<const std::uint8_t> raw) {
  Apdu apdu{};
  if (!Parse(raw, apdu) || raw.size() != 5) return Status(0x67, 0x00);
  // Nothing is waiting, either because no 61 was given or because it was fully read or reset.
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

// Replaces whatever was pending, so an earlier unread answer is lost. The 61 tells the host how
// many bytes to ask for.
std::vector<std::uint8_t> SimulatedCardReader::Pend(std::vector<std::uint8_t> data, int bareHops) {
  pending_ = std::move(data);
  bareHops_ = bareHops;
  return Status(0x61, static_cast<std::uint8_t>(pending_.size()));
}

// Bytes from any number of reads pile up until Next can cut a whole frame from them.
void FrameAssembler::Feed(std::span<const std::uint8_t> bytes) {
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

// A frame is three header bytes plus as many as the third says. One complete frame comes out per
// call, and the bytes after it are kept for the next call. It returns false while the frame is
// still incomplete.
bool FrameAssembler::Next(std::vector<std::uint8_t>& frame) {
  if (buffer_.size() < 3) return false;
  const std::size_t total = 3u + buffer_[2];
  if (buffer_.size() < total) return false;
  frame.assign(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(total));
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(total));
  return true;
}

}  // namespace talven::sim
