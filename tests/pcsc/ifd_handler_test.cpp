// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The PC/SC driver's entry points as pcscd calls them, against simulated
// serial readers on pseudo-terminals, file cards in a directory, and HID
// readers (named, and plugged in at a USB place) on the fake HID platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "pcsc/pcsc_lite.h"
#include "pcsc/reader_identity.h"
#include "sim/posix/pty_reader_server.h"
#include "tests/support/card_image.h"
#include "tests/support/hid_test_fixture.h"
#include "tests/support/late_hid_nodes.h"
#include "tests/support/temporary_directory.h"

namespace talven::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// pcscd's Lun for its n-th reader of one driver.
constexpr DWORD LunOf(DWORD reader) {
  return reader << 16;
}

const Bytes kSimAtr = sim::CardOptions{}.atr;

struct Answer {
  RESPONSECODE result = 0;
  Bytes bytes;  // data, SW1, SW2
};

class IfdHandlerTest : public ::testing::Test {
 protected:
  ~IfdHandlerTest() override {
    for (DWORD lun : attached_) IFDHCloseChannel(lun);
  }

  RESPONSECODE Attach(DWORD lun, const std::string& deviceName) {
    attached_.push_back(lun);
    std::string name = deviceName;
    return IFDHCreateChannelByName(lun, name.data());
  }

  std::unique_ptr<sim::PtyReaderServer> Serve(sim::CardOptions card = {}) {
    sim::PtyReaderServer::Options options;
    options.card = std::move(card);
    return std::make_unique<sim::PtyReaderServer>(std::move(options));
  }

  static Answer PowerUp(DWORD lun) {
    std::array<UCHAR, MAX_ATR_SIZE> atr{};
    DWORD length = 0;
    const RESPONSECODE result = IFDHPowerICC(lun, IFD_POWER_UP, atr.data(), &length);
    return {result, Bytes(atr.begin(), atr.begin() + length)};
  }

  static Bytes CachedAtr(DWORD lun) {
    std::array<UCHAR, 64> atr{};
    DWORD length = atr.size();
    EXPECT_EQ(IFDHGetCapabilities(lun, TAG_IFD_ATR, &length, atr.data()), IFD_SUCCESS);
    return Bytes(atr.begin(), atr.begin() + length);
  }

  static Answer Transmit(DWORD lun, const Bytes& apdu, DWORD capacity = 258) {
    std::vector<UCHAR> command(apdu.begin(), apdu.end());
    std::vector<UCHAR> response(capacity + 1, 0xEE);
    DWORD length = capacity;
    const RESPONSECODE result =
        IFDHTransmitToICC(lun, SCARD_IO_HEADER{SCARD_PROTOCOL_T1, 0}, command.data(),
                          static_cast<DWORD>(command.size()), response.data(), &length, nullptr);
    EXPECT_LE(length, capacity);
    EXPECT_EQ(response[capacity], 0xEE) << "written past the caller's capacity";
    return {result, Bytes(response.begin(), response.begin() + length)};
  }

  std::vector<DWORD> attached_;
};

// SCardGetAttrib's answer, through the driver.
Answer Attribute(DWORD lun, DWORD tag, DWORD capacity = 32) {
  Bytes value(capacity);
  DWORD length = capacity;
  const RESPONSECODE result = IFDHGetCapabilities(lun, tag, &length, value.data());
  value.resize(result == IFD_SUCCESS ? length : 0);
  return {result, value};
}

// SCardControl's answer, through the driver.
Answer Control(DWORD lun, DWORD code, DWORD capacity = 64) {
  Bytes answer(capacity + 1, 0xEE);
  DWORD returned = 99;
  const RESPONSECODE result =
      IFDHControl(lun, code, nullptr, 0, answer.data(), capacity, &returned);
  EXPECT_EQ(answer[capacity], 0xEE) << "written past the caller's capacity";
  answer.resize(std::min<DWORD>(returned, capacity));
  return {result, answer};
}

Bytes Dword(std::uint32_t value) {
  Bytes bytes(4);
  std::memcpy(bytes.data(), &value, bytes.size());
  return bytes;
}

