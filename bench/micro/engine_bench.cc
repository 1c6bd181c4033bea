// Engine micro-benchmarks: the block compression of each kernel this CPU
// runs (blocks per second), and whole hashes.
//   build-*/engine_bench --benchmark_filter=Compress
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/engine/argon2_engine.h"
#include "core/engine/block_kernel.h"
#include "core/engine/engine_settings.h"

namespace fastargon2 {
namespace {

// Chains compressions through a small ring of blocks that stays in L1, so
// the figure is the kernel's and not the memory's.
void compressRate(benchmark::State& state, BlockKernel kernel, bool xorInto) {
  const CompressFn compress = blockKernelFunction(kernel);
  if (compress == nullptr) {
    state.SkipWithError("kernel not supported on this CPU");
    return;
  }
  constexpr size_t kRing = 8;
  std::vector<Block> blocks(kRing);
  for (size_t b = 0; b < kRing; ++b) {
    for (size_t i = 0; i < kBlockWords; ++i)
      blocks[b].v[i] = 0x9e3779b97f4a7c15ULL * (b * 131 + i + 1);
  }
  size_t at = 0;
  for (auto _ : state) {
    const size_t next = (at + 1) % kRing;
    compress(&blocks[at], &blocks[(at + 5) % kRing], &blocks[next], xorInto, nullptr);
    at = next;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBlockBytes));
}

void wholeHash(benchmark::State& state, BlockKernel kernel, uint32_t variant, uint32_t memoryCost,
               uint32_t lanes, uint32_t threads, Word0HintUse word0Hint, uint32_t passes) {
  LaneThreadStats stats;
  EngineSettings settings;
  settings.compress = blockKernelFunction(kernel);
  settings.word0Hint = word0Hint;
  settings.stats = &stats;
  if (settings.compress == nullptr) {
    state.SkipWithError("kernel not supported on this CPU");
    return;
  }
  HashParams params;
  params.variant = variant;
  params.memoryCost = memoryCost;
  params.timeCost = passes;
  params.lanes = lanes;
  params.threads = threads;
  params.outputLen = 32;
  const uint8_t password[] = "correct horse battery staple";
  const uint8_t salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const EngineInputs inputs{
      ByteView(password, sizeof password - 1), ByteView(salt, sizeof salt), {}, {}};
  uint8_t tag[32];
  for (auto _ : state) {
    if (argon2Compute(params, inputs, tag, sizeof tag, settings) != ResultCode::Ok) {
      state.SkipWithError("hash failed");
      break;
    }
    benchmark::DoNotOptimize(tag);
  }
  if (lanes > 1) {
    // Per hash: waiting at slice ends (all lane threads added up), the
    // waits that ended asleep, and starting and joining the threads.
    const double hashes = static_cast<double>(state.iterations());
    state.counters["wait_ms"] = stats.waitNanoseconds.load() / 1e6 / hashes;
    state.counters["sleeps"] = stats.sleeps.load() / hashes;
    state.counters["start_ms"] = stats.startNanoseconds.load() / 1e6 / hashes;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["MiB/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * memoryCost * params.timeCost / 1024.0,
      benchmark::Counter::kIsRate);
}

// The kernel of the whole-hash rows past the defaults: the one the engine
// chooses here, or the one FAST_ARGON2_BENCH_KERNEL names (e.g. avx2, to
// see on an AVX-512 machine what an AVX2 one would run). Read only by this
// benchmark; the add-on has no such switch.
BlockKernel hashKernel() {
  const char* wanted = std::getenv("FAST_ARGON2_BENCH_KERNEL");
  for (int k = 0; wanted != nullptr && k < kBlockKernelCount; ++k) {
    const auto kernel = static_cast<BlockKernel>(k);
    if (std::strcmp(wanted, blockKernelName(kernel)) == 0 && blockKernelSupported(kernel)) {
      return kernel;
    }
  }
  if (wanted != nullptr) {
    std::fprintf(stderr, "FAST_ARGON2_BENCH_KERNEL=%s: no such kernel on this CPU\n", wanted);
    std::exit(2);
  }
  // Registration runs during static initialisation, possibly before the
  // load-time choice: ask the chooser directly.
  return chooseBlockKernel(platform::readCpuIdWords());
}

void registerAll() {
  for (int k = 0; k < kBlockKernelCount; ++k) {
    const auto kernel = static_cast<BlockKernel>(k);
    if (!blockKernelSupported(kernel)) continue;
    const std::string name = blockKernelName(kernel);
    benchmark::RegisterBenchmark(("Compress/" + name).c_str(), compressRate, kernel, false);
    benchmark::RegisterBenchmark(("CompressXor/" + name).c_str(), compressRate, kernel, true);
    // The defaults: Argon2id, 19456 KiB, t = 2, p = 1, 32-byte tag.
    benchmark::RegisterBenchmark(("HashDefault/" + name).c_str(), wholeHash, kernel, 2u, 19456u, 1u,
                                 1u, Word0HintUse::BySize, 2u)
        ->Unit(benchmark::kMillisecond);
  }
  const BlockKernel best = hashKernel();
  // The other variants at the default sizes: Argon2i has no data-dependent
  // step, Argon2d no data-independent one.
  for (uint32_t variant : {0u, 1u}) {
    const std::string name =
        std::string(variant == 0 ? "HashArgon2d/" : "HashArgon2i/") + blockKernelName(best);
    benchmark::RegisterBenchmark(name.c_str(), wholeHash, best, variant, 19456u, 1u, 1u,
                                 Word0HintUse::BySize, 2u)
        ->Unit(benchmark::kMillisecond);
  }
  // The early word-0 hint forced off and on, by size (Argon2d: every block
  // data-dependent), to place the size from which the engine asks for it.
  for (uint32_t variant : {0u, 2u}) {
    for (uint32_t memoryCost : {1024u, 4864u, 9728u, 14336u, 19456u, 65536u, 262144u}) {
      for (int hint : {0, 1}) {
        const std::string name = std::string(variant == 0 ? "Word0Hint/d/m" : "Word0Hint/id/m") +
                                 std::to_string(memoryCost) + (hint ? "/on/" : "/off/") +
                                 blockKernelName(best);
        benchmark::RegisterBenchmark(name.c_str(), wholeHash, best, variant, memoryCost, 1u, 1u,
                                     hint ? Word0HintUse::Always : Word0HintUse::Never, 2u)
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  for (uint32_t memoryCost : {65536u, 262144u}) {
    for (uint32_t lanes : {1u, 4u, 8u}) {
      const std::string name = "HashLanes/m" + std::to_string(memoryCost) + "/p" +
                               std::to_string(lanes) + "/" + blockKernelName(best);
      benchmark::RegisterBenchmark(name.c_str(), wholeHash, best, 2u, memoryCost, lanes, lanes,
                                   Word0HintUse::BySize, 2u)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  // Three passes over 64 MiB, one lane and four: the figures a change to the
  // engine's hot path is measured by (HACKING.md, "Benchmarks").
  for (uint32_t lanes : {1u, 4u}) {
    const std::string name =
        "HashT3/m65536/p" + std::to_string(lanes) + "/" + blockKernelName(best);
    benchmark::RegisterBenchmark(name.c_str(), wholeHash, best, 2u, 65536u, lanes, lanes,
                                 Word0HintUse::BySize, 3u)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
}

const int kRegistered = (registerAll(), 0);

}  // namespace
}  // namespace fastargon2
