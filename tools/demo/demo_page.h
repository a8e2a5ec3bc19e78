#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvodither {

// One method on the demo page: its picture at full size and enlarged, what
// it did and how long it took.
struct DemoCard {
  std::string title;
  std::string command;  // the kvodither command that makes the same file
  std::string note;     // a sentence on what to look for
  std::string image;    // file name beside index.html
  std::string detail;   // the enlarged part, or empty
  std::vector<std::string> files;  // the files it shows or was made from
  std::vector<uint32_t> palette;  // swatches 0xRRGGBB, or none
  double milliseconds = -1;       // below 0: no time shown
  int64_t bytes = -1;             // the result file's size; below 0: none
};

struct DemoSection {
  std::string title;
  std::string text;
  std::vector<DemoCard> cards;
};

struct DemoFacts {
  int32_t library_version;
  std::string picture_size;
  std::string detail_region;
  double total_milliseconds;
  int32_t detail_factor;  // how many times the detail views are enlarged
  bool own_picture;       // the user's picture rather than the test picture
  int32_t shown_width;    // the width pictures are shown at, or 0: as they are
};

std::string demo_page_html(const std::vector<DemoSection>& sections,
                           const DemoFacts& facts);

}  // namespace kvodither
