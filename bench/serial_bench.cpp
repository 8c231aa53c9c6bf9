// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The serial reader over a pseudo-terminal, against what the line allows.
//
// - APDU round trips per second through the library (CT_open, ICC_tsi_api)
//   against a minimal hand-written termios loop that does the same write and
//   the same read of the answer with blocking reads: the physical limit here.
// - The process CPU time spent while a silent reader lets an exchange run
//   into its deadline (about 1 s), against a busy-wait that polls the port
//   back to back for as long.
// - The first exchange after a failed one (a frame shorter than a status
//   word): the wall-clock price of bringing the line back in step.
//
// Both ratios are printed after the table, from the medians of the
// repetitions:
//   serial_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sim/posix/pty_reader_server.h"
#include "talvenreader.h"

namespace {

using talven::sim::PtyReaderServer;

const std::array<std::uint8_t, 5> kChallenge = {0x00, 0x84, 0x00, 0x00, 0x08};
const std::array<std::uint8_t, 8> kChallengeFrame = {0x02, 0x00, 0x05, 0x00,
                                                     0x84, 0x00, 0x00, 0x08};

void LibraryRoundTrip(benchmark::State& state) {
  PtyReaderServer server;
  const ReaderHandle reader = CT_open(server.DevicePath().c_str());
  if (reader == 0) {
    state.SkipWithError("CT_open failed");
    return;
  }
  std::array<std::uint8_t, 64> response{};
  for (auto _ : state) {
    std::uint8_t length = response.size();
    const std::uint32_t status =
        ICC_tsi_api(reader, kChallenge.size(), kChallenge.data(), &length, response.data());
    if (status != 0x9000) state.SkipWithError("no answer");
  }
  state.SetItemsProcessed(state.iterations());
  CT_close(reader);
}
BENCHMARK(LibraryRoundTrip)->UseRealTime();

// The same frame out and the same answer in, with nothing but termios and
// blocking reads.
void TermiosRoundTrip(benchmark::State& state) {
  PtyReaderServer server;
  const int fd = ::open(server.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios line{};
  if (fd < 0 || ::tcgetattr(fd, &line) != 0) {
    state.SkipWithError("no line");
    return;
  }
  ::cfmakeraw(&line);
  ::cfsetspeed(&line, B9600);
  line.c_cc[VMIN] = 1;
  line.c_cc[VTIME] = 0;
  ::tcsetattr(fd, TCSANOW, &line);
  std::array<std::uint8_t, 256> answer{};
  for (auto _ : state) {
    if (::write(fd, kChallengeFrame.data(), kChallengeFrame.size()) !=
        static_cast<ssize_t>(kChallengeFrame.size())) {
      state.SkipWithError("write failed");
      break;
    }
    std::size_t got = 0;
    while (got == 0 || got < 1u + answer[0]) {
      const ssize_t n = ::read(fd, answer.data() + got, answer.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  }
  state.SetItemsProcessed(state.iterations());
  ::close(fd);
}
BENCHMARK(TermiosRoundTrip)->UseRealTime();

PtyReaderServer::Options Silent() {
  PtyReaderServer::Options options;
  options.script = [](std::size_t, std::span<const std::uint8_t>, talven::sim::LineAnswer& answer) {
    answer.bytes.clear();
  };
  return options;
}

// One exchange with a reader that never answers: it ends at the deadline.
void SilentReaderExchange(benchmark::State& state) {
  PtyReaderServer server(Silent());
  const ReaderHandle reader = CT_open(server.DevicePath().c_str());
  if (reader == 0) {
    state.SkipWithError("CT_open failed");
    return;
  }
  std::array<std::uint8_t, 64> response{};
  for (auto _ : state) {
    std::uint8_t length = response.size();
    if (ICC_tsi_api(reader, kChallenge.size(), kChallenge.data(), &length, response.data()) !=
        0xFFFF) {
      state.SkipWithError("the silent reader answered");
    }
  }
  CT_close(reader);
}
BENCHMARK(SilentReaderExchange)->Iterations(2)->UseRealTime()->MeasureProcessCPUTime();

// Polling the same silent port back to back for as long.
void BusyWaitOneSecond(benchmark::State& state) {
  PtyReaderServer server(Silent());
  const int fd = ::open(server.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    state.SkipWithError("no line");
    return;
  }
  for (auto _ : state) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1001);
    int waiting = 0;
    while (std::chrono::steady_clock::now() < end) {
      ::ioctl(fd, FIONREAD, &waiting);
      benchmark::DoNotOptimize(waiting);
    }
  }
  ::close(fd);
}
BENCHMARK(BusyWaitOneSecond)->Iterations(2)->UseRealTime()->MeasureProcessCPUTime();

// Every other command gets a frame shorter than a status word, which fails
// at once and puts the line out of step; the command after it is timed.
void ExchangeAfterAFault(benchmark::State& state) {
  PtyReaderServer::Options options;
  options.script = [](std::size_t index, std::span<const std::uint8_t>,
                      talven::sim::LineAnswer& answer) {
    if (index % 2 == 0) answer.bytes = {0x01, 0x90};
  };
  PtyReaderServer server(std::move(options));
  const ReaderHandle reader = CT_open(server.DevicePath().c_str());
  if (reader == 0) {
    state.SkipWithError("CT_open failed");
    return;
  }
  std::array<std::uint8_t, 64> response{};
  for (auto _ : state) {
    state.PauseTiming();
    std::uint8_t length = response.size();
    const std::uint32_t fault =
        ICC_tsi_api(reader, kChallenge.size(), kChallenge.data(), &length, response.data());
    state.ResumeTiming();
    length = response.size();
    if (fault != 0xFFFF || ICC_tsi_api(reader, kChallenge.size(), kChallenge.data(), &length,
                                       response.data()) != 0x9000) {
      state.SkipWithError("not a fault and then an answer");
    }
  }
  CT_close(reader);
}
BENCHMARK(ExchangeAfterAFault)->Iterations(2)->UseRealTime();

// Keeps the runs so that the ratios can be printed after the table: the
// median over repetitions (--benchmark_repetitions, best with
// --benchmark_enable_random_interleaving on a busy machine).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      const double n = static_cast<double>(run.iterations);
      Times& times = runs_[run.run_name.function_name];
      times.real.push_back(run.real_accumulated_time / n);
      times.cpu.push_back(run.cpu_accumulated_time / n);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Seconds per iteration, of the wall clock or of the process's CPU.
  double Real(const std::string& name) const { return Median(runs_.at(name).real); }
  double Cpu(const std::string& name) const { return Median(runs_.at(name).cpu); }
  bool Has(const std::string& name) const { return runs_.count(name) != 0; }

 private:
  struct Times {
    std::vector<double> real, cpu;
  };
  static double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  }
  std::map<std::string, Times> runs_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (reporter.Has("LibraryRoundTrip") && reporter.Has("TermiosRoundTrip")) {
    const double library = 1.0 / reporter.Real("LibraryRoundTrip");
    const double termios = 1.0 / reporter.Real("TermiosRoundTrip");
    std::printf("APDU round trips/s: library %.0f, termios loop %.0f, ratio %.2f\n", library,
                termios, library / termios);
  }
  if (reporter.Has("SilentReaderExchange") && reporter.Has("BusyWaitOneSecond")) {
    const double quiet = reporter.Cpu("SilentReaderExchange");
    const double busy = reporter.Cpu("BusyWaitOneSecond");
    std::printf(
        "CPU during a silent-reader exchange: %.2f ms of %.0f ms, busy-wait %.0f ms: %.3f %%\n",
        quiet * 1e3, reporter.Real("SilentReaderExchange") * 1e3, busy * 1e3, 100.0 * quiet / busy);
  }
  if (reporter.Has("ExchangeAfterAFault")) {
    std::printf("The first exchange after a fault: %.0f ms\n",
                reporter.Real("ExchangeAfterAFault") * 1e3);
  }
  return 0;
}
