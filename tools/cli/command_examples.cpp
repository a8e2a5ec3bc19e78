/*
 * Keeps the example command lines of the tool in one table and hands them out for a single command
 * or as a short selection for the general help; examples_text turns either into printable text.
 * Both lookups build their lists on the first call and keep them in function-local statics, so the
 * spans they return stay valid without a copy while the program runs. The order of the table
 * matters twice: grouping joins only neighbouring rows, and kFirst picks rows by position.
 */
#include "cli/command_examples.h"

#include <string>
#include <vector>

namespace kvodither {
namespace {

// The command is the key for grouping and is not printed itself; the example's own line repeats it
// after the program's name.
struct Example {
  std::string_view command;
  CommandExample example;
};

// Grouped by command, in the order of the table of commands; the ones the
// tool's help shows first are marked in kFirst below.
constexpr Example kExamples[] = {
    {"posterize",
     {"posterize photo.png -o poster.png --levels 6",
      "six values per channel, no dither: 216 colours in bands"}},
    {"diffuse",
     {"diffuse photo.jpg -o fs.png",
      "Floyd-Steinberg, 2 levels per channel: 8 colours"}},
    {"diffuse",
     {"diffuse photo.jpg -o mono.png --mono",
      "black and white from a colour photograph in one step"}},
    {"diffuse",
     {"diffuse photo.jpg -o grey.png --grey 4 --kernel jjn --serpentine",
      "four greys, Jarvis-Judice-Ninke, every other row right to left"}},
    {"diffuse",
     {"diffuse photo.jpg -o ega.png --palette ega",
      "onto the 16 EGA colours"}},
    {"diffuse",
     {"diffuse photo.jpg -o c16.png --colors 16 --strength 0.8",
      "onto 16 colours found in the picture, passing on 80% of the error"}},
    {"diffuse",
     {"diffuse panel.png -o panel-7.png --palette epaper7 --linear",
      "for a seven-colour e-paper panel, the error in linear light"}},
    {"random",
     {"random photo.jpg -o grain.png --seed 42",
      "random thresholds, the same picture for the same seed"}},
    {"random",
     {"random photo.jpg -o grain-grey.png --grey 4",
      "four greys with random thresholds"}},
    {"bluenoise",
     {"bluenoise photo.jpg -o bn.png --mono",
      "black and white with the built-in blue-noise texture"}},
    {"bluenoise",
     {"bluenoise photo.jpg -o bn16.png --palette fantasy16 --spread 64",
      "onto a 16-colour palette, thresholds moving colours by up to 32"}},
    {"matrix",
     {"matrix photo.jpg -o bayer.png --matrix bayer4 --levels 3",
      "ordered dither, 4 x 4 Bayer, 3 levels per channel"}},
    {"matrix",
     {"matrix photo.jpg -o cga.png --palette cga",
      "ordered dither onto the four CGA colours"}},
    {"palette",
     {"palette photo.jpg -o photo.png --colors 16",
      "16 colours the library finds, Floyd-Steinberg: a 4-bit PNG"}},
    {"palette",
     {"palette photo.jpg -o web.bmp --palette web216 --dither none",
      "each pixel its nearest web colour, no dither: an 8-bit BMP"}},
    {"palette",
     {"palette scan.png -o scan.bmp --mono --dither atkinson",
      "a 1-bit BMP, Atkinson's diffusion"}},
    {"palette",
     {"palette photo.jpg -o mine.png --palette mine.gpl",
      "onto the colours of a GIMP palette file"}},
    {"palettes",
     {"palettes", "the built-in palettes, their colours and sources"}},
    {"demo",
     {"demo --input photo.jpg photo-demo",
      "every method on your photograph: photo-demo/index.html"}},
    {"demo", {"demo out", "every method on the test picture: out/index.html"}},
};

// Indices into kExamples for the tool's help.
constexpr size_t kFirst[] = {1, 2, 4, 13, 18};

}  // namespace

// An unknown command gives an empty span, which examples_text turns into an empty string.
std::span<const CommandExample> command_examples(std::string_view command) {
  static const auto grouped = [] {
    struct Group {
      std::string_view command;
      std::vector<CommandExample> examples;
    };
    std::vector<Group> groups;
    for (const Example& example : kExamples) {
      // Only the last group is compared, so the rows of one command must stand together. Row 0
      // opens the posterize group, row 1 opens diffuse and the next five rows join it. A diffuse
      // row placed after the random ones would open a second diffuse group, which the lookup below
      // would never reach.
      if (groups.empty() || groups.back().command != example.command) {
        groups.push_back({example.command, {}});
      }
      groups.back().examples.push_back(example.example);
    }
    return groups;
  }();
  for (const auto& group : grouped) {
    // The whole name has to match, so "palette" does not also bring up the example for "palettes".
    if (group.command == command) return group.examples;
  }
  return {};
}

std::span<const CommandExample> first_examples() {
  static const auto first = [] {
    std::vector<CommandExample> examples;
    // The indices count from 0 and shift when a row is inserted before them. Index 13 is now the
    // palette example with 16 colours; with a new row at the top it would pick the matrix example
    // for CGA instead. Each index must stay below the number of rows, as nothing checks it here.
    for (size_t index : kFirst) examples.push_back(kExamples[index].example);
    return examples;
  }();
  return first;
}

std::string examples_text(std::span<const CommandExample> examples) {
  // Without this a command that has no examples would still get the heading.
  if (examples.empty()) return {};
  std::string text = "Examples:\n";
  for (const CommandExample& example : examples) {
    // Each example takes two lines: the command indented by two spaces, ready to be typed, and its
    // explanation below it by six.
    text += "  kvodither " + std::string(example.line) + "\n      " +
            std::string(example.what) + "\n";
  }
  return text;
}

}  // namespace kvodither
