/*
 * Describes the subcommands as data: one table gives each its name, synopsis, summary, help
 * paragraphs, options and the function that runs it. The list builders nest, so a dithering
 * command's options pass from palette_reducer_options through reducer_options to picture_options,
 * which puts the shared ones around them. Lookup, the help of one command and the tool's help page
 * read the same table, which is built on first use and not changed afterwards, so pointers into it
 * last as long as the program. Texts put together at run time live in static strings, because a
 * Subcommand holds its texts as views.
 */
#include <string>

#include "cli/command_examples.h"
#include "cli/diffusion_options.h"
#include "cli/palette_options.h"
#include "cli/subcommands.h"
#include "kvoDither.h"
#include "thresholds/bayer_matrix.h"
#include "wording.h"

namespace kvodither {
namespace {

// In these definitions the second field is the one-letter form, 0 where there is none, and the
// third names the value, empty for a switch. Several commands share each definition, so a new
// wording here changes the help of them all.
const OptionDefinition kOutput{
    "output", 'o', "FILE",
    "where to write: a file, a folder (ending in /) or - for standard "
    "output"};
// The palette command does not use this one: it has a "format" entry of its own, with a shorter
// list of formats.
const OptionDefinition kFormat{
    "format", 0, "NAME",
    "png, bmp, gif, webp, ppm, pgm or pam, whatever the output's name"};
// Levels count the values and steps the gaps between them, so N levels are N - 1 steps: --levels 2
// and --steps 1 both ask for 0 and 255. Hence 1 to 256 here and 0 to 255 below.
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
// The default is written out here and again in the Files topic below. Both are plain text, so a
// changed limit has to be carried into each by hand.
const OptionDefinition kMaxPixelsOption{
    "max-pixels", 0, "N",
    "refuse pictures of more pixels than this (default 50000000)"};
const OptionDefinition kHelp{"help", 'h', "", "show this help"};

constexpr std::string_view kPictureInputs =
    "INPUT... -o OUTPUT [options]";

// Puts a command's own options between the output options and the shared ones: zoom, with its
// factor, gets output, format, factor, resize, fit, jobs, max-pixels, quiet, help. Arguments are
// parsed against this list too, so an option left out is missing from the command and not just
// from its help.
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

// Puts --levels and --steps ahead of the command's own options. picture_options comes last and is
// applied once, since a second pass would list the shared options twice. An empty list, as for
// posterize, ends up with ten entries.
std::vector<OptionDefinition> reducer_options(
    std::vector<OptionDefinition> own) {
  std::vector<OptionDefinition> options{kLevels, kSteps};
  options.insert(options.end(), own.begin(), own.end());
  return picture_options(options);
}

// "a, b, c".
std::string joined(std::span<const std::string_view> names) {
  std::string text;
  for (std::string_view name : names) {
    // The separator goes in front of a name once the text holds something, so there is none at
    // either end: bayer2 and bayer4 give "bayer2, bayer4", and an empty span gives an empty
    // string.
    text += (text.empty() ? "" : ", ") + std::string(name);
  }
  return text;
}

// The options of the commands that dither onto levels or, with one of
// the palette options, onto a palette.
std::vector<OptionDefinition> palette_reducer_options(
    std::vector<OptionDefinition> own) {
  std::vector<OptionDefinition> options = palette_choice_options(
      "dither onto N colours the library finds in each picture, 1 to 256");
  // Inserting at the front keeps a command's own options ahead of the palette ones;
  // reducer_options then puts --levels and --steps before both.
  options.insert(options.begin(), own.begin(), own.end());
  return reducer_options(options);
}

// "bayer2, bayer4, bayer8 (default), bayer16 or a file".
std::string_view matrix_help() {
  // Static because the function returns a view, and the string has to outlive the call. The lambda
  // runs on the first call only.
  static const std::string text = [] {
    std::string names = joined(bayer_matrix_names());
    // 6 is the length of "bayer8", so the mark lands right behind that name. The name must be in
    // the list: find would otherwise return npos, npos + 6 wraps round to 5, and the mark would
    // split the first name, as in "bayer (default)2".
    names.insert(names.find("bayer8") + 6, " (default)");
    return names + " or a file";
  }();
  return text;
}

// Not a plain literal like the other details, because the kernel list comes from a function. The
// static string keeps the returned view valid. The fixed lines are broken by hand; just the kernel
// sentence goes through wrapped_words.
std::string_view diffuse_details() {
  static const std::string text =
      "Every pixel becomes its nearest level per channel, or its nearest\n"
      "palette colour with --palette, --colors, --grey or --mono, and the\n"
      "error is shared out among the neighbours not yet visited, so that\n"
      "areas keep their average colour. --grey and --mono make the picture\n"
      "grey first (Rec. 601 luma).\n\n"
      "The defaults, Floyd-Steinberg at full strength, every row left to\n"
      "right and the error in the picture's own values, were chosen by the\n"
      "blurred difference from a photograph onto 16 colours, EGA, black and\n"
      "white and four greys: no kernel did better in all four, --serpentine\n"
      "did worse onto greys and --linear, which keeps the light of areas\n"
      "rather than their values, far worse by that measure.\n\n" +
      wrapped_words("The kernels, in any case: " + kernel_list_text() + ".",
                    72);
  return text;
}

// How the threshold dithers go onto a palette, for their help.
#define KVO_THRESHOLD_PALETTE_TEXT                                           \
  "With --palette, --colors, --grey or --mono each channel is moved by\n"   \
  "the spread times its threshold less a half, and the pixel becomes the\n" \
  "nearest palette colour; by default the spread comes from the palette,\n" \
  "the median distance between its nearest colours."

// The order here is the order of the commands in the tool's help. A new command needs an entry, a
// runner declared in subcommands.h and a name short enough for the column in tool_help.
// KVO_THRESHOLD_PALETTE_TEXT is a macro so that it joins the literals beside it at compile time,
// which leaves those details one literal with no storage to manage.
const std::vector<Subcommand>& table() {
  // Initialised once, even if several threads call at the same time, and const from then on.
  // find_subcommand gives out pointers to these elements, which would dangle if the vector could
  // grow.
  static const std::vector<Subcommand> commands{
      {"posterize", kPictureInputs,
       "set every channel to its nearest level (no dither)",
       "Every channel of every visible pixel becomes the nearest of its\n"
       "levels, spread evenly from 0 to 255. Transparent pixels stay as\n"
       "they are; every pixel keeps its alpha.",
       reducer_options({}), run_posterize},
      {"diffuse", kPictureInputs,
       "error diffusion onto levels or a palette, nine kernels",
       diffuse_details(),
       palette_reducer_options([] {
         // kernel_option takes a name because the commands differ: diffuse calls it --kernel, the
         // palette command --dither. The lambda is called on the spot, as a braced list cannot
         // take in the modifiers that arrive as a range.
         std::vector<OptionDefinition> own{kernel_option("kernel")};
         for (const OptionDefinition& option : diffusion_modifier_options()) {
           own.push_back(option);
         }
         return own;
       }()),
       run_diffuse},
      {"random", kPictureInputs,
       "threshold dither with seeded random thresholds, onto levels or a palette",
       "Each channel takes the upper of its two enclosing levels when it lies\n"
       "above a random threshold between them. Grey pixels stay grey when\n"
       "all channels have the same levels. The same seed gives the same\n"
       "picture.\n\n" KVO_THRESHOLD_PALETTE_TEXT,
       palette_reducer_options(
           {{"seed", 0, "N",
             "the generator's seed (default 1; 0 takes the clock)"},
            spread_option()}),
       run_random},
      {"bluenoise", kPictureInputs,
       "threshold dither with a blue-noise texture, onto levels or a palette",
       "Each channel takes its threshold from the same channel of a noise\n"
       "texture tiled over the picture. Without --noise the tool makes a\n"
       "64 x 64 void-and-cluster texture, the same in red, green and blue.\n\n"
       KVO_THRESHOLD_PALETTE_TEXT,
       palette_reducer_options({{"noise", 0, "FILE",
                                 "a picture to take the thresholds from "
                                 "instead of the built-in texture"},
                                spread_option()}),
       run_bluenoise},
      {"matrix", kPictureInputs,
       "ordered dither with a threshold matrix, onto levels or a palette",
       "One matrix value, tiled over the picture, serves the three channels\n"
       "of a pixel. A matrix FILE holds one row of whole numbers per line;\n"
       "holding 0 to N - 1 for N cells, it sends a share of the cells up\n"
       "that grows with the value.\n\n" KVO_THRESHOLD_PALETTE_TEXT,
       palette_reducer_options(
           {{"matrix", 0, "NAME|FILE", matrix_help()}, spread_option()}),
       run_matrix},
      {"palette",
       kPictureInputs,
       "dither onto a palette and write an indexed BMP of 1, 4 or 8 bits, or PNG",
       "Every pixel becomes the index of a palette colour, by error diffusion\n"
       "(Floyd-Steinberg unless --dither names another kernel) or, with\n"
       "--dither none, the nearest colour. Without --palette, --grey or\n"
       "--mono the picture's own colours serve when it has no more than\n"
       "--colors of them; otherwise the library builds a palette of that\n"
       "many (median cut, refined by k-means). --grey N and --mono make the\n"
       "picture grey first (Rec. 601 luma) and dither it onto N greys or\n"
       "black and white. A BMP has no alpha, so for one transparent pixels\n"
       "are laid over white first; a PNG or GIF keeps them transparent. A\n"
       "palette FILE is a GIMP palette (.gpl), a list of hex colours or a\n"
       "picture of colours; 'kvodither palettes' lists the built-in ones.\n"
       "The output is an indexed BMP written by the library, or an indexed\n"
       "PNG or GIF (by its name or --format) of the fewest bits that hold\n"
       "the palette. The kernels are those of diffuse.",
       [] {
         // The palette command builds its list by hand because picture_options would bring in the
         // general --format, and two entries of that name would stand in one list. An option added
         // to picture_options for every picture command therefore has to be added here as well.
         std::vector<OptionDefinition> options{
             kOutput,
             {"format", 0, "NAME", "bmp, png or gif, whatever the output's name"}};
         for (const OptionDefinition& option : palette_choice_options(
                  "how many colours the tool finds, 1 to 256 (256)")) {
           options.push_back(option);
         }
         options.push_back(kernel_option("dither"));
         for (const OptionDefinition& option : diffusion_modifier_options()) {
           options.push_back(option);
         }
         // The depths on offer skip 2, so without this option a palette of 3 colours takes 4 bits,
         // and one of 17 takes 8.
         options.push_back(
             {"bits", 0, "N",
              "the BMP's bits per pixel, 1, 4 or 8 (the fewest that hold the "
              "palette)"});
         for (const OptionDefinition& option :
              {kResize, kFit, kJobs, kMaxPixelsOption, kQuiet}) {
           options.push_back(option);
         }
         options.push_back(kHelp);
         return options;
       }(),
       run_palette},
      {"palettes",
       "",
       "list the built-in palettes and where their colours come from",
       "Prints each built-in palette's name, as --palette takes it, its\n"
       "number of colours, its title and its source. Each is a GIMP palette\n"
       "file, compiled into the tool and installed under\n"
       "share/kvodither/palettes. --palette list prints the same.",
       {kHelp},
       run_palettes},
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
       "[--input PICTURE] [DIR]",
       "run every method on a test picture or yours; write DIR/index.html",
       "Runs every method on a picture and writes the results with an\n"
       "index.html page that shows them side by side with their settings,\n"
       "times and file sizes: levels, every kernel, threshold dithers, fixed\n"
       "and adaptive palettes, greys and black and white. Without --input\n"
       "the tool makes a test picture (gradients, a colour wheel, fine\n"
       "detail and a transparent region). DIR defaults to out.",
       {{"input", 0, "PICTURE", "your own picture instead of the test picture"},
        kQuiet,
        kHelp},
       run_demo},
  };
  return commands;
}

// These texts are already broken into lines and end without a newline; tool_help adds the title
// line before and the newline after. Numbers and option names in them are prose and have to be
// kept in step with the definitions above.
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
    {"Palettes",
     "diffuse, matrix, bluenoise, random and palette dither onto a palette\n"
     "with --palette NAME|FILE, --colors N (built for each picture by the\n"
     "library), --grey N or --mono (the picture made grey first); 'kvodither\n"
     "palettes' lists the built-in palettes and where their colours come\n"
     "from."},
    {"Exit status",
     "0 when done, 1 when a file failed (missing, not a picture the tool\n"
     "reads, damaged, too large, or not writable), 2 for a wrong command\n"
     "line."},
};

}  // namespace

