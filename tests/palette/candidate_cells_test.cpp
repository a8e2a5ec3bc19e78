#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "frame/cpu_features.h"
#include "palette/candidate_cells.h"
#include "palette/nearest_palette.h"
#include "support/failing_memory.h"

namespace kvo {
namespace {

struct NamedPalette {
  std::string name;
  std::vector<uint32_t> entries;  // 0x00RRGGBB
};

uint32_t rgb(int red, int green, int blue) {
  return static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 |
         static_cast<uint32_t>(blue);
}

std::vector<uint32_t> random_entries(int count, uint32_t seed, uint32_t mask) {
  std::mt19937 random(seed);
  std::vector<uint32_t> entries(static_cast<std::size_t>(count));
  for (uint32_t& e : entries) e = static_cast<uint32_t>(random()) & mask;
  return entries;
}

// Small palettes chosen to tie: duplicates, all alike, greys on both sides
// of the grey rules' threshold, points mirrored about a cell corner, and
// entries on the cells' own boundaries.
std::vector<NamedPalette> small_palettes() {
  return {
      {"One", {rgb(90, 20, 200)}},
      {"AllEqual", {rgb(40, 40, 40), rgb(40, 40, 40), rgb(40, 40, 40)}},
      {"Duplicates",
       {rgb(200, 10, 10), rgb(10, 200, 10), rgb(200, 10, 10), rgb(10, 200, 10)}},
      {"Greys", {rgb(0, 0, 0), rgb(127, 127, 127), rgb(128, 128, 128),
                 rgb(255, 255, 255)}},
      {"MirroredAboutACorner",
       {rgb(60, 64, 68), rgb(68, 64, 60), rgb(64, 60, 68), rgb(64, 68, 60)}},
      {"OnCellBounds", {rgb(15, 16, 31), rgb(16, 15, 32), rgb(31, 32, 47)}},
      {"CoarseGrid", random_entries(4, 3, 0x808080u)},
      {"BlackAndWhite", {rgb(0, 0, 0), rgb(255, 255, 255)}},
      // Ties along r + g + b = 12, through the cube of 4 at 4, 4, 4.
      {"TiedPair", {rgb(0, 0, 0), rgb(8, 8, 8)}},
  };
}

// The colours `each` visits through fresh cells and the list search, each
// against the search of the whole palette.
template <auto search, typename EachColour>
void expect_reference_answers_through(const NamedPalette& p,
                                      const char* search_name,
                                      EachColour each) {
  const ActivePalette active = load_active_palette_words(
      p.entries.data(), static_cast<int>(p.entries.size()));
  std::optional<CandidateCells> cells =
      CandidateCells::prepare(active, heap_working_memory());
  ASSERT_TRUE(cells);
  int mismatches = 0;
  each([&](int r, int g, int b) {
    const uint8_t found = cells->nearest<search>(r, g, b);
    const uint8_t expected = nearest_palette_index(active, r, g, b);
    if (found != expected && ++mismatches <= 3) {
      ADD_FAILURE() << p.name << " " << search_name << " at " << r << "," << g
                    << "," << b << ": " << int{found} << " for "
                    << int{expected};
    }
  });
  EXPECT_EQ(mismatches, 0) << p.name << " " << search_name;
}

// Through the scalar list search, and its fast twin where this processor
// runs one.
template <typename EachColour>
void expect_reference_answers(const NamedPalette& p, EachColour each) {
  expect_reference_answers_through<nearest_in_list>(p, "scalar", each);
#if KVO_HAVE_AVX2_KERNELS
  if (cpu_has(kCpuAvx2)) {
    expect_reference_answers_through<nearest_in_list_avx2>(p, "avx2", each);
  }
#endif
}

// The channel values the sweeps visit. Optimised builds visit every value;
// the unoptimised ones (the debug and sanitizer builds, whose searches run
// some thirty times slower) every third value and both bounds of every cell
// of 16, so that they still meet each cell's edges and its inside.
std::vector<int> swept_values() {
  std::vector<int> values;
  for (int v = 0; v < 256; ++v) {
#if defined(NDEBUG)
    values.push_back(v);
#else
    if (v % 3 == 0 || v % 16 == 0 || v % 16 == 15) values.push_back(v);
#endif
  }
  return values;
}

#if defined(NDEBUG)
constexpr int kRandomColours = 200000;
#else
constexpr int kRandomColours = 20000;
#endif

TEST(CandidateCells, SmallPalettesAnswerAsTheWholeSearchEverywhere) {
  const std::vector<int> values = swept_values();
  for (const NamedPalette& p : small_palettes()) {
    expect_reference_answers(p, [&](auto visit) {
      for (const int r : values) {
        for (const int g : values) {
          for (const int b : values) visit(r, g, b);
        }
      }
    });
  }
}

TEST(CandidateCells, LargePalettesAnswerAsTheWholeSearch) {
  std::vector<NamedPalette> palettes = {
      {"Random256", random_entries(256, 5, 0xFFFFFFu)},
      {"CoarseGrid256", random_entries(256, 6, 0xC0C0C0u)},
      {"Random17", random_entries(17, 7, 0xFFFFFFu)},
  };
  std::vector<uint32_t> greys;
  for (int v = 0; v < 256; ++v) greys.push_back(rgb(v, v, v));
  palettes.push_back({"EveryGrey", greys});
  std::vector<uint32_t> doubled = random_entries(128, 8, 0xF0F0F0u);
  for (int k = 0; k < 128; ++k) doubled.push_back(doubled[static_cast<size_t>(k)]);
  palettes.push_back({"EachEntryTwice", doubled});
  palettes.push_back({"AllEqual256", std::vector<uint32_t>(256, rgb(9, 99, 199))});
  // Many cubes there have no sole entry, while the colours far outside do.
  std::vector<uint32_t> packed = random_entries(256, 9, 0x0F0F0Fu);
  for (uint32_t& e : packed) e += rgb(96, 96, 96);
  palettes.push_back({"256InACubeOf16", packed});
  for (const NamedPalette& p : palettes) {
    expect_reference_answers(p, [](auto visit) {
      std::mt19937 random(21);
      for (int k = 0; k < kRandomColours; ++k) {
        const auto c = static_cast<uint32_t>(random());
        visit(static_cast<int>(c >> 16 & 0xFF), static_cast<int>(c >> 8 & 0xFF),
              static_cast<int>(c & 0xFF));
      }
      // Greys and the colours around the greys' threshold meet the grey rules.
      for (int v = 0; v < 256; ++v) {
        visit(v, v, v);
        visit(v, v, 128);
        visit(128, v, v);
      }
    });
  }
}

// A list holds every entry that can be nearest in its cell, in index order,
// and leaves out an entry that cannot: here the far corner's entry.
TEST(CandidateCells, ListsHoldOnlyEntriesThatCanBeNearest) {
  const std::vector<uint32_t> entries = {rgb(8, 8, 8), rgb(250, 250, 250),
                                         rgb(8, 8, 8), rgb(20, 8, 8)};
  const ActivePalette active = load_active_palette_words(entries.data(), 4);
  std::optional<CandidateCells> cells =
      CandidateCells::prepare(active, heap_working_memory());
  ASSERT_TRUE(cells);
  int count = 0;
  const uint32_t* list = cells->candidates_of(3, 3, 3, count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(list[0], CandidateCells::listed_entry(0, 8, 8, 8));
  EXPECT_EQ(list[1], CandidateCells::listed_entry(2, 8, 8, 8));
  EXPECT_EQ(list[2], CandidateCells::listed_entry(3, 20, 8, 8));
  // The cell of the light entry lists it alone.
  list = cells->candidates_of(255, 255, 255, count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(list[0] >> 24, 1u);
}

// A cube's word names its sole entry only when no other entry lies as near
// at any of its colours: a cube holding a tie, or a duplicate entry's
// colour, has none, and most cubes of a photograph-like palette have one.
TEST(CandidateCells, ACubeHasASoleEntryOnlyWithoutATie) {
  const auto word_at = [](CandidateCells& cells, int r, int g, int b) {
    return cells.cube_word(CandidateCells::cube_of(r, g, b));
  };
  struct Probe {
    int red, green, blue;
    uint32_t word;  // the sole entry's index + 1, or 0 for none
  };
  const struct {
    std::vector<uint32_t> entries;
    std::vector<Probe> probes;
  } cases[] = {
      // Black and 8, 8, 8 tie along r + g + b = 12.
      {{rgb(0, 0, 0), rgb(8, 8, 8)},
       {{4, 4, 4, 0}, {240, 240, 240, 2}, {0, 0, 3, 1}}},
      {{rgb(9, 9, 9), rgb(0, 0, 200), rgb(9, 9, 9)},
       {{9, 9, 9, 0}, {0, 0, 240, 2}}},
  };
  for (const auto& c : cases) {
    const ActivePalette active = load_active_palette_words(
        c.entries.data(), static_cast<int>(c.entries.size()));
    std::optional<CandidateCells> cells =
        CandidateCells::prepare(active, heap_working_memory());
    ASSERT_TRUE(cells);
    for (const Probe& p : c.probes) {
      const uint32_t word = word_at(*cells, p.red, p.green, p.blue);
      if (p.word == 0) {
        EXPECT_GE(word, CandidateCells::kNoSoleEntry) << p.red;
      } else {
        EXPECT_EQ(word, p.word) << p.red;
      }
    }
  }

  const ActivePalette random = load_active_palette_words(
      random_entries(256, 10, 0xFFFFFFu).data(), 256);
  std::optional<CandidateCells> cells =
      CandidateCells::prepare(random, heap_working_memory());
  ASSERT_TRUE(cells);
  int sole = 0;
  for (int r = 0; r < 256; r += 8) {
    for (int g = 0; g < 256; g += 8) {
      for (int b = 0; b < 256; b += 8) {
        sole += word_at(*cells, r, g, b) < CandidateCells::kNoSoleEntry ? 1 : 0;
      }
    }
  }
  EXPECT_GT(sole, 32 * 32 * 32 / 2);
}

#if KVO_HAVE_AVX2_KERNELS
// The vector twin finds the same sole entry, or none, for every cube, over
// the palettes chosen to tie and two that fill cells with long lists.
TEST(CandidateCells, TheVectorSoleEntryOfACubeIsTheScalars) {
  if (!cpu_has(kCpuAvx2)) GTEST_SKIP() << "no AVX2";
  std::vector<NamedPalette> palettes = small_palettes();
  palettes.push_back({"Random256", random_entries(256, 11, 0xFFFFFFu)});
  std::vector<uint32_t> doubled = random_entries(128, 12, 0x3F3F3Fu);
  for (int k = 0; k < 128; ++k) doubled.push_back(doubled[static_cast<size_t>(k)]);
  palettes.push_back({"EachEntryTwiceInACorner", doubled});
#if defined(NDEBUG)
  constexpr uint32_t kStep = 1;
#else
  constexpr uint32_t kStep = 13;
#endif
  for (const NamedPalette& p : palettes) {
    const ActivePalette active = load_active_palette_words(
        p.entries.data(), static_cast<int>(p.entries.size()));
    std::optional<CandidateCells> cells =
        CandidateCells::prepare(active, heap_working_memory());
    ASSERT_TRUE(cells);
    int mismatches = 0;
    constexpr uint32_t kCubes = CandidateCells::kCubesPerChannel *
                                CandidateCells::kCubesPerChannel *
                                CandidateCells::kCubesPerChannel;
    for (uint32_t cube = 0; cube < kCubes; cube += kStep) {
      const std::array<int, 3> low = CandidateCells::cube_low(cube);
      int count = 0;
      const uint32_t* list = cells->candidates_of(low[0], low[1], low[2], count);
      const int scalar = sole_entry_of_cube(list, count, low);
      const int vector = sole_entry_of_cube_avx2(list, count, low);
      if (scalar != vector && ++mismatches <= 3) {
        ADD_FAILURE() << p.name << " at " << low[0] << "," << low[1] << ","
                      << low[2] << ": " << vector << " for " << scalar;
      }
    }
    EXPECT_EQ(mismatches, 0) << p.name;
  }
}
#endif

#if KVO_HAVE_AVX2_KERNELS
// The vector lister keeps the scalar's entries, in the same order, for
// boxes of every size the cells list, over palettes that tie and one whose
// entries crowd a corner.
TEST(CandidateCells, TheVectorListOfABoxIsTheScalars) {
  if (!cpu_has(kCpuAvx2)) GTEST_SKIP() << "no AVX2";
  std::vector<NamedPalette> palettes = small_palettes();
  palettes.push_back({"Random256", random_entries(256, 13, 0xFFFFFFu)});
  palettes.push_back({"Corner256", random_entries(256, 14, 0x1F1F1Fu)});
  std::mt19937 random(15);
  for (const NamedPalette& p : palettes) {
    const auto count = static_cast<int>(p.entries.size());
    std::vector<uint32_t> from(p.entries.size() + CandidateCells::kListOverrun);
    for (int k = 0; k < count; ++k) {
      const uint32_t e = p.entries[static_cast<size_t>(k)];
      from[static_cast<size_t>(k)] = CandidateCells::listed_entry(
          k, static_cast<int>(e >> 16 & 0xFF), static_cast<int>(e >> 8 & 0xFF),
          static_cast<int>(e & 0xFF));
    }
    for (const int side : {4, 8, 32}) {
      for (int box = 0; box < 200; ++box) {
        const auto corner = static_cast<uint32_t>(random());
        const std::array<int, 3> low = {
            static_cast<int>(corner >> 16 & 0xFF) / side * side,
            static_cast<int>(corner >> 8 & 0xFF) / side * side,
            static_cast<int>(corner & 0xFF) / side * side};
        std::vector<uint32_t> scalar(256),
            vector(256 + CandidateCells::kListOverrun);
        const int kept = box_candidates(from.data(), count, low, side, scalar.data());
        ASSERT_EQ(box_candidates_avx2(from.data(), count, low, side, vector.data()),
                  kept)
            << p.name << " side " << side;
        scalar.resize(static_cast<size_t>(kept));
        vector.resize(static_cast<size_t>(kept));
        EXPECT_EQ(vector, scalar) << p.name << " side " << side;
      }
    }
  }
}
#endif

TEST(CandidateCells, AllocationFailuresAreReported) {
  const std::vector<uint32_t> entries = {rgb(1, 2, 3), rgb(4, 5, 6)};
  const ActivePalette active = load_active_palette_words(entries.data(), 2);
  for (int fail_at = 1; fail_at <= 4; ++fail_at) {
    test::FailingMemory memory(fail_at);
    EXPECT_FALSE(CandidateCells::prepare(active, memory.memory())) << fail_at;
  }
}

}  // namespace
}  // namespace kvo
