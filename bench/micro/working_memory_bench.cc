// What a hash costs besides its passes, with and without the working-memory
// cache: each iteration times a t = 1 and a t = 2 hash of the same size, and
// the counters give the medians
//   t1_ms     one hash with a single pass
//   pass_ms   one more pass (t2 - t1)
//   fixed_ms  t1 - pass: working memory, first blocks, tag, threads
//   build-*/working_memory_bench --benchmark_filter=Fixed
// and where the wipe of the last piece lands when hashes come back to back,
// on the process's working memory as the add-on hashes:
//   caller_share   pieces wiped on the hashing thread / pieces wiped
//   ms, gapped_ms  a hash back to back, and one 20 ms after the one before
//   build-*/working_memory_bench --benchmark_filter=BackToBack
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/engine/argon2_engine.h"
#include "core/memory/memory_wiper.h"
#include "core/memory/working_memory.h"

namespace fastargon2 {
namespace {

double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples.empty() ? 0 : samples[samples.size() / 2];
}

void fixedCost(benchmark::State& state, uint32_t memoryCost, uint32_t lanes, bool cache) {
  WorkingMemorySettings memorySettings;
  memorySettings.keepPieces = cache;
  WorkingMemory memory(memorySettings);
  EngineSettings settings;
  settings.memory = &memory;
  HashParams params;
  params.memoryCost = memoryCost;
  params.lanes = lanes;
  params.threads = lanes;
  params.outputLen = 32;
  const uint8_t salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const EngineInputs inputs{{}, ByteView(salt, sizeof salt), {}, {}};
  uint8_t tag[32];
  auto timed = [&](uint32_t passes) {
    params.timeCost = passes;
    const auto start = std::chrono::steady_clock::now();
    const ResultCode rc = argon2Compute(params, inputs, tag, sizeof tag, settings);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(tag);
    return rc == ResultCode::Ok ? took.count() : -1.0;
  };
  timed(1);
  std::vector<double> one, two;
  for (auto _ : state) {
    const double t1 = timed(1), t2 = timed(2);
    if (t1 < 0 || t2 < 0) {
      state.SkipWithError("hash failed");
      break;
    }
    one.push_back(t1);
    two.push_back(t2);
    state.SetIterationTime((t1 + t2) / 1000);
  }
  finishWorkingMemoryWipes();  // every piece back before `memory` goes
  const double t1 = median(one), pass = median(two) - t1;
  state.counters["t1_ms"] = t1;
  state.counters["pass_ms"] = pass;
  state.counters["fixed_ms"] = t1 - pass;
}

struct WipeCount {
  std::thread::id caller = std::this_thread::get_id();
  int onCaller = 0;
  int total = 0;
};

void backToBack(benchmark::State& state, uint32_t memoryCost) {
  WipeCount count;
  EngineSettings settings;
  settings.context = &count;
  settings.wiped = [](void* context, const uint8_t*, size_t) {
    auto& c = *static_cast<WipeCount*>(context);
    c.onCaller += std::this_thread::get_id() == c.caller;
    ++c.total;
  };
  HashParams params;
  params.memoryCost = memoryCost;
  params.timeCost = 2;
  params.outputLen = 32;
  const uint8_t salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const EngineInputs inputs{{}, ByteView(salt, sizeof salt), {}, {}};
  uint8_t tag[32];
  auto timed = [&] {
    const auto start = std::chrono::steady_clock::now();
    argon2Compute(params, inputs, tag, sizeof tag, settings);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return took.count();
  };
  for (int i = 0; i < 3; ++i) timed();
  finishWorkingMemoryWipes();
  count = WipeCount();
  std::vector<double> close, gapped;
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) close.push_back(timed());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gapped.push_back(timed());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    state.SetIterationTime(0.04);
  }
  const WipeCount seen = count;
  finishWorkingMemoryWipes();  // may wipe on this thread: not counted
  state.counters["caller_share"] = seen.total > 0 ? double(seen.onCaller) / seen.total : 0;
  state.counters["ms"] = median(close);
  state.counters["gapped_ms"] = median(gapped);
}

void registerAll() {
  benchmark::RegisterBenchmark("BackToBack/m19456", backToBack, 19456)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(30);
  struct Row {
    uint32_t memoryCost, lanes;
  };
  for (const Row row : {Row{19456, 1}, Row{65536, 1}, Row{65536, 4}, Row{262144, 8}}) {
    for (const bool cache : {false, true}) {
      const std::string name = "Fixed/m" + std::to_string(row.memoryCost) + "/p" +
                               std::to_string(row.lanes) + (cache ? "/cache" : "/fresh");
      benchmark::RegisterBenchmark(name.c_str(), fixedCost, row.memoryCost, row.lanes, cache)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->MinTime(1.0);
    }
  }
}

const int kRegistered = (registerAll(), 0);

}  // namespace
}  // namespace fastargon2
