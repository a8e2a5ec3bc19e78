// Every export but kvoRandomDither (kvoRandomPalette hashes its noise, so it
// runs here too), run at once from several threads on pictures of their own:
// each result must equal the one a single thread gets. The header promises
// this; built with KVO_TSAN (preset "thread") the same program also lets
// ThreadSanitizer look for data races among the calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "kvoDither.h"
#include "support/scratch_folder.h"
#include "support/test_pictures.h"

namespace kvo {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kWidth = 96;
constexpr int32_t kHeight = 64;
constexpr int32_t kPixels = kWidth * kHeight;

// Inputs the calls only read, shared by every thread as a host would share
// a texture or a palette.
struct SharedInputs {
  std::vector<uint32_t> picture = test::random_argb(kWidth, kHeight, 1);
  std::vector<uint32_t> noise = test::random_argb(16, 16, 2, 0);
  std::vector<int32_t> matrix = {0, 8,  2, 10, 12, 4, 14, 6,
                                 3, 11, 1, 9,  15, 7, 13, 5};
  std::vector<uint8_t> dib24;
  std::vector<uint8_t> palette;
  std::vector<uint8_t> indices;
  // The same 256 colours as 0x00RRGGBB entries, for the palette dithers.
  std::vector<uint32_t> entries = test::random_argb(256, 1, 4, 0);

  SharedInputs() {
    const std::vector<uint32_t> colors = test::random_argb(kWidth, kHeight, 3);
    constexpr std::size_t kStride24 = (kWidth * 24 + 31) / 32 * 4;
    dib24.assign(kStride24 * kHeight, 0);
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        // Few distinct colours, so that the census and the palette runs
        // meet repeats.
        const std::size_t at =
            static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x);
        const uint32_t c = colors[at] & 0x00C0C0C0u;
        uint8_t* p = &dib24[static_cast<std::size_t>(y) * kStride24 +
                            3 * static_cast<std::size_t>(x)];
        p[0] = static_cast<uint8_t>(c);
        p[1] = static_cast<uint8_t>(c >> 8);
        p[2] = static_cast<uint8_t>(c >> 16);
      }
    }
    for (uint32_t c : test::random_argb(256, 1, 4, 0)) {
      palette.insert(palette.end(),
                     {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                      static_cast<uint8_t>(c >> 16), 0});
    }
    constexpr std::size_t kStride8 = (kWidth * 8 + 31) / 32 * 4;
    indices.assign(kStride8 * kHeight, 0);
    for (std::size_t i = 0; i < indices.size(); ++i) {
      indices[i] = static_cast<uint8_t>(i * 7 % 16);
    }
  }
};

// What one call left: its results and the bytes of its outputs.
struct Outcome {
  std::vector<int32_t> results;
  std::vector<uint8_t> bytes;
  bool operator==(const Outcome&) const = default;
};

template <typename T>
void append(Outcome& outcome, const std::vector<T>& values) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(values.data());
  outcome.bytes.insert(outcome.bytes.end(), bytes,
                       bytes + values.size() * sizeof(T));
}

using SlicedExport = int32_t (*)(uint32_t*, int32_t, int32_t, uint32_t,
                                 int32_t) noexcept;

// A sliced reducer run to the end on a copy of the picture. Where a run is
// cut into slices depends on the clock, which six threads on a busy machine
// can slow past a second a row: only how the run ended counts, and the
// picture it left.
Outcome reduce(const SharedInputs& in,
               const std::function<int32_t(uint32_t*, int32_t)>& call) {
  std::vector<uint32_t> pixels = in.picture;
  int32_t next = 0;
  do {
    next = call(pixels.data(), next);
  } while (next > 0 && next < kPixels);
  Outcome outcome{{next == kPixels ? 1 : 0}, {}};
  append(outcome, pixels);
  return outcome;
}

Outcome sliced(const SharedInputs& in, SlicedExport run, uint32_t levels) {
  return reduce(in, [&](uint32_t* pixels, int32_t start) {
    return run(pixels, kWidth, kHeight, levels, start);
  });
}

struct Job {
  const char* name;
  std::function<Outcome(const SharedInputs&, const fs::path& folder)> run;
};

