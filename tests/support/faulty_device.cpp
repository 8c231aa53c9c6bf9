// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tests/support/faulty_device.h"

#include <algorithm>

namespace talven::testing::faultsim {
namespace {

// The body's size goes in front as one byte, e.g. {0x90, 0x00} becomes {0x02, 0x90, 0x00}.
Bytes Frame(Bytes body) {
  body.insert(body.begin(), static_cast<std::uint8_t>(body.size()));
  return body;
}

bool IsGetResponse(const Bytes& command) {
  // The fifth byte is the length asked for, which Answer checks against the pending chain.
  return command.size() == 5 && command[0] == 0x00 && command[1] == 0xC0 && command[2] == 0x00 &&
         command[3] == 0x00;
}

// `pieces` in `parts` groups of about equal size (fewer when there are fewer
// pieces).
std::vector<std::vector<Bytes>> Group(const std::vector<Bytes>& pieces, std::size_t parts) {
  // parts is clamped to 1..pieces.size(). For 5 pieces in 2 parts, i*2/5 gives 0,0,0,1,1, so
  // groups of 3 and 2. No pieces gives one empty group.
  parts = std::max<std::size_t>(1, std::min(parts, pieces.size()));
  std::vector<std::vector<Bytes>> groups(parts);
  for (std::size_t i = 0; i < pieces.size(); ++i)
    groups[i * parts / pieces.size()].push_back(pieces[i]);
  return groups;
}

}  // namespace

// ---- The lines ---------------------------------------------------------------

std::vector<Bytes> SerialDeviceLine::Cut(const Bytes& frame, const Bytes& /*fill*/) {
  std::vector<Bytes> pieces;
  // One piece per byte, so Group can split a serial answer anywhere. The fill is ignored because
  // OnFrame appends serial surplus itself.
  for (const std::uint8_t byte : frame) pieces.push_back({byte});
  return pieces;
}

void SerialDeviceLine::Deliver(std::uint32_t atMs, const std::vector<Bytes>& pieces) {
  ScriptedSerialPort::Batch batch;
  batch.atMs = atMs;
  // A group's pieces go out as one batch; an empty group sends nothing.
  for (const Bytes& piece : pieces)
    batch.bytes.insert(batch.bytes.end(), piece.begin(), piece.end());
  if (!batch.bytes.empty()) port_.Send(std::move(batch));
}

void SerialDeviceLine::Unplug(std::uint32_t atMs) {
  ScriptedSerialPort::Batch hangUp;
  hangUp.atMs = atMs;
  hangUp.hangUp = true;
  port_.Send(std::move(hangUp));
}

std::vector<Bytes> HidDeviceLine::Cut(const Bytes& frame, const Bytes& fill) {
  // The payload excludes the report-ID byte. For example length 8 and a 10-byte frame give reports
  // carrying 7 and 3 bytes. The last report's 4 spare bytes are zero, or the fill repeated. An
  // empty frame gives no reports.
  const std::size_t length = hid_.Lengths().input;
  const std::size_t payload = length - 1;
  std::vector<Bytes> reports;
  for (std::size_t at = 0; at < frame.size(); at += payload) {
    Bytes report(length, 0x00);  // report ID 0, zero fill
    const std::size_t n = std::min(payload, frame.size() - at);
    std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>(at), n, report.begin() + 1);
    if (at + n == frame.size() && !fill.empty()) {
      // The fill index starts again at 0 right after the data.
      for (std::size_t i = 1 + n; i < length; ++i) report[i] = fill[(i - 1 - n) % fill.size()];
    }
    reports.push_back(std::move(report));
  }
  return reports;
}

std::vector<Bytes> HidDeviceLine::Loose(const Bytes& bytes) {
  const std::size_t length = hid_.Lengths().input;
  Bytes report(length, 0x00);
  // Bytes beyond one payload are dropped. Empty bytes give an all-zero report, which the
  // zero-report faults use.
  std::copy_n(bytes.begin(), std::min(bytes.size(), length - 1), report.begin() + 1);
  return {report};
}