TEST_F(IfdHandlerTest, AnswersWhatPcscdAsksBeforeUsingAReader) {
  struct Case {
    DWORD tag;
    RESPONSECODE result;
    int value;  // -1: none
  };
  for (const Case& c :
       {Case{TAG_IFD_SIMULTANEOUS_ACCESS, IFD_SUCCESS, 16},
        Case{TAG_IFD_THREAD_SAFE, IFD_SUCCESS, 1}, Case{TAG_IFD_SLOTS_NUMBER, IFD_SUCCESS, 1},
        Case{TAG_IFD_POLLING_THREAD_WITH_TIMEOUT, IFD_ERROR_TAG, -1},
        Case{TAG_IFD_POLLING_THREAD_KILLABLE, IFD_ERROR_TAG, -1}}) {
    SCOPED_TRACE(c.tag);
    std::array<UCHAR, 8> value{};
    DWORD length = value.size();
    EXPECT_EQ(IFDHGetCapabilities(LunOf(3), c.tag, &length, value.data()), c.result);
    if (c.value >= 0) {
      EXPECT_EQ(length, 1u);
      EXPECT_EQ(value[0], c.value);
    }
  }
  // What SCardGetAttrib shows of the reader.
  std::array<UCHAR, 32> vendor{};
  DWORD vendorLength = vendor.size();
  ASSERT_EQ(IFDHGetCapabilities(LunOf(3), SCARD_ATTR_VENDOR_NAME, &vendorLength, vendor.data()),
            IFD_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<const char*>(vendor.data()), "TalvenReader");
  EXPECT_EQ(vendorLength, 13u);
  vendorLength = 12;
  EXPECT_EQ(IFDHGetCapabilities(LunOf(3), SCARD_ATTR_VENDOR_NAME, &vendorLength, vendor.data()),
            IFD_ERROR_INSUFFICIENT_BUFFER);
  std::uint32_t version = 0;  // four bytes, whatever the size of a DWORD
  DWORD versionLength = sizeof version;
  ASSERT_EQ(IFDHGetCapabilities(LunOf(3), SCARD_ATTR_VENDOR_IFD_VERSION, &versionLength,
                                reinterpret_cast<PUCHAR>(&version)),
            IFD_SUCCESS);
  EXPECT_EQ(versionLength, 4u);
  EXPECT_EQ(version >> 24, 1u) << std::hex << version;

  // Past the readers it can hold, a Lun is refused.
  DWORD length = 1;
  UCHAR value = 0;
  EXPECT_EQ(IFDHGetCapabilities(LunOf(16), TAG_IFD_THREAD_SAFE, &length, &value),
            IFD_COMMUNICATION_ERROR);
  std::string name = "talven:/dev/null";
  EXPECT_EQ(IFDHCreateChannelByName(LunOf(16), name.data()), IFD_COMMUNICATION_ERROR);
  name = "/dev/null";
  EXPECT_EQ(IFDHCreateChannelByName(LunOf(2), name.data()), IFD_COMMUNICATION_ERROR);
  EXPECT_EQ(IFDHCreateChannel(LunOf(2), 1), IFD_COMMUNICATION_ERROR);

  // T=0 and T=1 alike.
  EXPECT_EQ(IFDHSetProtocolParameters(0, SCARD_PROTOCOL_T0, 0, 0, 0, 0), IFD_SUCCESS);
  EXPECT_EQ(IFDHSetProtocolParameters(0, SCARD_PROTOCOL_T1, 0, 0, 0, 0), IFD_SUCCESS);
  EXPECT_EQ(IFDHSetProtocolParameters(0, SCARD_PROTOCOL_RAW, 0, 0, 0, 0),
            IFD_PROTOCOL_NOT_SUPPORTED);
}

TEST_F(IfdHandlerTest, ReadersAreKeptApartByLunAndPowerDownForgetsTheAtr) {
  const auto server = Serve();
  ScopedTemporaryDirectory directory;
  const Bytes fileAtr = TestAtr(7);
  WriteCardImage(directory.Path() / "CardImage3", {.atr = fileAtr});

  ASSERT_EQ(Attach(LunOf(0), "talven:" + server->DevicePath()), IFD_SUCCESS);
  ASSERT_EQ(Attach(LunOf(1), "talven:FILECARD3@" + directory.Path().string()), IFD_SUCCESS);
  EXPECT_EQ(IFDHICCPresence(LunOf(1)), IFD_ICC_PRESENT);

  const Answer serial = PowerUp(LunOf(0));
  const Answer file = PowerUp(LunOf(1));
  EXPECT_EQ(serial.result, IFD_SUCCESS);
  EXPECT_EQ(serial.bytes, kSimAtr);
  EXPECT_EQ(file.result, IFD_SUCCESS);
  EXPECT_EQ(file.bytes, fileAtr);
  EXPECT_EQ(CachedAtr(LunOf(0)), kSimAtr);
  EXPECT_EQ(CachedAtr(LunOf(1)), fileAtr);

  std::array<UCHAR, MAX_ATR_SIZE> atr{};
  DWORD length = 99;
  EXPECT_EQ(IFDHPowerICC(LunOf(0), IFD_POWER_DOWN, atr.data(), &length), IFD_SUCCESS);
  EXPECT_EQ(length, 0u);
  EXPECT_TRUE(CachedAtr(LunOf(0)).empty());
  EXPECT_EQ(CachedAtr(LunOf(1)), fileAtr);
  // A file card has an ATR and nothing else.
  EXPECT_EQ(Transmit(LunOf(1), {0x00, 0x84, 0x00, 0x00, 0x08}).result, IFD_COMMUNICATION_ERROR);
  EXPECT_EQ(PowerUp(LunOf(1)).bytes, fileAtr);
}

TEST_F(IfdHandlerTest, AnAtrLongerThanPcscdTakesIsAPowerError) {
  for (std::size_t atrLength : {33u, 34u}) {
    SCOPED_TRACE(atrLength);
    const auto server = Serve({.atr = TestAtr(atrLength)});
    ASSERT_EQ(Attach(LunOf(0), "talven:" + server->DevicePath()), IFD_SUCCESS);
    const Answer up = PowerUp(LunOf(0));
    EXPECT_EQ(up.result, atrLength <= MAX_ATR_SIZE ? IFD_SUCCESS : IFD_ERROR_POWER_ACTION);
    EXPECT_EQ(up.bytes.size(), atrLength <= MAX_ATR_SIZE ? atrLength : 0u);
    EXPECT_EQ(CachedAtr(LunOf(0)).size(), up.bytes.size());
  }
}