std::vector<Job> every_export_but_the_random_dither() {
  return {
      {"kvoDitherVersion",
       [](const SharedInputs&, const fs::path&) {
         return Outcome{{kvoDitherVersion()}, {}};
       }},
      {"kvoImagePalette",
       [](const SharedInputs& in, const fs::path&) {
         return sliced(in, &kvoImagePalette, 0x030405);
       }},
      {"kvoDiffFlDither",
       [](const SharedInputs& in, const fs::path&) {
         return sliced(in, &kvoDiffFlDither, 0x010203);
       }},
      {"kvoDiffBuDither",
       [](const SharedInputs& in, const fs::path&) {
         return sliced(in, &kvoDiffBuDither, 0x020202);
       }},
      {"kvoDiffS2Dither",
       [](const SharedInputs& in, const fs::path&) {
         return sliced(in, &kvoDiffS2Dither, 0x030201);
       }},
      {"kvoDiffAtDither",
       [](const SharedInputs& in, const fs::path&) {
         return sliced(in, &kvoDiffAtDither, 0x010101);
       }},
      {"kvoBNoiseDither",
       [](const SharedInputs& in, const fs::path&) {
         return reduce(in, [&](uint32_t* pixels, int32_t start) {
           return kvoBNoiseDither(pixels, kWidth, kHeight, in.noise.data(), 16,
                                  16, 0x040404, start);
         });
       }},
      {"kvoMatrixDither",
       [](const SharedInputs& in, const fs::path&) {
         return reduce(in, [&](uint32_t* pixels, int32_t start) {
           return kvoMatrixDither(pixels, kWidth, kHeight, in.matrix.data(), 4,
                                  4, 0x020406, start);
         });
       }},
      {"kvoOrderedPalette",
       [](const SharedInputs& in, const fs::path&) {
         return reduce(in, [&](uint32_t* pixels, int32_t start) {
           return kvoOrderedPalette(pixels, kWidth, kHeight, in.entries.data(),
                                    256, in.matrix.data(), 4, 4,
                                    KVO_SPREAD_FROM_PALETTE, nullptr, start);
         });
       }},
      {"kvoBNoisePalette",
       [](const SharedInputs& in, const fs::path&) {
         return reduce(in, [&](uint32_t* pixels, int32_t start) {
           return kvoBNoisePalette(pixels, kWidth, kHeight, in.entries.data(),
                                   256, in.noise.data(), 16, 16, 40, nullptr,
                                   start);
         });
       }},
      {"kvoRandomPalette",
       [](const SharedInputs& in, const fs::path&) {
         return reduce(in, [&](uint32_t* pixels, int32_t start) {
           return kvoRandomPalette(pixels, kWidth, kHeight, in.entries.data(),
                                   256, 7, 40, nullptr, start);
         });
       }},
      {"kvoDrawRGB",
       [](const SharedInputs& in, const fs::path&) {
         return reduce(in, [](uint32_t* pixels, int32_t start) {
           return kvoDrawRGB(pixels, kWidth, kHeight, 0x00123456u, start);
         });
       }},
      {"kvoZoom",
       [](const SharedInputs& in, const fs::path&) {
         std::vector<uint32_t> destination(kPixels * 9);
         Outcome outcome{{kvoZoom(in.picture.data(), kWidth, kHeight,
                                  destination.data(), 3)},
                         {}};
         append(outcome, destination);
         return outcome;
       }},
      {"kvoAlphaCheck",
       [](const SharedInputs& in, const fs::path&) {
         return Outcome{{kvoAlphaCheck(in.picture.data(), kWidth, kHeight)},
                        {}};
       }},
      {"kvoSearchARGB",
       [](const SharedInputs& in, const fs::path&) {
         return Outcome{{kvoSearchARGB(in.picture.data(), kWidth, kHeight,
                                       0x80000000u, 0x80FFFFFFu)},
                        {}};
       }},
      {"VRAMCopyPalMode",
       [](const SharedInputs& in, const fs::path&) {
         std::vector<uint8_t> indices(in.indices.size(), 0xEE);
         Outcome outcome;
         int32_t row = 0;
         do {
           row = VRAMCopyPalMode(in.dib24.data(), indices.data(), kWidth,
                                 kHeight, 256, in.palette.data(), row);
         } while (row > 0 && row < kHeight);
         outcome.results.push_back(row == kHeight ? 1 : 0);
         append(outcome, indices);
         return outcome;
       }},
      {"VRAMCountColor",
       [](const SharedInputs& in, const fs::path&) {
         return Outcome{{VRAMCountColor(in.dib24.data(), kWidth, kHeight)}, {}};
       }},
      {"VRAMGetPalette",
       [](const SharedInputs& in, const fs::path&) {
         std::vector<uint32_t> colors(256, 0xDEADBEEFu);
         Outcome outcome{
             {VRAMGetPalette(in.dib24.data(), kWidth, kHeight, colors.data())},
             {}};
         append(outcome, colors);
         return outcome;
       }},
      {"VRAMSaveFileBMPW",
       [](const SharedInputs& in, const fs::path& folder) {
         const std::string path = (folder / "picture.bmp").string();
         const std::wstring wide(path.begin(), path.end());
         Outcome outcome{
             {VRAMSaveFileBMPW(wide.c_str(), in.indices.data(), kWidth, kHeight,
                               4, in.palette.data())},
             {}};
         append(outcome, test::read_file(path));
         return outcome;
       }},
  };
}

TEST(ConcurrentExports, GiveWhatOneThreadGets) {
  const SharedInputs inputs;
  const std::vector<Job> jobs = every_export_but_the_random_dither();
  test::ScratchFolder scratch;

  std::vector<Outcome> expected;
  expected.reserve(jobs.size());
  fs::create_directory(scratch.path() / "alone");
  for (const Job& job : jobs) {
    expected.push_back(job.run(inputs, scratch.path() / "alone"));
  }

  constexpr int kThreads = 6;
  constexpr int kRounds = 3;
  // Each thread keeps its findings; the main thread reports them, since
  // GoogleTest's assertions are not made for other threads.
  std::vector<std::vector<std::string>> mismatches(kThreads);
  std::latch all_ready(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    const fs::path folder = scratch.path() / ("thread-" + std::to_string(t));
    fs::create_directory(folder);
    threads.emplace_back([&, t, folder] {
      all_ready.arrive_and_wait();
      // Every thread walks the exports from another one, so that different
      // calls overlap in each round.
      for (int round = 0; round < kRounds; ++round) {
        for (std::size_t k = 0; k < jobs.size(); ++k) {
          const std::size_t j =
              (k + static_cast<std::size_t>(t) * 3) % jobs.size();
          if (jobs[j].run(inputs, folder) != expected[j]) {
            mismatches[static_cast<std::size_t>(t)].push_back(jobs[j].name);
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_TRUE(mismatches[static_cast<std::size_t>(t)].empty())
        << "thread " << t << " got other results from "
        << testing::PrintToString(mismatches[static_cast<std::size_t>(t)]);
  }
}

}  // namespace
}  // namespace kvo