void HidDeviceLine::Deliver(std::uint32_t atMs, const std::vector<Bytes>& pieces) {
  for (const Bytes& report : pieces) hid_.Send(atMs, report);
}

// ---- When things go out ------------------------------------------------------

std::uint32_t OutputTimes::OutsideSpans(std::uint32_t atMs) const {
  // Spans are half-open [first, last). The loop repeats because moving to one span's end can land
  // inside another.
  for (bool moved = true; moved;) {
    moved = false;
    for (const auto& [first, last] : spans_) {
      if (first <= atMs && atMs < last) {
        atMs = last;  // after the last piece: what is due then goes after it
        moved = true;
      }
    }
  }
  return atMs;
}

std::uint32_t OutputTimes::PlaceOne(std::uint32_t atMs) {
  atMs = OutsideSpans(atMs);
  // The time is recorded so that a later multi-part emission will not straddle it.
  placed_.push_back(atMs);
  return atMs;
}

std::vector<std::uint32_t> OutputTimes::PlaceMany(std::vector<std::uint32_t> times) {
  // The whole series is shifted by one amount, keeping its gaps. front() needs a nonempty list.
  const std::uint32_t shift = OutsideSpans(times.front()) - times.front();
  for (std::uint32_t& time : times) time += shift;
  const std::uint32_t first = times.front();
  const std::uint32_t last = times.back();
  const bool cut = std::any_of(placed_.begin(), placed_.end(),
                               [&](std::uint32_t at) { return first < at && at <= last; }) ||
                   std::any_of(spans_.begin(), spans_.end(), [&](const auto& span) {
                     return span.first <= last && first < span.second;
                   });
  // If anything already placed falls in (first, last], or a span overlaps, every part collapses to
  // `first`, so nothing comes between pieces. For example, 100, 110, 120 against a placed 105 all
  // become 100.
  if (cut) {
    std::fill(times.begin(), times.end(), first);
  } else if (first != last) {
    spans_.emplace_back(first, last);
  }
  placed_.insert(placed_.end(), times.begin(), times.end());
  return times;
}

// ---- The device ----------------------------------------------------------

Bytes FaultyCardDevice::Final(int call) const {
  const CallPlan& plan = schedule_.calls[static_cast<std::size_t>(call)];
  Bytes body = AnswerDataOf(plan, call);
  body.push_back(plan.sw1);
  body.push_back(plan.sw2);
  return Frame(std::move(body));
}

Bytes FaultyCardDevice::Answer(const Bytes& frame) {
  // The frame must be 0x02, 0x00, then a length byte that equals the bytes after it; anything else
  // gets a fixed two-byte status.
  if (frame.size() < 4 || frame[0] != 0x02 || frame[1] != 0x00 || frame.size() != 3u + frame[2]) {
    return Frame({0x67, 0x00});
  }
  const Bytes command(frame.begin() + 3, frame.end());
  if (IsGetResponse(command)) {
    // A GET RESPONSE with no chain pending gets a fixed status.
    if (!pending_) return Frame({0x69, 0x85});
    if (command[4] != pending_->length) {
      pending_.reset();
      return Frame({0x67, 0x00});
    }
    // Each hop left yields another bare 61 xx with the same length.
    if (pending_->hopsLeft > 0) {
      --pending_->hopsLeft;
      return Frame({0x61, pending_->length});
    }
    const int call = pending_->call;
    pending_.reset();
    return Final(call);
  }
  // Any other command ends a pending chain.
  pending_.reset();
  const std::optional<int> call = CallNamedBy(command);
  if (!call || static_cast<std::size_t>(*call) >= schedule_.calls.size()) {
    return Frame({0x6D, 0x00});
  }
  const CallPlan& plan = schedule_.calls[static_cast<std::size_t>(*call)];
  if (plan.hops > 0) {
    // hops - 1 because this answer is the first hop. With hops 2: this 61 leaves 1, the first GET
    // RESPONSE gives another 61, and the second gives Final.
    pending_ = Pending{*call, plan.hops - 1, plan.dataLength};
    return Frame({0x61, plan.dataLength});
  }
  return Final(*call);
}

