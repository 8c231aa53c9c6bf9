// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Readers on several threads: APDU round trips per second with two simulated
// serial readers (pseudo-terminals), each driven by a thread of its own,
// against one reader on one thread. Were the readers' calls serialised
// behind one another, the ratio would stay near 1; calls on different
// readers run side by side, so it approaches the number of readers.
//
// The second argument is the reader's answer delay in milliseconds. With 0
// the simulated lines cost only CPU (the pseudo-terminals' kernel work), so on
// a machine with few cores the ratio measures the cores as much as the
// library; a real reader at 9600 baud spends about 20 ms on the line for a
// short APDU, which a delay of 2 ms stands for in miniature.
//
// The ratios are printed after the table, from the medians of the repetitions:
//   threads_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/posix/pty_reader_server.h"
#include "talvenreader.h"

namespace {

using talven::sim::PtyReaderServer;

const std::array<std::uint8_t, 5> kChallenge = {0x00, 0x84, 0x00, 0x00, 0x08};
// Round trips per reader in one iteration.
constexpr int kRoundTrips = 100;

bool RoundTrips(ReaderHandle reader, int count) {
  std::array<std::uint8_t, 64> response{};
  for (int i = 0; i < count; ++i) {
    std::uint8_t length = response.size();
    if (ICC_tsi_api(reader, kChallenge.size(), kChallenge.data(), &length, response.data()) !=
        0x9000) {
      return false;
    }
  }
  return true;
}

// range(0) readers, each on a line of its own and a thread of its own, each
// answering range(1) ms after a command.
void SerialReadersOnThreads(benchmark::State& state) {
  const auto readers = static_cast<std::size_t>(state.range(0));
  PtyReaderServer::Options options;
  options.answerDelayMs = static_cast<std::uint32_t>(state.range(1));
  std::vector<std::unique_ptr<PtyReaderServer>> servers;
  std::vector<ReaderHandle> handles;
  for (std::size_t i = 0; i < readers; ++i) {
    servers.push_back(std::make_unique<PtyReaderServer>(options));
    handles.push_back(CT_open(servers.back()->DevicePath().c_str()));
    if (handles.back() == 0) {
      state.SkipWithError("CT_open failed");
      return;
    }
  }
  std::atomic<bool> failed{false};
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (const ReaderHandle handle : handles) {
      threads.emplace_back([&failed, handle] {
        if (!RoundTrips(handle, kRoundTrips)) failed = true;
      });
    }
    for (auto& thread : threads) thread.join();
  }
  if (failed) state.SkipWithError("a round trip failed");
  state.SetItemsProcessed(state.iterations() * kRoundTrips * static_cast<std::int64_t>(readers));
  for (const ReaderHandle handle : handles) CT_close(handle);
}
BENCHMARK(SerialReadersOnThreads)
    ->ArgNames({"readers", "delay_ms"})
    ->ArgsProduct({{1, 2}, {0, 2}})
    ->UseRealTime();

// Keeps the round trips per second of each run, so that the ratio can be
// printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      const auto rate = run.counters.find("items_per_second");
      if (rate != run.counters.end()) rates_[run.run_name.args].push_back(rate->second.value);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  bool Has(const std::string& args) const { return rates_.count(args) != 0; }
  double Median(const std::string& args) const {
    std::vector<double> values = rates_.at(args);
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  }

 private:
  std::map<std::string, std::vector<double>> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const char* delay : {"0", "2"}) {
    const std::string one = std::string("readers:1/delay_ms:") + delay;
    const std::string two = std::string("readers:2/delay_ms:") + delay;
    if (!reporter.Has(one) || !reporter.Has(two)) continue;
    std::printf(
        "APDU round trips/s, answer delay %s ms: 1 reader on 1 thread %.0f, 2 readers on 2 "
        "threads %.0f, ratio %.2f\n",
        delay, reporter.Median(one), reporter.Median(two),
        reporter.Median(two) / reporter.Median(one));
  }
  return 0;
}
