#pragma once

#include <cstddef>
#include <iterator>
#include <span>

namespace kvo {

// One neighbour of an error-diffusion kernel: where it lies from the pixel
// being diffused and how many parts of the divisor it receives. Every
// neighbour lies after that pixel in the walk (dy > 0, or dy = 0 and dx > 0),
// so the error only ever reaches pixels that are still to be quantised.
struct DiffusionNeighbour {
  int dx;      // -2 to +2
  int dy;      // 0 to 2
  int weight;  // 1 to 8
};

// A kernel: its divisor and its neighbours in the order their shares are
// handed out. The four kernels of the level exports divide by a power of two,
// so 1 / divisor is exact in double; Jarvis-Judice-Ninke (48) and Stucki (42)
// do not, and their shares are formed in integers (diffusion_share.h).
struct DiffusionKernel {
  int divisor;
  std::span<const DiffusionNeighbour> neighbours;
};

// The most neighbours of the four kernels of the level exports, whose plans
// hold them in place; the kernels of three rows have up to twelve.
inline constexpr std::size_t kMaxDiffusionNeighbours = 7;
inline constexpr std::size_t kMostKernelNeighbours = 12;

inline constexpr DiffusionNeighbour kFloydSteinbergNeighbours[] = {
    {+1, 0, 7}, {0, +1, 5}, {-1, +1, 3}, {+1, +1, 1}};

inline constexpr DiffusionNeighbour kBurkesNeighbours[] = {
    {+1, 0, 8},  {+2, 0, 4},  {0, +1, 8}, {-1, +1, 4},
    {-2, +1, 2}, {+1, +1, 4}, {+2, +1, 2}};

inline constexpr DiffusionNeighbour kSierraTwoRowNeighbours[] = {
    {+1, 0, 4},  {+2, 0, 3},  {0, +1, 3}, {-1, +1, 2},
    {-2, +1, 1}, {+1, +1, 2}, {+2, +1, 1}};

// Atkinson's weights add up to 6 of its 8: a quarter of every error is
// dropped on purpose, which keeps highlights and shadows clean.
inline constexpr DiffusionNeighbour kAtkinsonNeighbours[] = {
    {+1, 0, 1}, {+2, 0, 1}, {0, +1, 1}, {-1, +1, 1}, {+1, +1, 1}, {0, +2, 1}};

static_assert(std::size(kFloydSteinbergNeighbours) <= kMaxDiffusionNeighbours);
static_assert(std::size(kBurkesNeighbours) <= kMaxDiffusionNeighbours);
static_assert(std::size(kSierraTwoRowNeighbours) <= kMaxDiffusionNeighbours);
static_assert(std::size(kAtkinsonNeighbours) <= kMaxDiffusionNeighbours);

// The kernels reached only through a kernel number, row by row and left to
// right in each row.
inline constexpr DiffusionNeighbour kJarvisJudiceNinkeNeighbours[] = {
    {+1, 0, 7},  {+2, 0, 5},  {-2, +1, 3}, {-1, +1, 5}, {0, +1, 7}, {+1, +1, 5},
    {+2, +1, 3}, {-2, +2, 1}, {-1, +2, 3}, {0, +2, 5},  {+1, +2, 3}, {+2, +2, 1}};

inline constexpr DiffusionNeighbour kStuckiNeighbours[] = {
    {+1, 0, 8},  {+2, 0, 4},  {-2, +1, 2}, {-1, +1, 4}, {0, +1, 8}, {+1, +1, 4},
    {+2, +1, 2}, {-2, +2, 1}, {-1, +2, 2}, {0, +2, 4},  {+1, +2, 2}, {+2, +2, 1}};

inline constexpr DiffusionNeighbour kSierraThreeRowNeighbours[] = {
    {+1, 0, 5},  {+2, 0, 3},  {-2, +1, 2}, {-1, +1, 4}, {0, +1, 5},
    {+1, +1, 4}, {+2, +1, 2}, {-1, +2, 2}, {0, +2, 3},  {+1, +2, 2}};

inline constexpr DiffusionNeighbour kSierraLiteNeighbours[] = {
    {+1, 0, 2}, {-1, +1, 1}, {0, +1, 1}};

// Three neighbours only: cheap, and it leaves no error to the left.
inline constexpr DiffusionNeighbour kFalseFloydSteinbergNeighbours[] = {
    {+1, 0, 3}, {0, +1, 3}, {+1, +1, 2}};

static_assert(std::size(kJarvisJudiceNinkeNeighbours) <= kMostKernelNeighbours);
static_assert(std::size(kStuckiNeighbours) <= kMostKernelNeighbours);

inline constexpr DiffusionKernel kFloydSteinberg{16, kFloydSteinbergNeighbours};
inline constexpr DiffusionKernel kBurkes{32, kBurkesNeighbours};
inline constexpr DiffusionKernel kSierraTwoRow{16, kSierraTwoRowNeighbours};
inline constexpr DiffusionKernel kAtkinson{8, kAtkinsonNeighbours};
inline constexpr DiffusionKernel kJarvisJudiceNinke{48,
                                                    kJarvisJudiceNinkeNeighbours};
inline constexpr DiffusionKernel kStucki{42, kStuckiNeighbours};
inline constexpr DiffusionKernel kSierraThreeRow{32, kSierraThreeRowNeighbours};
inline constexpr DiffusionKernel kSierraLite{4, kSierraLiteNeighbours};
inline constexpr DiffusionKernel kFalseFloydSteinberg{
    8, kFalseFloydSteinbergNeighbours};

// The kernels by the numbers the header gives them (KVO_KERNEL_...).
inline constexpr const DiffusionKernel* kNumberedKernels[] = {
    &kFloydSteinberg,    &kBurkes,         &kSierraTwoRow,
    &kAtkinson,          &kJarvisJudiceNinke, &kStucki,
    &kSierraThreeRow,    &kSierraLite,     &kFalseFloydSteinberg};

}  // namespace kvo
