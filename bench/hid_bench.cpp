// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// A USB HID reader on an emulated hidraw node (umockdev), against what the
// node allows.
//
// - APDU round trips per second through the library (CT_open, ICC_tsi_api)
//   against a minimal hand-written loop on the same kind of node: write the
//   output reports, poll() and read() the input reports, nothing else.
// - What the library's resync costs, once, after the device stepped out of
//   line: the call after an input report nobody asked for (the device must
//   fall quiet, then the exchange listens to its 5-second window), and the
//   call after an exchange that failed (the 500 ms grace, then the window).
//
// The program restarts itself under libumockdev-preload.so.0 (Debian:
// umockdev), as the umockdev tests do, and says so where it cannot. The
// round-trip ratio is printed after the table, from the medians:
//   hid_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "reader/reader_models.h"
#include "sim/hid_report_descriptor.h"
#include "talvenreader.h"
#include "tests/umockdev/reader_testbed.h"
#include "tests/umockdev/umockdev_preload.h"

namespace {

using talven::testing::EmulatedReaderDevice;
using talven::testing::ReaderTestbed;

constexpr std::uint16_t kQbx = talven::models::ProductIdOf("QBX");
const std::array<std::uint8_t, 5> kChallenge = {0x00, 0x84, 0x00, 0x00, 0x08};
// The frame that carries GET CHALLENGE on the card's channel: 8 bytes, two
// output reports of 7 payload bytes.
const std::array<std::uint8_t, 8> kChallengeFrame = {0x02, 0x00, 0x05, 0x00,
                                                     0x84, 0x00, 0x00, 0x08};

bool Challenge(ReaderHandle reader) {
  std::array<std::uint8_t, 64> response{};
  std::uint8_t length = response.size();
  return ICC_tsi_api(reader, kChallenge.size(), kChallenge.data(), &length, response.data()) ==
         0x9000;
}

void LibraryRoundTrip(benchmark::State& state) {
  ReaderTestbed testbed;
  testbed.AddReader(kQbx, 0);
  const ReaderHandle reader = CT_open("QBX");
  if (reader == 0) {
    state.SkipWithError("CT_open failed");
    return;
  }
  for (auto _ : state) {
    if (!Challenge(reader)) state.SkipWithError("no answer");
  }
  state.SetItemsProcessed(state.iterations());
  CT_close(reader);
}
BENCHMARK(LibraryRoundTrip)->UseRealTime();

// The same reports out and the same reports in, with nothing but write(),
// poll() and read() on the node.
void RawReportLoop(benchmark::State& state) {
  ReaderTestbed testbed;
  testbed.AddReader(kQbx, 0);
  const int fd = ::open("/dev/hidraw0", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    state.SkipWithError("the node does not open");
    return;
  }
  constexpr std::size_t kOut = talven::sim::kReaderOutputReportLength;    // with the ID byte
  constexpr std::size_t kIn = talven::sim::kReaderInputReportLength - 1;  // hidraw: no ID byte
  std::array<std::array<std::uint8_t, kOut>, 2> reports{};
  std::copy_n(kChallengeFrame.begin(), kOut - 1, reports[0].begin() + 1);
  std::copy(kChallengeFrame.begin() + (kOut - 1), kChallengeFrame.end(), reports[1].begin() + 1);
  std::array<std::uint8_t, 256> answer{};
  for (auto _ : state) {
    for (const auto& report : reports) {
      if (::write(fd, report.data(), report.size()) != static_cast<ssize_t>(report.size())) {
        state.SkipWithError("write failed");
        break;
      }
    }
    std::size_t got = 0;
    while (got == 0 || got < 1u + answer[0]) {
      pollfd waiting{fd, POLLIN, 0};
      if (::poll(&waiting, 1, 5000) != 1) break;
      const ssize_t n = ::read(fd, answer.data() + got, kIn);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got < 1u + answer[0]) state.SkipWithError("no answer");
  }
  state.SetItemsProcessed(state.iterations());
  ::close(fd);
}
BENCHMARK(RawReportLoop)->UseRealTime();

// The call after the device sent a report nobody asked for.
void CallAfterUnaskedReport(benchmark::State& state) {
  ReaderTestbed testbed;
  EmulatedReaderDevice& device = testbed.AddReader(kQbx, 0);
  const ReaderHandle reader = CT_open("QBX");
  if (reader == 0 || !Challenge(reader)) {
    state.SkipWithError("no reader");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    device.SendUnasked({0x02, 0x90, 0x00});
    state.ResumeTiming();
    if (!Challenge(reader)) state.SkipWithError("no answer");
  }
  CT_close(reader);
}
BENCHMARK(CallAfterUnaskedReport)->Iterations(1)->Repetitions(1)->UseRealTime();

// The call after an exchange whose answer came 200 ms after its 5-second
// deadline.
void CallAfterFailedExchange(benchmark::State& state) {
  ReaderTestbed testbed;
  EmulatedReaderDevice& device = testbed.AddReader(kQbx, 0);
  const ReaderHandle reader = CT_open("QBX");
  if (reader == 0 || !Challenge(reader)) {
    state.SkipWithError("no reader");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    device.AnswerLate(std::chrono::milliseconds(5200));
    if (Challenge(reader)) state.SkipWithError("the late answer was taken");
    state.ResumeTiming();
    if (!Challenge(reader)) state.SkipWithError("no answer");
  }
  CT_close(reader);
}
BENCHMARK(CallAfterFailedExchange)->Iterations(1)->Repetitions(1)->UseRealTime();

// Keeps the wall-clock seconds per iteration of every run, or the medians
// where only the aggregates are reported, so that the ratio can be printed
// after the table from the medians of the repetitions.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const double seconds =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Iteration && run.iterations != 0) {
        runs_[name].push_back(seconds);
      } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians_[name] = seconds;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The median of the seconds per iteration.
  double Real(const std::string& name) const {
    if (const auto median = medians_.find(name); median != medians_.end()) return median->second;
    std::vector<double> values = runs_.at(name);
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  }
  bool Has(const std::string& name) const {
    return runs_.count(name) != 0 || medians_.count(name) != 0;
  }

 private:
  std::map<std::string, std::vector<double>> runs_;
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  if (const auto reason = talven::testing::RunUnderUmockdevPreload(argv)) {
    std::printf("SKIPPED: %s\n", reason->c_str());
    return 77;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (reporter.Has("LibraryRoundTrip") && reporter.Has("RawReportLoop")) {
    const double library = 1.0 / reporter.Real("LibraryRoundTrip");
    const double raw = 1.0 / reporter.Real("RawReportLoop");
    std::printf("HID APDU round trips/s: library %.0f, raw report loop %.0f, ratio %.2f\n", library,
                raw, library / raw);
  }
  for (const char* name : {"CallAfterUnaskedReport", "CallAfterFailedExchange"}) {
    if (reporter.Has(name)) std::printf("%s: %.2f s\n", name, reporter.Real(name));
  }
  return 0;
}