TEST_F(IfdHandlerTest, TransmitAppendsTheStatusWordAndPassesTheCardsAnswersOn) {
  const auto server = Serve();
  ASSERT_EQ(Attach(LunOf(0), "talven:" + server->DevicePath()), IFD_SUCCESS);
  ASSERT_EQ(PowerUp(LunOf(0)).result, IFD_SUCCESS);

  const Bytes fci = {0x6F, 0x0E, 0x84, 0x07, 0xA0, 0x00, 0x00, 0x07, 0x77,
                     0x54, 0x52, 0xA5, 0x03, 0x88, 0x01, 0x01, 0x90, 0x00};
  Bytes text(253);
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>('A' + i % 26);
  text.push_back(0x90);
  text.push_back(0x00);
  Bytes echo255 = {0x80, 0xEE, 0x00, 0x00, 250};
  echo255.resize(255, 0x5A);
  Bytes echoed(250, 0x5A);
  echoed.push_back(0x90);
  echoed.push_back(0x00);
  struct Case {
    const char* what;
    Bytes apdu;
    Bytes answer;
  };
  for (const Case& c : {
           // 61 xx is followed by the library's GET RESPONSE.
           Case{"SELECT by name",
                {0x00, 0xA4, 0x04, 0x00, 0x07, 0xA0, 0x00, 0x00, 0x07, 0x77, 0x54, 0x52},
                fci},
           Case{"SELECT 2F00", {0x00, 0xA4, 0x00, 0x00, 0x02, 0x2F, 0x00}, {0x90, 0x00}},
           // 6C xx goes back to the application.
           Case{"READ BINARY, wrong Le", {0x00, 0xB0, 0x00, 0x00, 0x00}, {0x6C, 0xFD}},
           Case{"READ BINARY of 253 bytes", {0x00, 0xB0, 0x00, 0x00, 0xFD}, text},
           Case{"a 255-byte command", echo255, echoed},
           Case{"an unknown instruction", {0x00, 0x12, 0x00, 0x00}, {0x6D, 0x00}},
       }) {
    SCOPED_TRACE(c.what);
    const Answer answer = Transmit(LunOf(0), c.apdu);
    EXPECT_EQ(answer.result, IFD_SUCCESS);
    EXPECT_EQ(answer.bytes, c.answer);
  }
}

TEST_F(IfdHandlerTest, ACommandTooLongOrAnAnswerTooBigForTheCallerSendsOrDeliversNothing) {
  const auto server = Serve();
  ASSERT_EQ(Attach(LunOf(0), "talven:" + server->DevicePath()), IFD_SUCCESS);
  ASSERT_EQ(PowerUp(LunOf(0)).result, IFD_SUCCESS);
  const std::size_t frames = server->Frames().size();

  // Cut to its length mod 256, such a command would reach the card as another.
  for (std::size_t length : {256u, 260u, 511u}) {
    Bytes apdu = {0x80, 0xEE, 0x00, 0x00, 0xFF};
    apdu.resize(length, 0x11);
    const Answer answer = Transmit(LunOf(0), apdu);
    EXPECT_EQ(answer.result, IFD_COMMUNICATION_ERROR) << length;
    EXPECT_TRUE(answer.bytes.empty()) << length;
  }
  EXPECT_EQ(Transmit(LunOf(0), {}).result, IFD_COMMUNICATION_ERROR);
  EXPECT_EQ(server->Frames().size(), frames) << "a frame reached the line";

  // Eight bytes and the status word need ten.
  const Bytes challenge = {0x00, 0x84, 0x00, 0x00, 0x08};
  const Answer tooSmall = Transmit(LunOf(0), challenge, 9);
  EXPECT_EQ(tooSmall.result, IFD_ERROR_INSUFFICIENT_BUFFER);
  EXPECT_TRUE(tooSmall.bytes.empty());
  const Answer fits = Transmit(LunOf(0), challenge, 10);
  EXPECT_EQ(fits.result, IFD_SUCCESS);
  EXPECT_EQ(fits.bytes.size(), 10u);
}

TEST_F(IfdHandlerTest, ASerialReaderIsAskedByACardResetOnlyUnpoweredAndAtMostEvery2s) {
  const auto empty = Serve({.cardPresent = false});
  const auto full = Serve();
  ASSERT_EQ(Attach(LunOf(0), "talven:" + empty->DevicePath()), IFD_SUCCESS);
  ASSERT_EQ(Attach(LunOf(1), "talven:" + full->DevicePath()), IFD_SUCCESS);

  EXPECT_EQ(IFDHICCPresence(LunOf(0)), IFD_ICC_NOT_PRESENT);
  EXPECT_EQ(IFDHICCPresence(LunOf(1)), IFD_ICC_PRESENT);
  ASSERT_EQ(empty->Frames().size(), 1u);
  const Bytes reset = {0x01, 0x00, 0x02, 0x20, 0x00};
  EXPECT_EQ(empty->Frames()[0], reset);
  // pcscd polls every 400 ms; the answers stand until the interval has passed.
  EXPECT_EQ(IFDHICCPresence(LunOf(0)), IFD_ICC_NOT_PRESENT);
  EXPECT_EQ(IFDHICCPresence(LunOf(1)), IFD_ICC_PRESENT);
  EXPECT_EQ(empty->Frames().size(), 1u);
  EXPECT_EQ(full->Frames().size(), 1u);

  // A powered card is left alone however long it stays powered.
  ASSERT_EQ(PowerUp(LunOf(1)).result, IFD_SUCCESS);
  const std::size_t frames = full->Frames().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  EXPECT_EQ(IFDHICCPresence(LunOf(1)), IFD_ICC_PRESENT);
  EXPECT_EQ(full->Frames().size(), frames);
  // The empty reader is asked again once the interval has passed.
  EXPECT_EQ(IFDHICCPresence(LunOf(0)), IFD_ICC_NOT_PRESENT);
  EXPECT_EQ(empty->Frames().size(), 2u);
  EXPECT_EQ(PowerUp(LunOf(0)).result, IFD_ERROR_POWER_ACTION);
}

