// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// needs: openssl
// DesEncrypt against OpenSSL's legacy DES, one block per call. DesEncrypt works out the key
// schedule in every call, so it is compared with OpenSSL doing the same (set the key, encrypt)
// and with OpenSSL encrypting under a schedule it already holds. After the runs the program
// prints the two throughput ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "talvenreader.h"

// OpenSSL 3 marks its DES functions deprecated; they are exactly what we measure against.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/des.h>

namespace {

constexpr std::array<std::uint8_t, 8> kKey = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
constexpr std::array<std::uint8_t, 8> kBlock = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

void BM_DesEncrypt(benchmark::State& state) {
  std::array<std::uint8_t, 8> key = kKey;
  std::array<std::uint8_t, 8> in = kBlock;
  std::array<std::uint8_t, 8> out{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(key);
    benchmark::DoNotOptimize(in);
    DesEncrypt(out.data(), in.data(), key.data());
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DesEncrypt);

void BM_OpenSslSetKeyAndEncrypt(benchmark::State& state) {
  DES_cblock key;
  DES_cblock in;
  DES_cblock out{};
  std::copy(kKey.begin(), kKey.end(), key);
  std::copy(kBlock.begin(), kBlock.end(), in);
  DES_key_schedule schedule;
  for (auto _ : state) {
    benchmark::DoNotOptimize(key);
    benchmark::DoNotOptimize(in);
    DES_set_key_unchecked(&key, &schedule);
    DES_ecb_encrypt(&in, &out, &schedule, DES_ENCRYPT);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenSslSetKeyAndEncrypt);

void BM_OpenSslEncryptHeldSchedule(benchmark::State& state) {
  DES_cblock key;
  DES_cblock in;
  DES_cblock out{};
  std::copy(kKey.begin(), kKey.end(), key);
  std::copy(kBlock.begin(), kBlock.end(), in);
  DES_key_schedule schedule;
  DES_set_key_unchecked(&key, &schedule);
  for (auto _ : state) {
    benchmark::DoNotOptimize(in);
    DES_ecb_encrypt(&in, &out, &schedule, DES_ENCRYPT);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenSslEncryptHeldSchedule);

#pragma GCC diagnostic pop

// Keeps the CPU time per block of each benchmark: the median when the runs are repeated.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.run_name.function_name;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration && !medians_.count(name)) {
        time_[name] = run.GetAdjustedCPUTime();
      } else if (median) {
        medians_[name] = true;
        time_[name] = run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    const double ours = Time("BM_DesEncrypt");
    const double set_key_and_encrypt = Time("BM_OpenSslSetKeyAndEncrypt");
    const double held_schedule = Time("BM_OpenSslEncryptHeldSchedule");
    if (ours <= 0) return;
    if (set_key_and_encrypt > 0) {
      std::printf(
          "DesEncrypt throughput / OpenSSL DES_set_key_unchecked+DES_ecb_encrypt: %.2f "
          "(goal >= 1.5)\n",
          set_key_and_encrypt / ours);
    }
    if (held_schedule > 0) {
      std::printf(
          "DesEncrypt time / OpenSSL DES_ecb_encrypt with a held schedule: %.2f (goal <= 1.2)\n",
          ours / held_schedule);
    }
  }

 private:
  double Time(const std::string& name) const {
    const auto found = time_.find(name);
    return found == time_.end() ? 0 : found->second;
  }

  std::map<std::string, double> time_;
  std::map<std::string, bool> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
