// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The serial reader on real pseudo-terminals: the lines for the shared cases
// (tests/serial/serial_line_cases.cpp), and what only a POSIX system shows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <filesystem>

#include "sim/posix/pty_reader_server.h"
#include "talvenreader.h"
#include "tests/serial/serial_line.h"
#include "tests/serial/test_line_script.h"
#include "tests/support/forwarding_platform.h"
#include "tests/support/temporary_directory.h"

namespace talven::testing {

namespace {

sim::PtyReaderServer::Options TestLineOptions() {
  sim::PtyReaderServer::Options options;
  options.script = TestLineScript();
  return options;
}

class PtyLine : public SerialLine {
 public:
  PtyLine() : server_(TestLineOptions()) {}
  const std::string& PortName() const override { return server_.DevicePath(); }
  // "/dev//pts/3", "/dev/pts/./3", "/dev/../dev/pts/3": the same node by
  // other paths.
  std::vector<std::string> OtherNames() const override {
    const std::string& path = server_.DevicePath();
    const std::size_t folder = path.find('/', 1);
    const std::size_t file = path.rfind('/');
    return {std::string(path).insert(folder, "/"), std::string(path).insert(file, "/."),
            std::string(path).insert(folder, "/../dev")};
  }

 private:
  sim::PtyReaderServer server_;
};

}  // namespace

std::unique_ptr<SerialLine> MakeSerialLine() {
  return std::make_unique<PtyLine>();
}

namespace {

using Bytes = std::vector<std::uint8_t>;

// Opens and closes the port in a child process, as root or as an
// unprivileged user. True when both succeeded.
bool OpensInAnotherProcess(const std::string& path, bool unprivileged) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (unprivileged && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    const ReaderHandle reader = CT_open(path.c_str());
    ::_exit(reader != 0 && CT_close(reader) == 0 ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    ADD_FAILURE() << "child process failed";
    return false;
  }
  EXPECT_NE(WEXITSTATUS(status), 2) << "could not drop privileges";
  return WEXITSTATUS(status) == 0;
}

TEST(SerialPort, CommandFramesReachTheReaderByteExact) {
  sim::PtyReaderServer server;
  const ReaderHandle reader = CT_open(server.DevicePath().c_str());
  ASSERT_NE(reader, 0u);
  EXPECT_EQ(CT_reset(reader), 0x9000u);
  std::array<std::uint8_t, 64> buffer{};
  std::uint8_t length = buffer.size();
  EXPECT_EQ(ICC_reset(reader, &length, buffer.data()), 0x9000u);
  const Bytes challenge = {0x00, 0x84, 0x00, 0x00, 0x08};
  length = buffer.size();
  EXPECT_EQ(ICC_tsi_api(reader, 5, challenge.data(), &length, buffer.data()), 0x9000u);
  // 61 0A draws GET RESPONSE on the same channel.
  const Bytes chain = {0x80, 0xE2, 0x00, 0x00, 0x0A};
  length = buffer.size();
  EXPECT_EQ(ICC_tsi_api(reader, 5, chain.data(), &length, buffer.data()), 0x9000u);
  EXPECT_EQ(CT_close(reader), 0);
  EXPECT_EQ(server.Frames(), (std::vector<Bytes>{
                                 {0x01, 0x00, 0x02, 0x10, 0x00},
                                 {0x01, 0x00, 0x02, 0x20, 0x00},
                                 {0x02, 0x00, 0x05, 0x00, 0x84, 0x00, 0x00, 0x08},
                                 {0x02, 0x00, 0x05, 0x80, 0xE2, 0x00, 0x00, 0x0A},
                                 {0x02, 0x00, 0x05, 0x00, 0xC0, 0x00, 0x00, 0x0A},
                             }));
}

// A command longer than a frame carries never reaches the line, not even in
// part (its low 8 bits once made it 44 bytes of another command); the line
// stays in step for the next one.
TEST(SerialPort, ACommandLongerThan255BytesSendsNoFrame) {
  sim::PtyReaderServer server;
  const ReaderHandle reader = CT_open(server.DevicePath().c_str());
  ASSERT_NE(reader, 0u);
  Bytes apdu(300);
  apdu[0] = 0x80;
  apdu[1] = 0xEE;
  apdu[4] = 39;  // ECHO of 39 bytes: 44 in all, what 300's low 8 bits say
  for (std::uint32_t length : {256u, 300u, 0x1002Cu}) {
    SCOPED_TRACE(length);
    std::array<std::uint8_t, 64> buffer{};
    std::uint8_t capacity = buffer.size();
    EXPECT_EQ(ICC_tsi_api(reader, length, apdu.data(), &capacity, buffer.data()),
              TALVEN_SW_NO_ANSWER);
    EXPECT_EQ(capacity, buffer.size());
  }
  EXPECT_TRUE(server.Frames().empty());
  const Bytes challenge = {0x00, 0x84, 0x00, 0x00, 0x08};
  std::array<std::uint8_t, 64> buffer{};
  std::uint8_t length = buffer.size();
  EXPECT_EQ(ICC_tsi_api(reader, 5, challenge.data(), &length, buffer.data()), 0x9000u);
  EXPECT_EQ(length, 8);
  EXPECT_EQ(CT_close(reader), 0);
  EXPECT_EQ(server.Frames(),
            (std::vector<Bytes>{{0x02, 0x00, 0x05, 0x00, 0x84, 0x00, 0x00, 0x08}}));
}

TEST(SerialPort, OpenMakesTheLineRaw9600Baud8N1AndStatusLeavesItAlone) {
  sim::PtyReaderServer server;
  const std::string& path = server.DevicePath();
  std::int32_t status = 0;
  EXPECT_EQ(GetReaderStatus(path.c_str(), &status), 0);
  {
    // Untouched: the line still has the server's speed and nobody holds it.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(fd, &before), 0);
    EXPECT_EQ(::cfgetospeed(&before), speed_t{B38400});
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
  }

  const ReaderHandle reader = CT_open(path.c_str());
  ASSERT_NE(reader, 0u);
  termios line{};
  ASSERT_EQ(::tcgetattr(static_cast<int>(reader), &line), 0);  // the handle is the descriptor
  EXPECT_EQ(::cfgetispeed(&line), speed_t{B9600});
  EXPECT_EQ(::cfgetospeed(&line), speed_t{B9600});
  EXPECT_EQ(line.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS | CLOCAL | CREAD),
            tcflag_t{CS8 | CLOCAL | CREAD});
  EXPECT_EQ(line.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK), 0u);
  EXPECT_EQ(line.c_oflag & OPOST, 0u);
  EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(line.c_cc[VMIN], 0);
  EXPECT_EQ(line.c_cc[VTIME], 0);
  EXPECT_GE(static_cast<int>(reader), 3) << "a standard stream's number";
  EXPECT_EQ(::fcntl(static_cast<int>(reader), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_EQ(CT_close(reader), 0);
}

TEST(SerialPort, AnotherProcessCannotOpenAnOpenPortRootIncluded) {
  sim::PtyReaderServer server;
  const std::string& path = server.DevicePath();
  const bool root = ::geteuid() == 0;
  // Let an unprivileged user reach the line, so that only the claim stops it.
  if (root) {
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  }

  const ReaderHandle reader = CT_open(path.c_str());
  ASSERT_NE(reader, 0u);
  EXPECT_FALSE(OpensInAnotherProcess(path, false));
  if (root) {
    EXPECT_FALSE(OpensInAnotherProcess(path, true));
  }
  EXPECT_EQ(CT_close(reader), 0);
  // Closed, the port is free for anyone again.
  EXPECT_TRUE(OpensInAnotherProcess(path, false));
  if (root) {
    EXPECT_TRUE(OpensInAnotherProcess(path, true));
  }
}

// Counts the reads, so that a test can tell batches from one whole frame.
class CountingReads : public ForwardingPlatform {
 public:
  Status ReadSerial(platform::DeviceHandle port, std::span<std::uint8_t> buffer,
                    std::size_t* count) override {
    ++reads;
    return ForwardingPlatform::ReadSerial(port, buffer, count);
  }
  int reads = 0;
};

TEST(SerialPort, AFrameInSmallBatchesIsReadBatchByBatch) {
  sim::PtyReaderServer server(TestLineOptions());
  const ReaderHandle reader = CT_open(server.DevicePath().c_str());
  ASSERT_NE(reader, 0u);
  CountingReads counting;
  {
    platform::ScopedPlatformOverride override(counting);
    const Bytes apdu = LineApdu(kVerbatim, 3, 30, {0x08, 1, 2, 3, 4, 5, 6, 0x90, 0x00});
    std::array<std::uint8_t, 16> buffer{};
    std::uint8_t length = buffer.size();
    EXPECT_EQ(ICC_tsi_api(reader, static_cast<std::uint32_t>(apdu.size()), apdu.data(), &length,
                          buffer.data()),
              0x9000u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + length), (Bytes{1, 2, 3, 4, 5, 6}));
  }
  EXPECT_EQ(counting.reads, 3);
  EXPECT_EQ(CT_close(reader), 0);
}

// A port is known by its device node: every path to it, a symbolic link
// included, is one key; another terminal, another key; a path to nothing,
// itself (the open that follows says why).
TEST(SerialPort, EveryPathToOnePortIsOneKey) {
  platform::Platform& system = platform::NativePlatform();
  PtyLine line;
  PtyLine another;
  const std::string key = system.SerialPortKey(line.PortName().c_str());
  const ScopedTemporaryDirectory directory;
  const std::filesystem::path link = directory.Path() / "reader";
  std::filesystem::create_symlink(line.PortName(), link);
  std::vector<std::string> paths = line.OtherNames();
  paths.push_back(link.string());
  for (const std::string& path : paths) EXPECT_EQ(system.SerialPortKey(path.c_str()), key) << path;
  EXPECT_NE(system.SerialPortKey(another.PortName().c_str()), key);
  EXPECT_EQ(system.SerialPortKey("/no/such/port"), "/no/such/port");
  // Held through the link, the port refuses its own name.
  const ReaderHandle reader = CT_open(link.c_str());
  ASSERT_NE(reader, 0u);
  EXPECT_EQ(CT_open(line.PortName().c_str()), 0u);
  EXPECT_EQ(CT_close(reader), 0);
}

TEST(SerialPort, OpenFailsForWhatIsNoSerialPort) {
  EXPECT_EQ(CT_open("/no/such/port"), 0u);
  EXPECT_EQ(CT_open("/dev/null"), 0u);  // a device, but no terminal
}

}  // namespace
}  // namespace talven::testing
