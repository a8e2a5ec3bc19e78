#include "thresholds/blue_noise.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <random>

// Void and cluster (Ulichney, 1993). The energy of a cell is the sum, over
// the dots of a binary pattern, of a Gaussian of their distance on the
// torus (the texture is tiled, so distances wrap). The tightest cluster is
// the dot of highest energy, the largest void the empty cell of lowest. The
// energies are integers, the Gaussian scaled by 2^24 and rounded, so that
// sums are exact, ties are broken the same way everywhere (lowest index
// first) and a libm whose exp differs in the last bit does not change the
// texture.

namespace kvodither {
namespace {

constexpr double kSigma = 1.5;
constexpr double kEnergyScale = 16777216.0;
// The Gaussian is cut off 7 cells out (4.7 sigma, where it has fallen to
// 1.8e-5 of its peak), so a dot touches 15 x 15 energies, not the whole
// texture.
constexpr int32_t kReach = 7;
constexpr int32_t kWindow = 2 * kReach + 1;

class EnergyField {
 public:
  explicit EnergyField(int32_t side)
      : side_(side),
        kernel_(size_t(kWindow) * size_t(kWindow)),
        dots_(size_t(side) * size_t(side), 0),
        energy_(dots_.size(), 0) {
    for (int32_t dy = -kReach; dy <= kReach; ++dy) {
      for (int32_t dx = -kReach; dx <= kReach; ++dx) {
        const double distance2 = double(dx) * dx + double(dy) * dy;
        kernel_[size_t(dy + kReach) * size_t(kWindow) + size_t(dx + kReach)] =
            static_cast<int64_t>(std::llround(
                std::exp(-distance2 / (2 * kSigma * kSigma)) * kEnergyScale));
      }
    }
  }

  void set(int32_t cell, bool dot) {
    assert(dots_[size_t(cell)] != dot);
    dots_[size_t(cell)] = static_cast<char>(dot);
    const int64_t sign = dot ? 1 : -1;
    const int32_t cx = cell % side_, cy = cell / side_;
    for (int32_t dy = -kReach; dy <= kReach; ++dy) {
      const int32_t y = (cy + dy + side_) % side_;
      const int64_t* kernel_row = kernel_.data() +
                                  size_t(dy + kReach) * size_t(kWindow) +
                                  size_t(kReach);
      int64_t* row = energy_.data() + size_t(y) * size_t(side_);
      for (int32_t dx = -kReach; dx <= kReach; ++dx) {
        row[(cx + dx + side_) % side_] += sign * kernel_row[dx];
      }
    }
  }

  bool dot(int32_t cell) const { return dots_[size_t(cell)] != 0; }

  int32_t tightest_cluster() const { return extreme(true); }
  int32_t largest_void() const { return extreme(false); }

 private:
  // The dot of highest energy, or the empty cell of lowest. This scan is
  // most of the work, so it runs over plain pointers.
  int32_t extreme(bool among_dots) const {
    const int64_t* energy = energy_.data();
    const char* dots = dots_.data();
    const auto cells = static_cast<int32_t>(energy_.size());
    int32_t best = -1;
    int64_t best_energy = 0;
    for (int32_t cell = 0; cell < cells; ++cell) {
      if ((dots[cell] != 0) != among_dots) continue;
      const int64_t e = energy[cell];
      if (best < 0 || (among_dots ? e > best_energy : e < best_energy)) {
        best = cell;
        best_energy = e;
      }
    }
    return best;
  }

  int32_t side_;
  std::vector<int64_t> kernel_;
  std::vector<char> dots_;
  std::vector<int64_t> energy_;
};

// A pattern of a tenth of the cells, first placed at random and then
// relaxed: the tightest cluster moves to the largest void until the move
// would put it back where it was.
EnergyField initial_pattern(int32_t side, int32_t* dot_count) {
  const int32_t cells = side * side;
  EnergyField field(side);
  // mt19937's sequence is fixed by the standard; its distributions are not,
  // so the cells come from its raw output.
  std::mt19937 generator(20240607u);
  const int32_t wanted = std::max(1, cells / 10);
  int32_t placed = 0;
  while (placed < wanted) {
    const auto cell = static_cast<int32_t>(generator() % uint32_t(cells));
    if (field.dot(cell)) continue;
    field.set(cell, true);
    ++placed;
  }
  for (int32_t moves = 0; moves < cells; ++moves) {
    const int32_t cluster = field.tightest_cluster();
    field.set(cluster, false);
    const int32_t void_cell = field.largest_void();
    field.set(void_cell, true);
    if (void_cell == cluster) break;
  }
  *dot_count = wanted;
  return field;
}

}  // namespace

std::vector<int32_t> void_and_cluster_ranks(int32_t side) {
  assert(side >= kWindow + 1 && side <= 256);
  const int32_t cells = side * side;
  std::vector<int32_t> ranks(size_t(cells), -1);
  int32_t dots = 0;
  const EnergyField prototype = initial_pattern(side, &dots);

  // Ranks below the prototype's count: take its dots away, tightest
  // cluster first, so the last dot left gets rank 0.
  EnergyField shrinking = prototype;
  for (int32_t rank = dots - 1; rank >= 0; --rank) {
    const int32_t cluster = shrinking.tightest_cluster();
    shrinking.set(cluster, false);
    ranks[size_t(cluster)] = rank;
  }
  // Ranks from the count up: fill the largest void each time. Past half
  // the cells this is the same as taking away the tightest cluster of empty
  // cells, since the energies of dots and of empty cells add up to the
  // same total everywhere.
  EnergyField growing = prototype;
  for (int32_t rank = dots; rank < cells; ++rank) {
    const int32_t void_cell = growing.largest_void();
    growing.set(void_cell, true);
    ranks[size_t(void_cell)] = rank;
  }
  return ranks;
}

ArgbImage builtin_blue_noise() {
  const int32_t side = kBuiltinNoiseSide;
  const std::vector<int32_t> ranks = void_and_cluster_ranks(side);
  ArgbImage texture = blank_image(side, side);
  for (size_t i = 0; i < ranks.size(); ++i) {
    const auto value = static_cast<uint32_t>(ranks[i] * 256 / (side * side));
    texture.pixels[i] = argb(0xFF, value, value, value);
  }
  return texture;
}

}  // namespace kvodither
