#include "palette/nearest_palette.h"

#include <cassert>

namespace kvo {

ActivePalette load_active_palette(const uint8_t* entries, int count) {
  assert(count >= 1 && count <= 256);
  ActivePalette palette{};
  palette.count = count;
  for (int k = 0; k < count; ++k) {
    const uint8_t* entry = entries + 4 * k;
    palette.blue[static_cast<unsigned>(k)] = entry[0];
    palette.green[static_cast<unsigned>(k)] = entry[1];
    palette.red[static_cast<unsigned>(k)] = entry[2];
  }
  palette.groups = group_palette(palette.red.data(), palette.green.data(),
                                 palette.blue.data(), count);
  return palette;
}

ActivePalette load_active_palette_words(const uint32_t* entries, int count) {
  assert(count >= 1 && count <= 256);
  ActivePalette palette{};
  palette.count = count;
  for (int k = 0; k < count; ++k) {
    const uint32_t entry = entries[k];
    palette.red[static_cast<unsigned>(k)] = static_cast<uint8_t>(entry >> 16);
    palette.green[static_cast<unsigned>(k)] = static_cast<uint8_t>(entry >> 8);
    palette.blue[static_cast<unsigned>(k)] = static_cast<uint8_t>(entry);
  }
  palette.groups = group_palette(palette.red.data(), palette.green.data(),
                                 palette.blue.data(), count);
  return palette;
}

namespace {

// The rule for each set of channels that hold the pixel's greatest value
// (bit 0 red, bit 1 green, bit 2 blue). A single greatest channel decides
// by itself; two equal greatest channels, or a grey pixel, switch between
// two rules at a threshold. The thresholds differ on purpose: 128 counts as
// low when two channels tie but as light for a grey, so the first value
// taken as high is 129 for a pair and 128 for a grey.
struct TieRuleChoice {
  TieRule low;
  TieRule high;
  int first_high;
};

constexpr TieRuleChoice kTieRuleChoices[8] = {
    {TieRule::kRedChannel, TieRule::kRedChannel, 0},       // no channel: unused
    {TieRule::kRedChannel, TieRule::kRedChannel, 0},       // red
    {TieRule::kGreenChannel, TieRule::kGreenChannel, 0},   // green
    {TieRule::kRedChannel, TieRule::kGreenChannel, 129},   // red = green
    {TieRule::kBlueChannel, TieRule::kBlueChannel, 0},     // blue
    {TieRule::kBlueChannel, TieRule::kRedChannel, 129},    // red = blue
    {TieRule::kGreenChannel, TieRule::kBlueChannel, 129},  // green = blue
    {TieRule::kDarkGrey, TieRule::kLightGrey, 128},        // grey
};

int squared(int v) { return v * v; }

}  // namespace

TieRule tie_rule_for(int red, int green, int blue) {
  const int greatest =
      red > green ? (red > blue ? red : blue) : (green > blue ? green : blue);
  const unsigned holders = (red == greatest ? 1u : 0u) |
                           (green == greatest ? 2u : 0u) |
                           (blue == greatest ? 4u : 0u);
  const TieRuleChoice& choice = kTieRuleChoices[holders];
  return greatest >= choice.first_high ? choice.high : choice.low;
}

bool candidate_wins_tie(const ActivePalette& palette, int red, int green,
                        int blue, int candidate, int best) {
  const auto c = static_cast<unsigned>(candidate);
  const auto b = static_cast<unsigned>(best);
  switch (tie_rule_for(red, green, blue)) {
    case TieRule::kRedChannel:
      return squared(red - palette.red[c]) < squared(red - palette.red[b]);
    case TieRule::kGreenChannel:
      return squared(green - palette.green[c]) <
             squared(green - palette.green[b]);
    case TieRule::kBlueChannel:
      return squared(blue - palette.blue[c]) < squared(blue - palette.blue[b]);
    case TieRule::kLightGrey:
      // The grey rules weigh the two palette colours alone, not their
      // distances to the pixel; with >= an equal later entry displaces.
      return palette.green[c] >= palette.green[b] &&
             palette.red[c] + palette.green[c] >=
                 palette.red[b] + palette.green[b];
    case TieRule::kDarkGrey:
      return palette.blue[c] >= palette.blue[b] &&
             palette.red[c] + palette.green[c] <=
                 palette.red[b] + palette.green[b];
  }
  return false;
}

uint8_t nearest_palette_index(const ActivePalette& palette, int red, int green,
                              int blue) {
  // Above the greatest possible distance, 3 * 255^2 = 195075, so entry 0
  // always becomes the first best.
  int best_distance = 0x30000;
  int best = 0;
  for (int i = 0; i < palette.count; ++i) {
    const auto k = static_cast<unsigned>(i);
    const int distance = squared(red - palette.red[k]) +
                         squared(green - palette.green[k]) +
                         squared(blue - palette.blue[k]);
    if (distance < best_distance) {
      if (distance == 0) return static_cast<uint8_t>(i);
      best = i;
      best_distance = distance;
    } else if (distance == best_distance &&
               candidate_wins_tie(palette, red, green, blue, i, best)) {
      best = i;
    }
  }
  return static_cast<uint8_t>(best);
}

uint8_t settle_tied_entries(const ActivePalette& palette,
                            const TiedEntries& tied, int least_distance,
                            int red, int green, int blue) {
  assert(tied.count >= 1);
  int best = tied.entries[0];
  if (least_distance == 0) return static_cast<uint8_t>(best);
  for (int k = 1; k < tied.count; ++k) {
    const int candidate = tied.entries[static_cast<std::size_t>(k)];
    if (candidate_wins_tie(palette, red, green, blue, candidate, best)) {
      best = candidate;
    }
  }
  return static_cast<uint8_t>(best);
}

}  // namespace kvo