std::vector<std::uint32_t> FaultyCardDevice::Emit(Emission kind, int write, bool late,
                                                  std::vector<std::vector<Bytes>> groups,
                                                  std::vector<std::uint32_t> times,
                                                  const Bytes& bytes) {
  // plannedMs keeps the wanted time from before placement may shift it.
  EmissionRecord record;
  record.kind = kind;
  record.write = write;
  record.late = late;
  record.plannedMs = times.front();
  record.bytes = bytes;
  if (std::all_of(groups.begin(), groups.end(), [](const auto& group) { return group.empty(); })) {
    return times;  // nothing that travels on this line
  }
  // A single group is placed alone; several go through PlaceMany, which may shift or collapse
  // them.
  times = groups.size() == 1 ? std::vector<std::uint32_t>{times_.PlaceOne(times.front())}
                             : times_.PlaceMany(std::move(times));
  for (std::size_t i = 0; i < groups.size(); ++i) {
    // Groups at or after the unplug time are neither delivered nor recorded; the record is still
    // logged with the times it has.
    if (unplugAt_ && times[i] >= *unplugAt_) break;  // the device is gone by then
    line_.Deliver(times[i], groups[i]);
    record.times.push_back(times[i]);
  }
  log_.emissions.push_back(std::move(record));
  return times;
}

void FaultyCardDevice::Unplug(std::uint32_t atMs) {
  // Only an earlier unplug replaces a pending one; a later or equal one changes nothing.
  if (unplugAt_ && *unplugAt_ <= atMs) return;
  unplugAt_ = atMs;
  line_.Unplug(atMs);
  // What was to come after it never does. What was already sent for its
  // very time still comes (the host may have read it by now); only what is
  // sent from now on for that time is lost with the device.
  for (EmissionRecord& record : log_.emissions) {
    std::erase_if(record.times, [&](std::uint32_t at) { return at > atMs; });
  }
  // A new outage is opened unless the last one is still open, in which case its start moves to
  // this earlier time.
  if (log_.outages.empty() || log_.outages.back().toMs) {
    log_.outages.push_back({atMs, std::nullopt});
  } else {
    log_.outages.back().fromMs = atMs;
  }
}

void FaultyCardDevice::Replug(std::uint32_t nowMs) {
  unplugAt_.reset();
  // The GET RESPONSE chain does not survive a replug.
  pending_.reset();
  if (!log_.outages.empty() && !log_.outages.back().toMs) log_.outages.back().toMs = nowMs;
}

