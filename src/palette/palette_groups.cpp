#include "palette/palette_groups.h"

#include <algorithm>
#include <cassert>

namespace kvo {

namespace {

// An entry's channels (red, green, blue) and index, moved as one.
struct Member {
  std::array<uint8_t, 3> channel;
  uint8_t index;
};

// The working tables of every split, held once for the whole recursion.
struct SplitTables {
  std::array<uint16_t, 256> of_value;  // members of each value
  std::array<Member, 256> parted;
};

// Splits `members` at a multiple of the group size, so that only the last
// group of all can be short, along the widest channel; then each part.
// The first part takes the members of least value, and of those at the
// value where it fills, the lowest indices: the members stay in index
// order in each part, as they start.
void split(Member* members, int size, SplitTables& tables) {
  if (size <= PaletteGroups::kSize) return;
  // The spread of each channel, in one pass over the members.
  std::array<int, 3> least{255, 255, 255};
  std::array<int, 3> most{0, 0, 0};
  for (int k = 0; k < size; ++k) {
    for (std::size_t c = 0; c < 3; ++c) {
      const int value = members[k].channel[c];
      least[c] = std::min(least[c], value);
      most[c] = std::max(most[c], value);
    }
  }
  std::size_t widest = 0;
  for (std::size_t c = 1; c < 3; ++c) {
    if (most[c] - least[c] > most[widest] - least[widest]) widest = c;
  }
  const int groups = (size + PaletteGroups::kSize - 1) / PaletteGroups::kSize;
  const int first_part = (groups + 1) / 2 * PaletteGroups::kSize;
  // How many members hold each value of the widest channel's range, and the
  // value at which the first part fills.
  std::array<uint16_t, 256>& of_value = tables.of_value;
  const auto lowest = static_cast<std::size_t>(least[widest]);
  std::fill(of_value.begin() + static_cast<std::ptrdiff_t>(lowest),
            of_value.begin() + most[widest] + 1, uint16_t{0});
  for (int k = 0; k < size; ++k) ++of_value[members[k].channel[widest]];
  std::size_t filling = lowest;
  int below = 0;
  while (below + of_value[filling] < first_part) below += of_value[filling++];
  int equal_left = first_part - below;
  std::array<Member, 256>& parted = tables.parted;
  int front = 0;
  int back = first_part;
  for (int k = 0; k < size; ++k) {
    const std::size_t value = members[k].channel[widest];
    const bool equal = value == filling;
    const bool first = value < filling || (equal && equal_left > 0);
    equal_left -= equal ? 1 : 0;
    parted[static_cast<std::size_t>(first ? front : back)] = members[k];
    front += first ? 1 : 0;
    back += first ? 0 : 1;
  }
  std::copy(parted.begin(), parted.begin() + size, members);
  split(members, first_part, tables);
  split(members + first_part, size - first_part, tables);
}

}  // namespace

PaletteGroups group_palette(const uint8_t* red, const uint8_t* green,
                            const uint8_t* blue, int count) {
  assert(count >= 1 && count <= 256);
  std::array<Member, 256> members;
  for (int k = 0; k < count; ++k) {
    members[static_cast<std::size_t>(k)] = {{red[k], green[k], blue[k]},
                                            static_cast<uint8_t>(k)};
  }
  SplitTables tables;
  split(members.data(), count, tables);

  PaletteGroups groups{};  // the groups past the last hold zeros
  groups.count = (count + PaletteGroups::kSize - 1) / PaletteGroups::kSize;
  for (int g = 0; g < PaletteGroups::kMostGroups; ++g) {
    const auto at = static_cast<std::size_t>(g);
    // The groups past the last span the whole cube.
    std::array<int16_t, 3> least{0, 0, 0};
    std::array<int16_t, 3> most{255, 255, 255};
    if (g < groups.count) {
      least = {255, 255, 255};
      most = {0, 0, 0};
      for (std::size_t j = 0; j < PaletteGroups::kSize; ++j) {
        const std::size_t slot = at * PaletteGroups::kSize + j;
        const bool real = slot < static_cast<std::size_t>(count);
        const Member& member = members[real ? slot : slot - j];
        groups.red[slot] = member.channel[0];
        groups.green[slot] = member.channel[1];
        groups.blue[slot] = member.channel[2];
        groups.entry[slot] = real ? member.index : PaletteGroups::kNoEntry;
        for (std::size_t c = 0; c < 3; ++c) {
          least[c] = std::min<int16_t>(least[c], member.channel[c]);
          most[c] = std::max<int16_t>(most[c], member.channel[c]);
        }
      }
    }
    groups.least_red[at] = least[0];
    groups.most_red[at] = most[0];
    groups.least_green[at] = least[1];
    groups.most_green[at] = most[1];
    groups.least_blue[at] = least[2];
    groups.most_blue[at] = most[2];
    groups.absent[at] = g < groups.count ? 0 : 0xFFFF;
  }
  return groups;
}

}  // namespace kvo
