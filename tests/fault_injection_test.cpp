// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Every platform call made to fail in turn, on every path of the entry points
// that makes it: the documented result, nothing left open, and the reader
// still usable once the fault is gone wherever it stays open. The file card,
// the serial reader and the HID reader run on fakes of one chain, with
// nothing beneath them: no call may reach a real file, port or device.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "api/reader_manager.h"
#include "reader/usb_ids.h"
#include "sim/simulated_card_reader.h"
#include "tests/support/card_image.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/fake_hid_platform.h"
#include "tests/support/no_system_platform.h"
#include "tests/support/scripted_serial_port.h"

namespace talven::testing {
namespace {

using platform::Status;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kFileCard = "FILECARD7";
constexpr const char* kSerial = "COM3";
constexpr const char* kHid = "TR750";
constexpr ReaderHandle kFileCardHandle = 107;
constexpr std::uint8_t kUntouched = 0xEE;

const Bytes kImageAtr = TestAtr(11);
const Bytes kImage = CardImageBytes({.atr = TestAtr(11)});
const Bytes kChallenge = {0x00, 0x84, 0x00, 0x00, 0x08};

// The fakes, chained, with the serial port outermost: its virtual clock is the
// one in force, so a serial exchange that waits moves the clock it reads.
struct Rig {
  Rig() {
    files.PutFile("CardImage7", kImage);
    serial.AnswerWith(
        [this](std::span<const std::uint8_t> frame) { return serialCard.HandleFrame(frame); });
    hidDevice = &hid.AddDevice(usb::kReaderVendorId, usb::kTr750ProductId);
  }

  // Faults made to happen so far, of every fake.
  int Faults() const { return files.FailedCalls() + serial.Faults() + hid.FailedCalls(); }
  // What the line or the device still had for the reader is lost.
  void DropInput() {
    serial.DropInput();
    hidDevice->carrier.DropInput();
  }

