// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// A reader with an in-memory transport, for testing the command layer on its
// own. Frames it writes go to a device function that answers with a whole
// response frame (length byte first); ReadRaw strips the length byte as a
// hardware transport does.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "reader/reader.h"
#include "sim/simulated_card_reader.h"

namespace talven::testing {

using Bytes = std::vector<std::uint8_t>;

class MemoryReader : public Reader {
 public:
  // Answers each frame with the simulated card reader.
  MemoryReader() : device_([this](const Bytes& frame) { return sim_.HandleFrame(frame); }) {}
  // Answers the frames with these response frames, in order; an exhausted
  // script makes reads fail.
  explicit MemoryReader(std::deque<Bytes> script)
      : script_(std::move(script)), device_([this](const Bytes&) { return NextScripted(); }) {}

  bool WriteRaw(std::span<const std::uint8_t> bytes) override {
    if (failWrites_) return false;
    written_.emplace_back(bytes.begin(), bytes.end());
    pending_ = device_(written_.back());
    return true;
  }

  bool ReadRaw(std::span<std::uint8_t> buffer, std::uint32_t& delivered) override {
    if (failReads_ || pending_.empty()) return false;
    const std::size_t n = pending_.size() - 1;
    if (n > buffer.size()) return false;
    std::copy(pending_.begin() + 1, pending_.end(), buffer.begin());
    delivered = static_cast<std::uint32_t>(n);
    pending_.clear();
    return true;
  }

  const std::vector<Bytes>& Written() const { return written_; }
  sim::SimulatedCardReader& Sim() { return sim_; }
  void FailWrites(bool fail) { failWrites_ = fail; }
  void FailReads(bool fail) { failReads_ = fail; }

 private:
  Bytes NextScripted() {
    if (script_.empty()) return {};
    Bytes next = std::move(script_.front());
    script_.pop_front();
    return next;
  }

  sim::SimulatedCardReader sim_;
  std::deque<Bytes> script_;
  std::function<Bytes(const Bytes&)> device_;
  std::vector<Bytes> written_;
  Bytes pending_;
  bool failWrites_ = false;
  bool failReads_ = false;
};

}  // namespace talven::testing
