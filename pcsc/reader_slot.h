// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// One reader as pcscd sees it: the library's reader object behind one
// reader.conf.d entry, with the state pcscd expects a driver to keep (the
// card's ATR while it is powered, what the last presence check found).
//
// Every call takes the slot's own lock, so calls on one reader never overlap
// while calls on different readers run side by side; no lock is shared
// between slots. A call that talks to the device holds the lock while it
// waits for it (up to the reader's answer deadlines; Attach also while a USB
// reader settles), and a call on the same slot waits as long, except
// Presence, which never waits for the lock. The reader is opened when first
// needed and closed when its device is gone (a line that hung up or fails, a
// reset that got no answer), to be opened again by a later presence check,
// so that a reader that comes back is picked up without restarting pcscd.
//
// What the slot says about the card is one truth: a card that is there is
// never reported absent for being unpowered (an APDU to it powers it up
// first) nor for one failed exchange. An APDU that got no answer on a line
// that is still up leaves the reader open and the card as it was: the
// reader itself brings the line back in step (drops a late answer, waits
// for quiet) before its next command, so a reset asked for at once waits
// for that and then goes out. After a reset that got no answer the line is
// left alone for the probe interval before a presence check opens and
// resets it again; whoever opens it sooner finds it out of step
// (LineState) and clears it before the reset goes out.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "pcsc/device_name.h"
#include "pcsc/pcsc_lite.h"
#include "reader/reader.h"
#include "sync/mutex.h"

namespace talven::pcsc {

class ReaderSlot {
 public:
  // pcscd's own limit for an ATR.
  static constexpr std::size_t kMaxAtr = MAX_ATR_SIZE;
  // The reader takes short APDUs only: one frame carries the command.
  static constexpr std::size_t kMaxCommand = kMaxFramePayload;
  // A reader that cannot tell whether it holds a card is asked by a card
  // reset, at most this often, and no sooner than this after a reset that
  // got no answer or a line that went down. A powered card is not asked: its line is looked at
  // without sending anything, and one that has hung up or fails loses it.
  static constexpr std::uint32_t kProbeIntervalMs = 2000;
  // How long a USB reader that pcscd has just found may take to become
  // openable (its hidraw node made, its access set), and how often it is tried.
  // Time is the platform's tick, so that tests can move it.
  static constexpr std::uint32_t kUsbSettleTimeMs = 1000;
  static constexpr std::uint32_t kUsbSettlePollMs = 50;

  ReaderSlot() = default;
  ReaderSlot(const ReaderSlot&) = delete;
  ReaderSlot& operator=(const ReaderSlot&) = delete;

  // Takes over the device name (closing any reader the slot held) and tries
  // to open the reader; a reader that does not open now is tried again later.
  // A USB reader that pcscd found plugged in must open within kUsbSettleTimeMs,
  // or the slot stays empty (IFD_COMMUNICATION_ERROR): pcscd names it again
  // when it comes back. May block: the settling, under the slot's lock.
  RESPONSECODE Attach(DeviceName name) EXCLUDES(mutex_);
  // Closes the reader and forgets the device name.
  RESPONSECODE Detach() EXCLUDES(mutex_);

  // IFD_POWER_UP and IFD_RESET reset the card and keep its ATR (at most
  // kMaxAtr bytes); IFD_POWER_DOWN forgets it. May block: the reset.
  RESPONSECODE Power(DWORD action, std::span<UCHAR> atr, DWORD& atrLength) EXCLUDES(mutex_);
  // Sends one APDU; the answer is the card's data followed by SW1 SW2. An
  // unpowered card is reset first: IFD_ICC_NOT_PRESENT when that finds no
  // card, IFD_COMMUNICATION_ERROR when the device does not answer it. May
  // block: the reset and the exchange.
  RESPONSECODE Transmit(std::span<const UCHAR> command, PUCHAR response, DWORD& responseLength)
      EXCLUDES(mutex_);
  // IFD_ICC_PRESENT or IFD_ICC_NOT_PRESENT. While another call runs on the
  // reader, what that reader last showed, without waiting. May block once
  // it has the lock: a probe's card reset (Probe).
  RESPONSECODE Presence() EXCLUDES(mutex_);
  // The ATR of the powered card; nothing when the card is not powered.
  RESPONSECODE Atr(std::span<UCHAR> value, DWORD& length) EXCLUDES(mutex_);
  // Whether the card is powered (has an ATR).
  bool Powered() EXCLUDES(mutex_);
  // The device name the slot serves (empty when none is attached).
  DeviceName Name() EXCLUDES(mutex_);

 private:
  // Everything below runs under the slot's lock.
  std::unique_ptr<Reader> MakeReader() const REQUIRES(mutex_);
  bool EnsureOpen() REQUIRES(mutex_);
  // The device is gone: close it and forget the card.
  void Drop() REQUIRES(mutex_);
  // The same after a line that went down or a reset that got no answer.
  void DropAfterFailure() REQUIRES(mutex_);
  enum class PowerUpResult : std::uint8_t {
    kPowered,      // the card's ATR is kept
    kNoCard,       // the reader does not open, or its reset finds no card
    kNoAnswer,     // the device did not answer the reset: closed
    kUnusableAtr,  // a card answered with an ATR that pcscd cannot take
  };
  // Resets the card and keeps its ATR. May block: the reset.
  PowerUpResult PowerUp() REQUIRES(mutex_);
  // Asks a reader that cannot tell by a card reset, within the limits above.
  // May block: the reset.
  void Probe() REQUIRES(mutex_);

  sync::Mutex mutex_;
  bool attached_ GUARDED_BY(mutex_) = false;
  DeviceName name_ GUARDED_BY(mutex_);
  std::unique_ptr<Reader> reader_ GUARDED_BY(mutex_) PT_GUARDED_BY(mutex_);  // open, or null
  std::array<UCHAR, kMaxAtr> atr_ GUARDED_BY(mutex_){};
  std::size_t atrLength_ GUARDED_BY(mutex_) = 0;  // nonzero: the card is powered
  // What the last presence check showed, written under the lock, read
  // without it by a check that finds the reader busy.
  std::atomic<bool> present_ = false;
  std::optional<std::uint32_t> lastProbeTick_ GUARDED_BY(mutex_);  // the platform's TickMs
};

}  // namespace talven::pcsc