TEST_F(IfdHandlerTest, APulledPlugShowsAbsentAndTheReaderComesBackOnALaterPoll) {
  ScopedTemporaryDirectory directory;
  const std::filesystem::path link = directory.Path() / "reader";
  auto server = Serve();
  std::filesystem::create_symlink(server->DevicePath(), link);
  ASSERT_EQ(Attach(LunOf(0), "talven:" + link.string()), IFD_SUCCESS);
  ASSERT_EQ(PowerUp(LunOf(0)).result, IFD_SUCCESS);

  server.reset();  // the line hangs up
  EXPECT_EQ(Transmit(LunOf(0), {0x00, 0x84, 0x00, 0x00, 0x08}).result, IFD_COMMUNICATION_ERROR);
  EXPECT_EQ(IFDHICCPresence(LunOf(0)), IFD_ICC_NOT_PRESENT);
  EXPECT_TRUE(CachedAtr(LunOf(0)).empty());

  server = Serve();
  std::filesystem::remove(link);
  std::filesystem::create_symlink(server->DevicePath(), link);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(6);
  while (IFDHICCPresence(LunOf(0)) != IFD_ICC_PRESENT && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  EXPECT_EQ(IFDHICCPresence(LunOf(0)), IFD_ICC_PRESENT);
  ASSERT_EQ(PowerUp(LunOf(0)).result, IFD_SUCCESS);
  EXPECT_EQ(Transmit(LunOf(0), {0x00, 0x84, 0x00, 0x00, 0x08}).bytes.size(), 10u);
}

// A powered card is never asked by a command, but its line is looked at:
// one that has hung up shows the card absent at the next presence check.
TEST_F(IfdHandlerTest, AHungUpLineUnderAPoweredCardShowsAbsentAtTheNextCheck) {
  auto server = Serve();
  ASSERT_EQ(Attach(LunOf(0), "talven:" + server->DevicePath()), IFD_SUCCESS);
  ASSERT_EQ(PowerUp(LunOf(0)).result, IFD_SUCCESS);
  const std::size_t frames = server->Frames().size();
  EXPECT_EQ(IFDHICCPresence(LunOf(0)), IFD_ICC_PRESENT);
  EXPECT_EQ(server->Frames().size(), frames) << "a healthy line was sent something";
  server.reset();  // the line hangs up
  EXPECT_EQ(IFDHICCPresence(LunOf(0)), IFD_ICC_NOT_PRESENT);
  EXPECT_TRUE(CachedAtr(LunOf(0)).empty());
  EXPECT_EQ(Transmit(LunOf(0), {0x00, 0x84, 0x00, 0x00, 0x08}).result, IFD_ICC_NOT_PRESENT);
}

// An APDU answered 1.3 s late: the exchange fails at its deadline, but the
// card stays as it was, powered and present, and the reader stays open. A
// reset asked for at once goes out only once the late answer has been
// dropped and the line is quiet: the ATR is the card's, the next APDU gets
// its own answer.
TEST_F(IfdHandlerTest, AnApduWithoutAnAnswerLeavesTheCardAndALateAnswerPassesForNothing) {
  sim::PtyReaderServer::Options options;
  options.script = [](std::size_t index, std::span<const std::uint8_t>, sim::LineAnswer& answer) {
    if (index == 1) answer.delayMs = 1300;  // the first APDU after the power-up's reset
  };
  const auto server = std::make_unique<sim::PtyReaderServer>(std::move(options));
  ASSERT_EQ(Attach(LunOf(0), "talven:" + server->DevicePath()), IFD_SUCCESS);
  ASSERT_EQ(PowerUp(LunOf(0)).result, IFD_SUCCESS);
  EXPECT_EQ(Transmit(LunOf(0), {0x00, 0x84, 0x00, 0x00, 0x08}).result, IFD_COMMUNICATION_ERROR);
  EXPECT_EQ(IFDHICCPresence(LunOf(0)), IFD_ICC_PRESENT);
  EXPECT_EQ(CachedAtr(LunOf(0)), kSimAtr);
  EXPECT_EQ(server->Frames().size(), 2u) << "reset by the presence check";

  std::array<UCHAR, MAX_ATR_SIZE> atr{};
  DWORD length = 0;
  EXPECT_EQ(IFDHPowerICC(LunOf(0), IFD_RESET, atr.data(), &length), IFD_SUCCESS);
  EXPECT_EQ(Bytes(atr.begin(), atr.begin() + length), kSimAtr);
  EXPECT_EQ(IFDHICCPresence(LunOf(0)), IFD_ICC_PRESENT);
  const Answer echo = Transmit(LunOf(0), {0x80, 0xEE, 0x00, 0x00, 0x02, 0xC0, 0xDE});
  EXPECT_EQ(echo.result, IFD_SUCCESS);
  EXPECT_EQ(echo.bytes, (Bytes{0xC0, 0xDE, 0x90, 0x00}));
  EXPECT_EQ(server->Frames().size(), 4u);
}

// A line that hangs up in the middle of an answer is down: the card shows
// absent, the reader is closed, and an APDU finds no card until the line
// comes back.
TEST_F(IfdHandlerTest, ALineThatHangsUpDuringAnApduShowsTheCardAbsent) {
  sim::PtyReaderServer::Options options;
  options.script = [](std::size_t index, std::span<const std::uint8_t>, sim::LineAnswer& answer) {
    if (index != 1) return;
    answer.bytes.resize(3);  // part of the answer, then nothing more
    answer.hangUp = true;
  };
  const auto server = std::make_unique<sim::PtyReaderServer>(std::move(options));
  ASSERT_EQ(Attach(LunOf(0), "talven:" + server->DevicePath()), IFD_SUCCESS);
  ASSERT_EQ(PowerUp(LunOf(0)).result, IFD_SUCCESS);
  EXPECT_EQ(Transmit(LunOf(0), {0x00, 0x84, 0x00, 0x00, 0x08}).result, IFD_COMMUNICATION_ERROR);
  EXPECT_EQ(IFDHICCPresence(LunOf(0)), IFD_ICC_NOT_PRESENT);
  EXPECT_TRUE(CachedAtr(LunOf(0)).empty());
  EXPECT_EQ(Attribute(LunOf(0), SCARD_ATTR_ICC_INTERFACE_STATUS).bytes, Bytes{0});
  EXPECT_NE(Transmit(LunOf(0), {0x00, 0x84, 0x00, 0x00, 0x08}).result, IFD_SUCCESS);
  EXPECT_EQ(server->Frames().size(), 2u) << "sent on a line that hung up";
}

// pcscd powers an idle card down (the slot only forgets its ATR), and a
// connection that leaves the card as it is may then send an APDU. A card
// that is there is reset first and answers, present throughout; only a card
// that the reset does not find is reported absent, and presence then says
// the same.
TEST_F(IfdHandlerTest, AnApduToAPoweredDownCardPowersItUpFirst) {
  enum class Card { kStays, kTakenOut, kReaderFallsSilent };
  struct Case {
    const char* what;
    Card card;
    RESPONSECODE result;
    RESPONSECODE presence;  // afterwards
  };
  const Bytes reset = {0x01, 0x00, 0x02, 0x20, 0x00};
  const Bytes challenge = {0x00, 0x84, 0x00, 0x00, 0x08};
  for (const Case& c : {
           Case{"the card is there", Card::kStays, IFD_SUCCESS, IFD_ICC_PRESENT},
           Case{"the card was taken out", Card::kTakenOut, IFD_ICC_NOT_PRESENT,
                IFD_ICC_NOT_PRESENT},
           Case{"the reader answers nothing", Card::kReaderFallsSilent, IFD_COMMUNICATION_ERROR,
                IFD_ICC_NOT_PRESENT},
       }) {
    SCOPED_TRACE(c.what);
    auto card = std::make_shared<std::atomic<Card>>(Card::kStays);
    sim::PtyReaderServer::Options options;
    options.script = [card, reset](std::size_t, std::span<const std::uint8_t> frame,
                                   sim::LineAnswer& answer) {
      if (*card == Card::kReaderFallsSilent) answer.bytes.clear();
      if (*card == Card::kTakenOut && Bytes(frame.begin(), frame.end()) == reset) {
        answer.bytes = {0x02, 0x64, 0x00};  // the terminal's "no card"
      }
    };
    const auto server = std::make_unique<sim::PtyReaderServer>(std::move(options));
    ASSERT_EQ(Attach(LunOf(0), "talven:" + server->DevicePath()), IFD_SUCCESS);
    ASSERT_EQ(PowerUp(LunOf(0)).result, IFD_SUCCESS);
    std::array<UCHAR, MAX_ATR_SIZE> atr{};
    DWORD length = 0;
    ASSERT_EQ(IFDHPowerICC(LunOf(0), IFD_POWER_DOWN, atr.data(), &length), IFD_SUCCESS);
    EXPECT_EQ(IFDHICCPresence(LunOf(0)), IFD_ICC_PRESENT);
    EXPECT_EQ(Attribute(LunOf(0), SCARD_ATTR_ICC_INTERFACE_STATUS).bytes, Bytes{0});
    const std::size_t frames = server->Frames().size();

    *card = c.card;
    const Answer answer = Transmit(LunOf(0), challenge);
    EXPECT_EQ(answer.result, c.result);
    EXPECT_EQ(IFDHICCPresence(LunOf(0)), c.presence);
    const std::vector<Bytes> sent = server->Frames();
    ASSERT_GT(sent.size(), frames);
    EXPECT_EQ(sent[frames], reset);
    if (c.result == IFD_SUCCESS) {
      EXPECT_EQ(answer.bytes.size(), 10u);
      ASSERT_EQ(sent.size(), frames + 2);
      EXPECT_EQ(sent[frames + 1], (Bytes{0x02, 0x00, 0x05, 0x00, 0x84, 0x00, 0x00, 0x08}));
      EXPECT_EQ(CachedAtr(LunOf(0)), kSimAtr) << "the reset's ATR is the powered card's";
      EXPECT_EQ(Attribute(LunOf(0), SCARD_ATTR_ICC_INTERFACE_STATUS).bytes, Bytes{1});
    } else {
      EXPECT_EQ(sent.size(), frames + 1) << "an APDU went to a card that is not powered";
      EXPECT_TRUE(answer.bytes.empty());
      EXPECT_TRUE(CachedAtr(LunOf(0)).empty());
    }
    EXPECT_EQ(IFDHCloseChannel(LunOf(0)), IFD_SUCCESS);
  }
}

// A file card powered down and sent an APDU is powered up again (and, as it
// exchanges no APDUs, the APDU fails); one whose image has gone is absent.
TEST_F(IfdHandlerTest, AnApduToAPoweredDownFileCardPowersItUpOrFindsNoCard) {
  ScopedTemporaryDirectory directory;
  const Bytes fileAtr = TestAtr(6);
  const std::filesystem::path image = directory.Path() / "CardImage4";
  WriteCardImage(image, {.atr = fileAtr});
  ASSERT_EQ(Attach(LunOf(1), "talven:FILECARD4@" + directory.Path().string()), IFD_SUCCESS);
  std::array<UCHAR, MAX_ATR_SIZE> atr{};
  DWORD length = 0;
  for (bool imageThere : {true, false}) {
    SCOPED_TRACE(imageThere);
    if (!imageThere) std::filesystem::remove(image);
    ASSERT_EQ(IFDHPowerICC(LunOf(1), IFD_POWER_DOWN, atr.data(), &length), IFD_SUCCESS);
    EXPECT_EQ(Transmit(LunOf(1), {0x00, 0x84, 0x00, 0x00, 0x08}).result,
              imageThere ? IFD_COMMUNICATION_ERROR : IFD_ICC_NOT_PRESENT);
    EXPECT_EQ(CachedAtr(LunOf(1)), imageThere ? fileAtr : Bytes{});
    EXPECT_EQ(IFDHICCPresence(LunOf(1)), imageThere ? IFD_ICC_PRESENT : IFD_ICC_NOT_PRESENT);
  }
}

// Status words that the library's exports also use for faults of their own
// (62 00: a file card without its image; FF FF: no answer) are, coming from a
// terminal or a card, only status words: the port is neither closed nor
// opened afresh for them, and pcscd gets a card's as it came.
TEST_F(IfdHandlerTest, ATerminalsOrCardsStatusWordIsNeverTakenForALibraryFault) {
  const Bytes reset = {0x01, 0x00, 0x02, 0x20, 0x00};
  for (const Bytes& status : {Bytes{0x62, 0x00}, Bytes{0xFF, 0xFF}}) {
    SCOPED_TRACE(static_cast<int>(status[0]));
    sim::PtyReaderServer::Options options;
    options.script = [&](std::size_t, std::span<const std::uint8_t> frame,
                         sim::LineAnswer& answer) {
      if (Bytes(frame.begin(), frame.end()) == reset) answer.bytes = {0x02, status[0], status[1]};
    };
    const auto server = std::make_unique<sim::PtyReaderServer>(std::move(options));
    ASSERT_EQ(Attach(LunOf(0), "talven:" + server->DevicePath()), IFD_SUCCESS);
    EXPECT_EQ(PowerUp(LunOf(0)).result, IFD_ERROR_POWER_ACTION);
    EXPECT_EQ(server->Frames().size(), 1u) << "the port was reopened and the card reset again";
    // The reader stayed open and is asked at once, not left alone as after no answer.
    EXPECT_EQ(IFDHICCPresence(LunOf(0)), IFD_ICC_NOT_PRESENT);
    EXPECT_EQ(server->Frames(), (std::vector<Bytes>{reset, reset}));
    EXPECT_EQ(IFDHCloseChannel(LunOf(0)), IFD_SUCCESS);
  }

  // The card answers 00 CA P1 P2 with P1 P2 as its status word.
  sim::PtyReaderServer::Options options;
  options.script = [](std::size_t, std::span<const std::uint8_t> frame, sim::LineAnswer& answer) {
    if (frame.size() == 8 && frame[0] == 0x02 && frame[4] == 0xCA) {
      answer.bytes = {0x02, frame[5], frame[6]};
    }
  };
  const auto server = std::make_unique<sim::PtyReaderServer>(std::move(options));
  ASSERT_EQ(Attach(LunOf(0), "talven:" + server->DevicePath()), IFD_SUCCESS);
  ASSERT_EQ(PowerUp(LunOf(0)).result, IFD_SUCCESS);
  for (const Bytes& status : {Bytes{0x62, 0x00}, Bytes{0x62, 0x01}, Bytes{0xFF, 0xFF}}) {
    const Answer answer = Transmit(LunOf(0), {0x00, 0xCA, status[0], status[1], 0x00});
    EXPECT_EQ(answer.result, IFD_SUCCESS);
    EXPECT_EQ(answer.bytes, status);
  }
  EXPECT_EQ(CachedAtr(LunOf(0)), kSimAtr) << "the card lost its power";
  EXPECT_EQ(Transmit(LunOf(0), {0x00, 0x84, 0x00, 0x00, 0x08}).bytes.size(), 10u);
}

TEST_F(IfdHandlerTest, AFileCardWhoseImageComesLaterIsOpenedAfresh) {
  ScopedTemporaryDirectory directory;
  ASSERT_EQ(Attach(LunOf(0), "talven:FILECARD9@" + directory.Path().string()), IFD_SUCCESS);
  EXPECT_EQ(IFDHICCPresence(LunOf(0)), IFD_ICC_NOT_PRESENT);
  EXPECT_EQ(PowerUp(LunOf(0)).result, IFD_ERROR_POWER_ACTION);
  WriteCardImage(directory.Path() / "CardImage9", {.atr = TestAtr(5)});
  EXPECT_EQ(IFDHICCPresence(LunOf(0)), IFD_ICC_PRESENT);
  EXPECT_EQ(PowerUp(LunOf(0)).bytes, TestAtr(5));
}

TEST_F(IfdHandlerTest, TwoReadersServeTwoThreadsAtOnce) {
  const auto first = Serve();
  const auto second = Serve();
  ASSERT_EQ(Attach(LunOf(0), "talven:" + first->DevicePath()), IFD_SUCCESS);
  ASSERT_EQ(Attach(LunOf(1), "talven:" + second->DevicePath()), IFD_SUCCESS);
  ASSERT_EQ(PowerUp(LunOf(0)).result, IFD_SUCCESS);
  ASSERT_EQ(PowerUp(LunOf(1)).result, IFD_SUCCESS);

  std::array<int, 2> wrong{};
  auto run = [&](DWORD reader) {
    for (int i = 0; i < 50; ++i) {
      const auto tag = static_cast<std::uint8_t>(reader * 100 + i);
      Bytes apdu(5 + 16, tag);  // ECHO of 16 bytes
      std::copy_n(Bytes{0x80, 0xEE, 0x00, 0x00, 16}.begin(), 5, apdu.begin());
      Bytes expected(16, tag);
      expected.push_back(0x90);
      expected.push_back(0x00);
      const Answer answer = Transmit(LunOf(reader), apdu);
      if (answer.result != IFD_SUCCESS || answer.bytes != expected) ++wrong[reader];
      // pcscd's own poll, meanwhile, never waits for the exchange.
      if (IFDHICCPresence(LunOf(reader)) != IFD_ICC_PRESENT) ++wrong[reader];
    }
  };
  std::thread one(run, 0);
  std::thread two(run, 1);
  one.join();
  two.join();
  EXPECT_EQ(wrong[0], 0);
  EXPECT_EQ(wrong[1], 0);
}

// The attributes and features a client asks a CCID reader for.
TEST_F(IfdHandlerTest, ShowsPresenceContactsLargestCommandChannelAndFeaturesLikeACcidReader) {
  const auto server = Serve();
  ScopedTemporaryDirectory directory;
  ASSERT_EQ(Attach(LunOf(0), "talven:" + server->DevicePath()), IFD_SUCCESS);
  ASSERT_EQ(Attach(LunOf(1), "talven:FILECARD3@" + directory.Path().string()), IFD_SUCCESS);

  EXPECT_EQ(Attribute(LunOf(0), SCARD_ATTR_ICC_PRESENCE).bytes, Bytes{2});
  EXPECT_EQ(Attribute(LunOf(1), SCARD_ATTR_ICC_PRESENCE).bytes, Bytes{0});  // no card image
  EXPECT_EQ(Attribute(LunOf(0), SCARD_ATTR_ICC_INTERFACE_STATUS).bytes, Bytes{0});
  ASSERT_EQ(PowerUp(LunOf(0)).result, IFD_SUCCESS);
  EXPECT_EQ(Attribute(LunOf(0), SCARD_ATTR_ICC_INTERFACE_STATUS).bytes, Bytes{1});
  EXPECT_EQ(Attribute(LunOf(0), SCARD_ATTR_MAXINPUT).bytes, Dword(255));
  EXPECT_EQ(Attribute(LunOf(0), SCARD_ATTR_MAXINPUT, 3).result, IFD_ERROR_INSUFFICIENT_BUFFER);

  // A pseudo-terminal's number stands for the port: /dev/pts/N.
  const std::string port = server->DevicePath();
  const auto number = static_cast<std::uint32_t>(std::stoul(port.substr(port.rfind('/') + 1)));
  EXPECT_EQ(Attribute(LunOf(0), SCARD_ATTR_CHANNEL_ID).bytes, Dword(0x00010000 | number));
  EXPECT_EQ(Attribute(LunOf(1), SCARD_ATTR_CHANNEL_ID).result, IFD_ERROR_TAG);

  // One feature: the reader's properties, under the control code it names.
  const Answer features = Control(LunOf(0), CM_IOCTL_GET_FEATURE_REQUEST);
  ASSERT_EQ(features.result, IFD_SUCCESS);
  ASSERT_EQ(features.bytes.size(), 6u);
  EXPECT_EQ(features.bytes[0], FEATURE_GET_TLV_PROPERTIES);
  EXPECT_EQ(features.bytes[1], 4);
  const DWORD code = DWORD{features.bytes[2]} << 24 | DWORD{features.bytes[3]} << 16 |
                     DWORD{features.bytes[4]} << 8 | features.bytes[5];
  EXPECT_EQ(code, SCARD_CTL_CODE(0x330012));
  const Answer properties = Control(LunOf(0), code);
  EXPECT_EQ(properties.result, IFD_SUCCESS);
  EXPECT_EQ(properties.bytes, (Bytes{PCSCv2_PART10_PROPERTY_dwMaxAPDUDataSize, 4, 0, 0, 0, 0}));
  EXPECT_EQ(Control(LunOf(0), CM_IOCTL_GET_FEATURE_REQUEST, 5).result,
            IFD_ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(Control(LunOf(0), code, 5).result, IFD_ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(Control(LunOf(0), SCARD_CTL_CODE(1)).result, IFD_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(Control(LunOf(16), code).result, IFD_COMMUNICATION_ERROR);
}

// A HID reader through the driver, on the fake HID platform: presence comes
// from the attached device, the card session from its reports.
class IfdHandlerHidTest : public HidFixture {
 protected:
  ~IfdHandlerHidTest() override { IFDHCloseChannel(LunOf(5)); }
};

TEST_F(IfdHandlerHidTest, AHidReaderShowsWhileAttachedAndServesACardSession) {
  std::string name = "talven:LINKSAFE";
  ASSERT_EQ(IFDHCreateChannelByName(LunOf(5), name.data()), IFD_SUCCESS);
  EXPECT_EQ(IFDHICCPresence(LunOf(5)), IFD_ICC_NOT_PRESENT);

  AddReader(usb::kLinksafeProductId);
  EXPECT_EQ(IFDHICCPresence(LunOf(5)), IFD_ICC_PRESENT);
  std::array<UCHAR, MAX_ATR_SIZE> atr{};
  DWORD atrLength = 0;
  ASSERT_EQ(IFDHPowerICC(LunOf(5), IFD_POWER_UP, atr.data(), &atrLength), IFD_SUCCESS);
  EXPECT_EQ(Bytes(atr.begin(), atr.begin() + atrLength), kSimAtr);

  std::array<UCHAR, 258> response{};
  DWORD length = response.size();
  std::array<UCHAR, 12> select = {0x00, 0xA4, 0x04, 0x00, 0x07, 0xA0,
                                  0x00, 0x00, 0x07, 0x77, 0x54, 0x52};
  ASSERT_EQ(IFDHTransmitToICC(LunOf(5), SCARD_IO_HEADER{SCARD_PROTOCOL_T1, 0}, select.data(),
                              select.size(), response.data(), &length, nullptr),
            IFD_SUCCESS);
  ASSERT_GE(length, 2u);
  EXPECT_EQ(response[length - 2], 0x90);
  EXPECT_EQ(response[0], 0x6F);

  EXPECT_EQ(IFDHCloseChannel(LunOf(5)), IFD_SUCCESS);
  EXPECT_EQ(fake.OpenDevices(), 0u) << "the device stayed open";
}

class IfdHandlerUsbTest : public HidFixture {
 protected:
  ~IfdHandlerUsbTest() override {
    for (DWORD reader = 6; reader <= 8; ++reader) IFDHCloseChannel(LunOf(reader));
  }
  FakeHidPlatform::Device& Plug(std::uint16_t productId, platform::UsbInterfaceLocation where) {
    FakeHidPlatform::Device& device = AddReader(productId);
    device.info.usb = where;
    return device;
  }
  static RESPONSECODE AttachUsb(DWORD lun, std::string name) {
    return IFDHCreateChannelByName(lun, name.data());
  }
  static RESPONSECODE Select(DWORD lun) {
    std::array<UCHAR, 258> response{};
    DWORD length = response.size();
    std::array<UCHAR, 12> select = {0x00, 0xA4, 0x04, 0x00, 0x07, 0xA0,
                                    0x00, 0x00, 0x07, 0x77, 0x54, 0x52};
    return IFDHTransmitToICC(lun, SCARD_IO_HEADER{SCARD_PROTOCOL_T1, 0}, select.data(),
                             select.size(), response.data(), &length, nullptr);
  }

  LateHidNodes nodes{fake};
  platform::ScopedPlatformOverride nodesInForce_{nodes};
};

TEST_F(IfdHandlerUsbTest, TwoReadersOfOneModelAreTheTwoDevicesPcscdNamed) {
  FakeHidPlatform::Device& first = Plug(usb::kLinksafeProductId, {1, 5, 0});
  FakeHidPlatform::Device& second = Plug(usb::kLinksafeProductId, {1, 7, 0});
  ASSERT_EQ(AttachUsb(LunOf(6), "usb:2b7c/dd02:libudev:0:/dev/bus/usb/001/007"), IFD_SUCCESS);
  ASSERT_EQ(AttachUsb(LunOf(7), "usb:2b7c/dd02:libudev:0:/dev/bus/usb/001/005"), IFD_SUCCESS);
  EXPECT_TRUE(second.open);
  EXPECT_TRUE(first.open);

  std::array<UCHAR, MAX_ATR_SIZE> atr{};
  DWORD atrLength = 0;
  ASSERT_EQ(IFDHPowerICC(LunOf(6), IFD_POWER_UP, atr.data(), &atrLength), IFD_SUCCESS);
  ASSERT_EQ(Select(LunOf(6)), IFD_SUCCESS);
  EXPECT_TRUE(first.outputReports.empty()) << "the other reader's device was used";
  EXPECT_FALSE(second.outputReports.empty());
  EXPECT_EQ(Attribute(LunOf(6), SCARD_ATTR_CHANNEL_ID).bytes, Dword(0x00200107));
  EXPECT_EQ(Control(LunOf(6), pcsc::kGetTlvPropertiesControlCode).bytes,
            (Bytes{PCSCv2_PART10_PROPERTY_dwMaxAPDUDataSize, 4, 0, 0, 0, 0,
                   PCSCv2_PART10_PROPERTY_wIdVendor, 2, 0x7C, 0x2B,
                   PCSCv2_PART10_PROPERTY_wIdProduct, 2, 0x02, 0xDD}));

  // The device at 1/7 goes: its reader shows no card, the other one stays.
  second.listed = false;
  EXPECT_EQ(IFDHICCPresence(LunOf(6)), IFD_ICC_NOT_PRESENT);
  EXPECT_EQ(IFDHICCPresence(LunOf(7)), IFD_ICC_PRESENT);
  EXPECT_FALSE(second.open);
  ASSERT_EQ(IFDHPowerICC(LunOf(7), IFD_POWER_UP, atr.data(), &atrLength), IFD_SUCCESS);
  EXPECT_EQ(Select(LunOf(7)), IFD_SUCCESS);

  EXPECT_EQ(IFDHCloseChannel(LunOf(6)), IFD_SUCCESS);
  EXPECT_EQ(IFDHCloseChannel(LunOf(7)), IFD_SUCCESS);
  EXPECT_EQ(fake.OpenDevices(), 0u);
}

// The device is looked for every 50 ms for a second (on the platform's
// clock, the fake's here): a node that comes within it is taken, one that
// comes later is not waited for.
TEST_F(IfdHandlerUsbTest, AReaderWhoseNodeComesWithinASecondOfPcscdNamingItIsTaken) {
  FakeHidPlatform::Device& device = Plug(usb::kRx200ProductId, {4, 2, 0});
  for (const int look : {5, 21, 30}) {
    SCOPED_TRACE(look);
    nodes.ResetLooks();
    nodes.ListFromLook(device.info.path, look);
    const std::uint32_t start = fake.TickMs();
    const bool inTime = look <= 21;  // the first look, then 20 more in 1000 ms
    EXPECT_EQ(AttachUsb(LunOf(6), "usb:2b7c/dd04:libudev:0:/dev/bus/usb/004/002"),
              inTime ? IFD_SUCCESS : IFD_COMMUNICATION_ERROR);
    EXPECT_EQ(device.open, inTime);
    EXPECT_LE(fake.TickMs() - start, 1000u);
    EXPECT_EQ(IFDHCloseChannel(LunOf(6)), IFD_SUCCESS);
  }
}

TEST_F(IfdHandlerUsbTest, ANameWhoseDeviceIsNotThereOrNotTheModelIsRefused) {
  Plug(usb::kTr750ProductId, {2, 3, 0});
  // Nothing at that place; a device of another model there.
  EXPECT_EQ(AttachUsb(LunOf(6), "usb:2b7c/ee01:libudev:0:/dev/bus/usb/002/004"),
            IFD_COMMUNICATION_ERROR);
  EXPECT_EQ(AttachUsb(LunOf(6), "usb:2b7c/dd02:libudev:0:/dev/bus/usb/002/003"),
            IFD_COMMUNICATION_ERROR);
  EXPECT_EQ(IFDHICCPresence(LunOf(6)), IFD_ICC_NOT_PRESENT);
  EXPECT_EQ(fake.OpenDevices(), 0u);

  ASSERT_EQ(AttachUsb(LunOf(8), "usb:2b7c/ee01:libudev:0:/dev/bus/usb/002/003"), IFD_SUCCESS);
  EXPECT_EQ(IFDHICCPresence(LunOf(8)), IFD_ICC_PRESENT);
}

}  // namespace
}  // namespace talven::testing