std::span<const HelpTopic> help_topics() { return kTopics; }

std::span<const Subcommand> subcommands() { return table(); }

// Searches by exact, case-sensitive name. An unknown name gives a null pointer, so a caller with a
// name typed by the user has to test the result; the demo can use it directly because its command
// names are fixed entries of the table.
const Subcommand* find_subcommand(std::string_view name) {
  // Changed before the search, so the table needs one entry and the caller finds the name
  // "posterize" in it for both spellings.
  if (name == "posterise") name = "posterize";
  for (const Subcommand& command : table()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

std::string subcommand_help(const Subcommand& command) {
  // The blank lines between usage, details and options are added here, so a details text needs no
  // newline at its end. For zoom the first line reads "Usage: kvodither zoom INPUT... -o OUTPUT
  // --factor N".
  return "Usage: kvodither " + std::string(command.name) + " " +
         std::string(command.synopsis) + "\n\n" + std::string(command.details) +
         "\n\nOptions:\n" + format_options(command.options) +
         [&] {
           // A command without examples adds nothing, not even the blank line that would set them
           // off from the options.
           const std::string examples =
               examples_text(command_examples(command.name));
           return examples.empty() ? examples : "\n" + examples;
         }();
}

// Puts together the introduction with the library's version, a line per command, the general
// topics and the first examples. Commands and topics come from their tables, so a new one appears
// without an edit here.
std::string tool_help() {
  std::string text =
      "Usage: kvodither COMMAND [options] ...\n\n"
      "Reduces the colours of pictures with kvoDither " +
      std::to_string(kvoDitherVersion()) +
      ":\nposterises and dithers them onto a few levels per channel or onto "
      "any\npalette, grey or black and white, and writes indexed BMP and PNG "
      "files.\n\nCommands:\n";
  for (const Subcommand& command : table()) {
    // Pads the name to 12 columns so that the summaries line up: "zoom" gets 8 spaces, "bluenoise"
    // 3. Names must stay shorter than 12 characters: at 12 nothing separates name and summary, and
    // beyond that the unsigned subtraction wraps to a huge count, for which std::string throws.
    text += "  " + std::string(command.name) +
            std::string(12 - command.name.size(), ' ') +
            std::string(command.summary) + "\n";
  }
  for (const HelpTopic& topic : kTopics) {
    text += "\n" + std::string(topic.title) + ":\n" + std::string(topic.text) +
            "\n";
  }
  text += "\n" + examples_text(first_examples());
  text += "\n'kvodither COMMAND --help' tells more; 'man kvodither' tells all.\n";
  return text;
}

}  // namespace kvodither