  NoSystemPlatform system;
  FakeFileSystem files{system};
  FakeHidPlatform hid{files};
  ScriptedSerialPort serial{{}, 1000, hid};
  platform::ScopedPlatformOverride override{serial};
  sim::SimulatedCardReader serialCard;
  FakeHidPlatform::Device* hidDevice = nullptr;
  // Declared last: its readers go before the fakes that hold their handles.
  ReaderManager manager;
};

// The paths of the entry points on which a platform call can fail.
enum class Path { kOpen, kStatus, kResetTerminal, kResetCard, kTransmit, kClose };

const char* Name(Path path) {
  constexpr std::array<const char*, 6> kNames = {"CT_open",   "GetReaderStatus", "CT_reset",
                                                 "ICC_reset", "ICC_tsi_api",     "CT_close"};
  return kNames[static_cast<std::size_t>(path)];
}

// A path and its documented result while the call fails: the handle for
// CT_open, the status value for GetReaderStatus, the status word for the
// commands, the result of CT_close.
struct Outcome {
  Path path;
  std::int64_t result;
};

struct FaultRow {
  const char* call;    // the platform call that fails
  const char* reader;  // the reader name whose paths make it
  std::function<void(Rig&)> fail;
  std::function<void(Rig&)> heal;
  std::vector<Outcome> outcomes;
};

void PrintTo(const FaultRow& row, std::ostream* os) {
  *os << row.call;
}

// What one command gave back, with the caller's length byte and buffer.
struct Answer {
  std::uint32_t sw = 0;
  std::uint8_t length = 0;
  std::array<std::uint8_t, 64> buffer{};
  Bytes Data() const { return Bytes(buffer.begin(), buffer.begin() + length); }
};

Answer Command(Rig& rig, Path path, ReaderHandle handle) {
  Answer answer;
  answer.buffer.fill(kUntouched);
  answer.length = answer.buffer.size();
  switch (path) {
    case Path::kResetTerminal:
      answer.sw = rig.manager.ResetReader(handle);
      break;
    case Path::kResetCard:
      answer.sw = rig.manager.ResetReaderCard(handle, &answer.length, answer.buffer.data());
      break;
    case Path::kTransmit:
      answer.sw =
          rig.manager.TransmitToCard(handle, static_cast<std::uint32_t>(kChallenge.size()),
                                     kChallenge.data(), &answer.length, answer.buffer.data());
      break;
    default:
      ADD_FAILURE() << "not a command";
  }
  return answer;
}

bool IsFileCard(const FaultRow& row) {
  return std::string(row.reader) == kFileCard;
}

// Nothing is held beyond the one reader that may be open, and nothing reached
// the system.
void ExpectNothingHeldBeyond(const Rig& rig, const FaultRow& row, bool readerOpen) {
  EXPECT_EQ(rig.manager.Readers().Size(), readerOpen ? 1u : 0u);
  EXPECT_EQ(rig.files.OpenFiles(), 0u) << "a card-image file was left open";
  const bool hid = std::string(row.reader) == kHid;
  EXPECT_EQ(rig.hid.OpenDevices(), hid && readerOpen ? 1u : 0u);
  EXPECT_EQ(rig.serial.IsOpen(), std::string(row.reader) == kSerial && readerOpen);
  EXPECT_EQ(rig.files.StrayHandles() + rig.hid.StrayHandles() + rig.serial.StrayHandles(), 0);
  EXPECT_EQ(rig.system.Reached(), 0) << rig.system.FirstCall() << " reached the system";
}

// A whole session on the open reader, ending with its close.
void ExpectUsable(Rig& rig, const FaultRow& row, ReaderHandle handle) {
  SCOPED_TRACE("afterwards");
  const bool fileCard = IsFileCard(row);
  EXPECT_EQ(Command(rig, Path::kResetTerminal, handle).sw, 0x9000u);
  const Answer atr = Command(rig, Path::kResetCard, handle);
  EXPECT_EQ(atr.sw, 0x9000u);
  EXPECT_EQ(atr.Data(), fileCard ? kImageAtr : sim::CardOptions{}.atr);
  const Answer challenge = Command(rig, Path::kTransmit, handle);
  EXPECT_EQ(challenge.sw, fileCard ? 0xFFFFu : 0x9000u);
  EXPECT_EQ(challenge.length, fileCard ? 0u : 8u);  // a file card: no data, as no answer
  EXPECT_EQ(rig.manager.CloseReader(handle), 0);
  ExpectNothingHeldBeyond(rig, row, false);
}

class FaultInjection : public ::testing::TestWithParam<FaultRow> {};

TEST_P(FaultInjection, GivesTheDocumentedResultLeavesNothingOpenAndTheReaderUsable) {
  const FaultRow& row = GetParam();
  for (const Outcome& outcome : row.outcomes) {
    SCOPED_TRACE(Name(outcome.path));
    Rig rig;
    ReaderHandle handle = 0;
    if (outcome.path != Path::kOpen && outcome.path != Path::kStatus) {
      handle = rig.manager.OpenReader(row.reader);
      ASSERT_NE(handle, 0u);
    }
    const int faultsBefore = rig.Faults();
    row.fail(rig);

    bool readerOpen = handle != 0;
    switch (outcome.path) {
      case Path::kOpen:
        handle = rig.manager.OpenReader(row.reader);
        EXPECT_EQ(handle, outcome.result);
        readerOpen = handle != 0;
        break;
      case Path::kStatus: {
        std::int32_t status = -1;
        EXPECT_EQ(rig.manager.QueryReaderStatus(row.reader, &status), 0);
        EXPECT_EQ(status, outcome.result);
        break;
      }
      case Path::kClose:
        EXPECT_EQ(rig.manager.CloseReader(handle), outcome.result);
        readerOpen = outcome.result != 0;
        break;
      default: {
        const Answer answer = Command(rig, outcome.path, handle);
        EXPECT_EQ(answer.sw, outcome.result);
        if (answer.sw == 0xFFFF) {
          // No usable answer: length 0, and zeros up to the capacity.
          if (outcome.path != Path::kResetTerminal) {
            EXPECT_EQ(answer.length, 0u);
            EXPECT_EQ(Bytes(answer.buffer.begin(), answer.buffer.end()),
                      Bytes(answer.buffer.size(), 0x00));
          }
        } else if (answer.sw == 0x6180) {
          EXPECT_EQ(answer.length, answer.buffer.size());  // the caller's byte untouched
          EXPECT_EQ(answer.Data(), Bytes(answer.buffer.size(), kUntouched));
        }
      }
    }
    EXPECT_GT(rig.Faults(), faultsBefore) << "the fault never happened";
    ExpectNothingHeldBeyond(rig, row, readerOpen);

    row.heal(rig);
    rig.DropInput();
    if (outcome.path == Path::kStatus) continue;
    if (!readerOpen) {
      handle = rig.manager.OpenReader(row.reader);
      ASSERT_NE(handle, 0u) << "does not open once the fault is gone";
    }
    ExpectUsable(rig, row, handle);
  }
}

std::function<void(Rig&)> FailFile(FileCall call, int after = 0) {
  return [=](Rig& rig) { rig.files.Fail(call, Status::kFailed, after); };
}
std::function<void(Rig&)> HealFile(FileCall call) {
  return [=](Rig& rig) { rig.files.Heal(call); };
}
std::function<void(Rig&)> FailSerial(SerialCall call, Status status = Status::kFailed) {
  return [=](Rig& rig) { rig.serial.Fail(call, status); };
}
std::function<void(Rig&)> HealSerial(SerialCall call) {
  return [=](Rig& rig) { rig.serial.Heal(call); };
}
std::function<void(Rig&)> FailHid(HidCall call, Status status = Status::kFailed) {
  return [=](Rig& rig) { rig.hid.Fail(call, status); };
}
std::function<void(Rig&)> HealHid(HidCall call) {
  return [=](Rig& rig) { rig.hid.Heal(call); };
}

// Every exchange of a hardware reader, and what each gives while it fails.
std::vector<Outcome> EveryCommand(std::int64_t result) {
  return {{Path::kResetTerminal, result}, {Path::kResetCard, result}, {Path::kTransmit, result}};
}

INSTANTIATE_TEST_SUITE_P(
    EveryPlatformCall, FaultInjection,
    ::testing::Values(
        // The file card reads its image at CT_open and at every ICC_reset.
        FaultRow{"OpenFileForRead",
                 kFileCard,
                 FailFile(FileCall::kOpen),
                 HealFile(FileCall::kOpen),
                 {{Path::kOpen, 0}, {Path::kResetCard, 0x6180}}},
        FaultRow{"GetFileSize",
                 kFileCard,
                 FailFile(FileCall::kSize),
                 HealFile(FileCall::kSize),
                 {{Path::kOpen, 0}}},
        FaultRow{"ReadFileAt_length_field",
                 kFileCard,
                 FailFile(FileCall::kRead),
                 HealFile(FileCall::kRead),
                 {{Path::kOpen, 0}, {Path::kResetCard, 0x6180}}},
        FaultRow{"ReadFileAt_atr",
                 kFileCard,
                 FailFile(FileCall::kRead, 1),
                 HealFile(FileCall::kRead),
                 {{Path::kOpen, 0}, {Path::kResetCard, 0x6180}}},
        // A path that cannot be looked at is a card that is not there.
        FaultRow{"PathExists",
                 kFileCard,
                 FailFile(FileCall::kExists),
                 HealFile(FileCall::kExists),
                 {{Path::kStatus, 200}}},
        // What was read stays read: a refused close changes no result.
        FaultRow{"CloseFile",
                 kFileCard,
                 FailFile(FileCall::kClose),
                 HealFile(FileCall::kClose),
                 {{Path::kOpen, kFileCardHandle}, {Path::kResetCard, 0x9000}}},

        FaultRow{"OpenSerialPort",
                 kSerial,
                 FailSerial(SerialCall::kOpen, Status::kBusy),
                 HealSerial(SerialCall::kOpen),
                 {{Path::kOpen, 0}}},
        FaultRow{"WriteSerial", kSerial, FailSerial(SerialCall::kWrite),
                 HealSerial(SerialCall::kWrite), EveryCommand(0xFFFF)},
        FaultRow{"ReadSerial", kSerial, FailSerial(SerialCall::kRead),
                 HealSerial(SerialCall::kRead), EveryCommand(0xFFFF)},
        FaultRow{"PollSerial", kSerial, FailSerial(SerialCall::kPoll),
                 HealSerial(SerialCall::kPoll), EveryCommand(0xFFFF)},
        FaultRow{"PollSerial_hang_up", kSerial, FailSerial(SerialCall::kPoll, Status::kHangUp),
                 HealSerial(SerialCall::kPoll), EveryCommand(0xFFFF)},
        FaultRow{"PollSerial_line_error", kSerial,
                 [](Rig& rig) {
                   rig.serial.Send({rig.serial.Elapsed(), {}, /*lineError=*/true});
                 },
                 [](Rig&) {}, EveryCommand(0xFFFF)},
        // A wait that fails is made up for by sleeping: the answer still comes.
        FaultRow{"WaitSerialInput", kSerial, FailSerial(SerialCall::kWait),
                 HealSerial(SerialCall::kWait), EveryCommand(0x9000)},
        FaultRow{"CloseDevice_serial",
                 kSerial,
                 FailSerial(SerialCall::kClose),
                 HealSerial(SerialCall::kClose),
                 {{Path::kClose, -1}}},

        // A list that cannot be made: presence cannot be told, nothing opens.
        FaultRow{"ListHidDevices_no_hid_services",
                 kHid,
                 FailHid(HidCall::kList, Status::kNotFound),
                 HealHid(HidCall::kList),
                 {{Path::kOpen, 0}, {Path::kStatus, 500}}},
        FaultRow{"ListHidDevices_entry_point_missing",
                 kHid,
                 FailHid(HidCall::kList, Status::kMissingEntry),
                 HealHid(HidCall::kList),
                 {{Path::kOpen, 0}, {Path::kStatus, 500}}},
        FaultRow{"ListHidDevices_no_memory",
                 kHid,
                 FailHid(HidCall::kList, Status::kNoMemory),
                 HealHid(HidCall::kList),
                 {{Path::kOpen, 0}, {Path::kStatus, 500}}},
        FaultRow{"ListHidDevices_failed",
                 kHid,
                 FailHid(HidCall::kList),
                 HealHid(HidCall::kList),
                 {{Path::kOpen, 0}, {Path::kStatus, 500}}},
        FaultRow{"OpenHidDevice_busy",
                 kHid,
                 FailHid(HidCall::kOpen, Status::kBusy),
                 HealHid(HidCall::kOpen),
                 {{Path::kOpen, 0}}},
        FaultRow{"OpenHidDevice_gone",
                 kHid,
                 FailHid(HidCall::kOpen, Status::kNotFound),
                 HealHid(HidCall::kOpen),
                 {{Path::kOpen, 0}}},
        FaultRow{"OpenHidDevice_access_denied",
                 kHid,
                 FailHid(HidCall::kOpen, Status::kAccessDenied),
                 HealHid(HidCall::kOpen),
                 {{Path::kOpen, 0}}},
        FaultRow{"OpenHidDevice_failed",
                 kHid,
                 FailHid(HidCall::kOpen),
                 HealHid(HidCall::kOpen),
                 {{Path::kOpen, 0}}},
        FaultRow{"WriteHidReport_timed_out", kHid, FailHid(HidCall::kWrite, Status::kTimedOut),
                 HealHid(HidCall::kWrite), EveryCommand(0xFFFF)},
        FaultRow{"WriteHidReport_hang_up", kHid, FailHid(HidCall::kWrite, Status::kHangUp),
                 HealHid(HidCall::kWrite), EveryCommand(0xFFFF)},
        FaultRow{"WriteHidReport_failed", kHid, FailHid(HidCall::kWrite), HealHid(HidCall::kWrite),
                 EveryCommand(0xFFFF)},
        FaultRow{"ReadHidReport_timed_out", kHid, FailHid(HidCall::kRead, Status::kTimedOut),
                 HealHid(HidCall::kRead), EveryCommand(0xFFFF)},
        FaultRow{"ReadHidReport_hang_up", kHid, FailHid(HidCall::kRead, Status::kHangUp),
                 HealHid(HidCall::kRead), EveryCommand(0xFFFF)},
        FaultRow{"CloseDevice_hid",
                 kHid,
                 FailHid(HidCall::kClose),
                 HealHid(HidCall::kClose),
                 {{Path::kClose, -1}}}),
    [](const auto& info) { return std::string(info.param.call); });

// MoveDevice is made only when a device opens on the handle of an open file
// card: while it fails, CT_open gives the device back and answers 0; once it
// heals, the reader opens on a handle of its own and works.
TEST(FaultInjectionMoveDevice, AnOpenOnAFileCardsHandleFailsCleanlyAndWorksOnceHealed) {
  for (const char* reader : {kSerial, kHid}) {
    SCOPED_TRACE(reader);
    const bool serial = std::string(reader) == kSerial;
    Rig rig;
    ASSERT_EQ(rig.manager.OpenReader(kFileCard), kFileCardHandle);
    const auto onTheCardsHandle = [&] {
      serial ? rig.serial.OpenAs(kFileCardHandle) : rig.hid.OpenNextDeviceAs(kFileCardHandle);
    };
    const int faultsBefore = rig.Faults();
    serial ? rig.serial.Fail(SerialCall::kMove) : rig.hid.Fail(HidCall::kMove);
    onTheCardsHandle();
    EXPECT_EQ(rig.manager.OpenReader(reader), 0u);
    EXPECT_GT(rig.Faults(), faultsBefore) << "the fault never happened";
    EXPECT_FALSE(rig.serial.IsOpen());
    EXPECT_EQ(rig.hid.OpenDevices(), 0u);
    EXPECT_EQ(rig.manager.Readers().Size(), 1u);

    serial ? rig.serial.Heal(SerialCall::kMove) : rig.hid.Heal(HidCall::kMove);
    onTheCardsHandle();
    const ReaderHandle handle = rig.manager.OpenReader(reader);
    ASSERT_NE(handle, 0u);
    EXPECT_NE(handle, kFileCardHandle);
    EXPECT_EQ(Command(rig, Path::kTransmit, handle).sw, 0x9000u);
    EXPECT_EQ(rig.manager.CloseReader(handle), 0);
    EXPECT_EQ(rig.manager.CloseReader(kFileCardHandle), 0);
    EXPECT_EQ(rig.files.StrayHandles() + rig.hid.StrayHandles() + rig.serial.StrayHandles(), 0);
    EXPECT_EQ(rig.system.Reached(), 0) << rig.system.FirstCall() << " reached the system";
  }
}

}  // namespace
}  // namespace talven::testing