void FaultyCardDevice::OnFrame(std::span<const std::uint8_t> written) {
  const std::uint32_t now = line_.Now();
  const Bytes frame(written.begin(), written.end());
  const WriteContext context{static_cast<int>(log_.writes.size()), log_.currentCall};
  // Each frame's faults from a seed of their own: what one frame draws does
  // not change what the next one does.
  Random random(schedule_.seed * 0x100000001B3ull + static_cast<std::uint64_t>(context.write) +
                (schedule_.kind == LineKind::kHid ? 0x1000000ull : 0));
  // A negative currentCall means the write belongs to no call: no shape is drawn and no answer
  // comes, but the frame is still logged.
  const bool known = context.call >= 0;
  AnswerShape shape;
  if (known) {
    shape = schedule_.shapes ? schedule_.shapes(schedule_, context, random)
                             : DrawShape(schedule_, context, random);
  }
  log_.writes.push_back({now, context.call, frame, shape});
  if (!known || Unplugged(now)) return;  // nobody there to answer

  const int write = context.write;
  // Answer runs only when the device is present, so an unplugged device's chain state stays
  // untouched.
  const Bytes answer = Answer(frame);
  const std::uint32_t answerAt = now + shape.delayMs;

  if (shape.echo) {
    // Frames of 3 bytes or fewer are echoed whole.
    if (shape.echoInTwo && frame.size() > 3) {
      const Bytes head(frame.begin(), frame.begin() + 3);
      const Bytes rest(frame.begin() + 3, frame.end());
      Emit(Emission::kEcho, write, false, {line_.Loose(head), line_.Loose(rest)}, {now, now + 2},
           frame);
    } else {
      Emit(Emission::kEcho, write, false, {line_.Loose(frame)}, {now}, frame);
    }
  }
  if (shape.zeroReportBefore) {
    // It is placed at answerAt before the answer. PlaceMany cuts only on times strictly after
    // `first`, so the answer is not collapsed by it.
    Emit(Emission::kZeroReport, write, false, {line_.Loose({})}, {answerAt}, {});
  }

  // The answer, whole or in pieces, and what is glued to its end.
  const bool hid = schedule_.kind == LineKind::kHid;
  std::vector<std::vector<Bytes>> groups =
      Group(line_.Cut(answer, hid ? shape.surplusGlued : Bytes{}), shape.parts);
  const bool glued = !hid && !shape.surplusGlued.empty();
  if (glued) {
    // Serial glued bytes join the last group, so they arrive in the same batch as the answer's
    // end.
    for (Bytes& piece : line_.Loose(shape.surplusGlued)) groups.back().push_back(std::move(piece));
  }
  std::vector<std::uint32_t> wanted;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    wanted.push_back(answerAt + static_cast<std::uint32_t>(i) * shape.partGapMs);
  }
  const std::vector<std::uint32_t> answerTimes =
      Emit(Emission::kAnswer, write, shape.late, std::move(groups), std::move(wanted), answer);
  // `last` is the placed time, which may be shifted, so every "after the answer" fault counts from
  // when the answer really ends.
  const std::uint32_t last = answerTimes.empty() ? answerAt : answerTimes.back();
  // True only when every group of the answer was delivered, i.e. none was cut off by the unplug.
  const bool answered = !log_.emissions.back().times.empty() &&
                        log_.emissions.back().times.size() == answerTimes.size();
  if (glued && answered) {
    // Logged only: these bytes already went out with the answer.
    log_.emissions.push_back({Emission::kSurplus, write, false, last, {last}, shape.surplusGlued});
  }
  // HID: fill that is not zero, where the last report has room for fill.
  const std::size_t payload = schedule_.inputReportLength - 1u;
  // Only when the last report has spare room. For example, with payload 7 a 14-byte answer fills
  // two reports exactly and leaves nothing to fill.
  if (hid && !shape.surplusGlued.empty() && answer.size() % payload != 0 && answered) {
    log_.emissions.push_back(
        {Emission::kDirtyFill, write, false, last, {last}, shape.surplusGlued});
  }

  if (shape.zeroReportAfterMs) {
    Emit(Emission::kZeroReport, write, false, {line_.Loose({})}, {last + *shape.zeroReportAfterMs},
         {});
  }
  if (shape.duplicateAfterMs) {
    // A duplicate is cut without fill, so its reports are zero-filled.
    Emit(Emission::kDuplicate, write, false, {line_.Cut(answer, {})},
         {last + *shape.duplicateAfterMs}, answer);
  }
  if (shape.surplusAfterMs) {
    Emit(Emission::kSurplus, write, false, {line_.Loose(shape.surplus)},
         {last + *shape.surplusAfterMs}, shape.surplus);
  }
  if (shape.unaskedAtMs) {
    // An empty frame repeats the answer to the previous frame. Before any answer that is empty
    // too, and Emit sends nothing.
    const Bytes unasked = shape.unaskedFrame.empty() ? lastAnswer_ : shape.unaskedFrame;
    Emit(Emission::kUnasked, write, false, {line_.Cut(unasked, {})}, {now + *shape.unaskedAtMs},
         unasked);
  }
  if (shape.garbageAtMs) {
    Emit(Emission::kGarbage, write, false, {line_.Loose(shape.garbage)}, {now + *shape.garbageAtMs},
         shape.garbage);
  }
  if (shape.zeroReportAtMs) {
    Emit(Emission::kZeroReport, write, false, {line_.Loose({})}, {now + *shape.zeroReportAtMs}, {});
  }
  // Updated only after the unasked frame above has used the previous answer.
  lastAnswer_ = answer;
  // The unplug comes last, so this frame's emissions are logged first and then trimmed to the
  // unplug time.
  if (shape.unplugAtMs) Unplug(now + *shape.unplugAtMs);
}

}  // namespace talven::testing::faultsim
