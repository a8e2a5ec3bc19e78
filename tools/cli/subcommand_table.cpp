#include <string>

#include "cli/subcommands.h"
#include "kvoDither.h"
#include "library_calls/named_kernels.h"
#include "palettes/builtin_palettes.h"
#include "thresholds/bayer_matrix.h"
#include "wording.h"

namespace kvodither {
namespace {

const OptionDefinition kOutput{
    "output", 'o', "FILE",
    "where to write: a file, a folder (ending in /) or - for standard "
    "output"};
const OptionDefinition kFormat{
    "format", 0, "NAME",
    "png, bmp, gif, webp, ppm, pgm or pam, whatever the output's name"};
const OptionDefinition kLevels{
    "levels", 0, "LIST",
    "values per channel, N or R,G,B, 1 to 256 (default 2)"};
const OptionDefinition kSteps{"steps", 0, "LIST",
                              "the library's step counts instead, 0 to 255"};
const OptionDefinition kQuiet{"quiet", 'q', "", "no progress bar"};
const OptionDefinition kResize{
    "resize", 0, "WxH",
    "resize first to this size (800x480; 800x or x480 keep the proportions)"};
const OptionDefinition kFit{
    "fit", 0, "WxH",
    "resize first to the largest size of the same proportions within WxH"};
const OptionDefinition kJobs{
    "jobs", 'j', "N",
    "files worked on at once (default: the machine's cores)"};
const OptionDefinition kMaxPixelsOption{
    "max-pixels", 0, "N",
    "refuse pictures of more pixels than this (default 50000000)"};
const OptionDefinition kHelp{"help", 'h', "", "show this help"};

constexpr std::string_view kPictureInputs =
    "INPUT... -o OUTPUT [options]";

std::vector<OptionDefinition> picture_options(
    std::vector<OptionDefinition> own) {
  std::vector<OptionDefinition> options{kOutput, kFormat};
  options.insert(options.end(), own.begin(), own.end());
  options.push_back(kResize);
  options.push_back(kFit);
  options.push_back(kJobs);
  options.push_back(kMaxPixelsOption);
  options.push_back(kQuiet);
  options.push_back(kHelp);
  return options;
}

std::vector<OptionDefinition> reducer_options(
    std::vector<OptionDefinition> own) {
  std::vector<OptionDefinition> options{kLevels, kSteps};
  options.insert(options.end(), own.begin(), own.end());
  return picture_options(options);
}

// "floyd-steinberg (default), burkes, sierra2 or atkinson", from the table.
std::string_view kernel_help() {
  static const std::string text = [] {
    std::string names = kernel_names();
    const std::string first(default_kernel().name);
    return names.insert(first.size(), " (default)");
  }();
  return text;
}

// "a, b, c".
std::string joined(std::span<const std::string_view> names) {
  std::string text;
  for (std::string_view name : names) {
    text += (text.empty() ? "" : ", ") + std::string(name);
  }
  return text;
}

// "bw, grey4, vga16, web216 or a palette file", from the palettes' table.
std::string_view palette_help() {
  static const std::string text = joined(builtin_palette_names()) +
                                  " or a palette file";
  return text;
}

// "bayer2, bayer4, bayer8 (default), bayer16 or a file".
std::string_view matrix_help() {
  static const std::string text = [] {
    std::string names = joined(bayer_matrix_names());
    names.insert(names.find("bayer8") + 6, " (default)");
    return names + " or a file";
  }();
  return text;
}

const std::vector<Subcommand>& table() {
  static const std::vector<Subcommand> commands{
      {"posterize", kPictureInputs,
       "set every channel to its nearest level (no dither)",
       "Every channel of every visible pixel becomes the nearest of its\n"
       "levels, spread evenly from 0 to 255. Transparent pixels stay as\n"
       "they are; every pixel keeps its alpha.",
       reducer_options({}), run_posterize},
      {"diffuse", kPictureInputs,
       "error diffusion: Floyd-Steinberg, Burkes, two-row Sierra, Atkinson",
       "Every channel becomes its nearest level and the error is shared out\n"
       "among the neighbours not yet visited, so that areas keep their\n"
       "average colour. Atkinson passes on three quarters of the error.",
       reducer_options({{"kernel", 0, "NAME", kernel_help()}}), run_diffuse},
      {"random", kPictureInputs,
       "threshold dither with seeded random thresholds",
       "Each channel takes the upper of its two enclosing levels when it lies\n"
       "above a random threshold between them. Grey pixels stay grey when\n"
       "all channels have the same levels. The same seed gives the same\n"
       "picture.",
       reducer_options(
           {{"seed", 0, "N",
             "the generator's seed (default 1; 0 takes the clock)"}}),
       run_random},
      {"bluenoise", kPictureInputs,
       "threshold dither with a blue-noise texture",
       "Each channel takes its threshold from the same channel of a noise\n"
       "texture tiled over the picture. Without --noise the tool makes a\n"
       "64 x 64 void-and-cluster texture, the same in red, green and blue.",
       reducer_options({{"noise", 0, "FILE",
                         "a picture to take the thresholds from instead of the "
                         "built-in texture"}}),
       run_bluenoise},
      {"matrix", kPictureInputs,
       "ordered dither with a threshold matrix (Bayer or your own)",
       "One matrix value, tiled over the picture, serves the three channels\n"
       "of a pixel. A matrix FILE holds one row of whole numbers per line;\n"
       "holding 0 to N - 1 for N cells, it sends a share of the cells up\n"
       "that grows with the value.",
       reducer_options({{"matrix", 0, "NAME|FILE", matrix_help()}}),
       run_matrix},
      {"palette",
       kPictureInputs,
       "map to a palette and write an indexed BMP of 1, 4 or 8 bits, or PNG",
       "Every pixel becomes the index of the nearest palette colour. Without\n"
       "--palette the picture's own colours serve when it has no more than\n"
       "--colors of them; otherwise the library builds a palette of that\n"
       "many (median cut, refined by k-means). Transparent pixels are laid\n"
       "over white first, since a BMP has no alpha. A palette FILE is a GIMP\n"
       "palette (.gpl), a list of hex colours or a picture of colours. The\n"
       "output is an indexed BMP written by the library, or an indexed PNG\n"
       "(.png or --format png) of the fewest bits that hold the palette.",
       {kOutput,
        {"format", 0, "NAME", "bmp or png, whatever the output's name"},
        {"palette", 0, "NAME|FILE", palette_help()},
        {"colors", 0, "N", "how many colours the tool finds, 1 to 256 (256)"},
        {"bits", 0, "N",
         "the BMP's bits per pixel, 1, 4 or 8 (the fewest that hold the "
         "palette)"},
        kResize,
        kFit,
        kJobs,
        kMaxPixelsOption,
        kQuiet,
        kHelp},
       run_palette},
      {"count",
       "INPUT... [options]",
       "count the distinct colours",
       "Prints how many distinct colours the picture has, as the palette\n"
       "command sees them: laid over white, so every transparent pixel\n"
       "counts as white.",
       {{"list", 0, "",
         "print the first 256 colours as a hex palette instead, and how "
         "many more there are"},
        kMaxPixelsOption,
        kQuiet,
        kHelp},
       run_count},
      {"zoom", "INPUT... -o OUTPUT --factor N",
       "enlarge by a whole factor, each pixel a block",
       "Pixel (x, y) of the result is pixel (x / N, y / N) of the input.",
       picture_options(
           {{"factor", 0, "N", "the factor, at least 1 (default 2)"}}),
       run_zoom},
      {"alpha",
       "INPUT...",
       "tell what kind of transparency the picture has",
       "Prints 'opaque (0)', 'transparent and opaque pixels only (1)' or\n"
       "'partly transparent pixels (2)'.",
       {kMaxPixelsOption, kQuiet, kHelp},
       run_alpha},
      {"search",
       "INPUT... --range LOW[,HIGH]",
       "find the first pixel whose value lies in a range",
       "Pixels are 32-bit values AARRGGBB compared whole, alpha first; a\n"
       "bound of six digits RRGGBB means opaque (alpha FF). Prints 'column\n"
       "X, row Y' of the first match in reading order, or 'not found'.\n"
       "Example: --range 00000000,00FFFFFF finds the first transparent pixel.",
       {{"range", 0, "LOW[,HIGH]", "the bounds in hex, in either order"},
        kMaxPixelsOption,
        kQuiet,
        kHelp},
       run_search},
      {"fill", "INPUT... -o OUTPUT --color RRGGBB",
       "paint one colour over every visible pixel",
       "Every visible pixel takes the colour and keeps its alpha; transparent\n"
       "pixels stay as they are. Eight digits AARRGGBB also OR the AA byte\n"
       "into each alpha, as the library does.",
       picture_options({{"color", 0, "RRGGBB", "the colour in hex"}}),
       run_fill},
      {"demo",
       "[DIR]",
       "run every method on a test picture; write DIR/index.html",
       "Makes a test picture (gradients, a colour wheel, fine detail and a\n"
       "transparent region), runs every method on it and writes the results\n"
       "with an index.html page that shows them side by side with their\n"
       "settings and times. DIR defaults to out.",
       {kQuiet, kHelp},
       run_demo},
  };
  return commands;
}

constexpr HelpTopic kTopics[] = {
    {"Files",
     "Pictures are read from PNG, JPEG, GIF (the first frame), WebP, TIFF,\n"
     "BMP (1 to 32 bits), PPM, PGM and PAM files, told apart by their\n"
     "contents; - reads standard input. A result is written in the format\n"
     "its name ends in (.png, .gif, .webp, .bmp, .ppm, .pgm or .pam; never\n"
     "JPEG, whose loss would undo the dither, nor TIFF) or that --format\n"
     "names; a WebP is lossless, a GIF takes at most 256 colours, each\n"
     "opaque or transparent. -o - writes standard output (PNG, or BMP for\n"
     "palette, unless --format says else), and -o FOLDER/ one file per\n"
     "input, named after it, so that several inputs go in one run, -j N at\n"
     "a time (by default one per core); a file that fails is reported and\n"
     "the others are still done. A picture of at most 256 colours is\n"
     "written as an indexed PNG of the fewest bits that hold them.\n\n"
     "--resize WxH (Wx or xH keep the proportions) and --fit WxH (the\n"
     "largest size of the same proportions within WxH) resize the picture\n"
     "before the method, with a Catmull-Rom filter, shrinking in linear\n"
     "light. Pictures of more than 50000000 pixels are refused unless\n"
     "--max-pixels N allows them.\n\n"
     "An output replaces an earlier file only once it is complete and keeps\n"
     "that file's permissions and owner; a symbolic link is written through,\n"
     "a file you may not write is refused, and a device or pipe is written\n"
     "as it stands. The tool never overwrites its input."},
    {"Levels",
     "Levels count the values a channel comes out in: --levels 2 gives black\n"
     "and white per channel (8 colours), --levels 4,4,2 four values of red\n"
     "and green and two of blue."},
    {"Exit status",
     "0 when done, 1 when a file failed (missing, not a picture the tool\n"
     "reads, damaged, too large, or not writable), 2 for a wrong command\n"
     "line."},
};

}  // namespace

std::span<const HelpTopic> help_topics() { return kTopics; }

std::span<const Subcommand> subcommands() { return table(); }

const Subcommand* find_subcommand(std::string_view name) {
  if (name == "posterise") name = "posterize";
  for (const Subcommand& command : table()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

std::string subcommand_help(const Subcommand& command) {
  return "Usage: kvodither " + std::string(command.name) + " " +
         std::string(command.synopsis) + "\n\n" + std::string(command.details) +
         "\n\nOptions:\n" + format_options(command.options);
}

std::string tool_help() {
  std::string text =
      "Usage: kvodither COMMAND [options] ...\n\n"
      "Reduces the colours of pictures with kvoDither " +
      std::to_string(kvoDitherVersion()) +
      ":\nposterises and dithers them to a few levels per channel, maps them "
      "to\na palette and writes indexed BMP files.\n\nCommands:\n";
  for (const Subcommand& command : table()) {
    text += "  " + std::string(command.name) +
            std::string(12 - command.name.size(), ' ') +
            std::string(command.summary) + "\n";
  }
  for (const HelpTopic& topic : kTopics) {
    text += "\n" + std::string(topic.title) + ":\n" + std::string(topic.text) +
            "\n";
  }
  text += "\n'kvodither COMMAND --help' tells more; 'man kvodither' tells all.\n";
  return text;
}

}  // namespace kvodither
