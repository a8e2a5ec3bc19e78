/*
 * Runs the library's methods over one picture, the user's or a generated one, and writes the
 * results with an index.html that shows them side by side. run_demo prepares the folder, the
 * picture and the blue-noise texture, then calls a card builder for each group of methods. The
 * builders work on copies of the picture and pass results to one shared DemoWriter, which writes
 * and counts the files and makes most of the cards. A timed method must first call next_method,
 * and the stage count given to DemoWriter has to equal the number of those calls. The page is
 * written last, as it needs the finished cards and the total time.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_io.h"
#include "cli/diffusion_options.h"
#include "cli/level_options.h"
#include "cli/palette_options.h"
#include "cli/subcommands.h"
#include "demo/demo_page.h"
#include "demo/demo_picture.h"
#include "io/output_file.h"
#include "io/standard_output.h"
#include "images/image_reader.h"
#include "images/png_writer.h"
#include "io/input_file.h"
#include "kvoDither.h"
#include "library_calls/dib_image.h"
#include "library_calls/palette_dithers.h"
#include "library_calls/palette_pipeline.h"
#include "library_calls/pixel_utilities.h"
#include "library_calls/reducers.h"
#include "palettes/builtin_palettes.h"
#include "progress/progress_bar.h"
#include "thresholds/bayer_matrix.h"
#include "thresholds/blue_noise.h"
#include "tool_errors.h"

namespace kvodither {
namespace {

// For the generated picture, whose detail region is kDemoDetail; a user's picture takes the two
// constants below.
constexpr int32_t kDetailFactor = 4;
// A picture of the user's is shown at most this wide, its detail taken
// from the middle and enlarged three times.
constexpr int32_t kShownWidth = 480;
constexpr int32_t kUserDetailFactor = 3;

// The middle of the picture, 160 x 120 or the whole picture when smaller.
DemoRegion middle_region(const ArgbImage& picture) {
  // 480 / 3 gives 160 columns, so the enlarged detail is as wide as the picture is shown. A
  // picture of 1000 x 800 gives 160 x 120 at column 420, row 340; one of 100 x 200 gives 100 x 75
  // at column 0, row 62. The height follows from the width already found, not from the picture's.
  const int32_t width = std::min(picture.width, kShownWidth / kUserDetailFactor);
  const int32_t height = std::min(picture.height, width * 3 / 4);
  return {(picture.width - width) / 2, (picture.height - height) / 2, width,
          height};
}

template <typename Work>
double milliseconds_of(Work work) {
  // The steady clock never goes back, so setting the system time during a run cannot distort a
  // measurement. Callers copy, encode and write outside `work`, which leaves the method alone in
  // the figure.
  const auto started = std::chrono::steady_clock::now();
  work();
  const std::chrono::duration<double, std::milli> spent =
      std::chrono::steady_clock::now() - started;
  return spent.count();
}

// Writes the demo's files into one folder and builds the cards that show
// them.
class DemoWriter {
 public:
  // `methods` is the number of next_method calls to come, and each gets the same share of the bar
  // however long it takes. `detail` must lie inside the images later given to card(), which
  // therefore have the source picture's size.
  DemoWriter(std::filesystem::path folder, bool quiet, size_t methods,
             DemoRegion detail, int32_t detail_factor)
      : folder_(std::move(folder)),
        bar_(progress_wanted(quiet)),
        detail_(detail),
        detail_factor_(detail_factor) {
    bar_.begin("demo", std::vector<double>(methods, 1.0));
  }

  ProgressBar& bar() { return bar_; }
  int files() const { return files_; }

  // The next method's stage on the bar.
  void next_method(std::string name) { bar_.stage(stage_++, std::move(name)); }

  void write(const std::string& name, const ArgbImage& image) {
    write_bytes(name, encode_png(image));
  }

  void write_text(const std::string& name, const std::string& text) {
    write_bytes(name, std::vector<uint8_t>(text.begin(), text.end()));
  }

  // The library writes the BMP itself, so this does not pass through write_bytes and has to count
  // the file on its own.
  void write_bmp(const std::string& name, const IndexedPicture& picture,
                 int32_t bits) {
    save_library_bmp((folder_ / name).string(), picture, bits);
    ++files_;
  }

  // The size of a file written, in bytes.
  int64_t size_of(const std::string& name) const {
    // With an error code file_size does not throw for a file it cannot measure; the caller gets -1
    // instead.
    std::error_code error;
    const auto size = std::filesystem::file_size(folder_ / name, error);
    return error ? -1 : static_cast<int64_t>(size);
  }

  // A card for a result: the picture and its enlarged detail.
  DemoCard card(const std::string& name, const ArgbImage& result,
                std::string title, std::string command, std::string note,
                double milliseconds) {
    // Adds two files to the folder, so `name` must differ from that of any other card. The size is
    // read back from the disk and has to be taken after the write. A caller may still change the
    // card it gets, as palette_card does for a BMP.
    write(name + ".png", result);
    write(name + "-detail.png",
          zoom(crop(result, detail_.x, detail_.y, detail_.width,
                    detail_.height),
               detail_factor_));
    DemoCard made;
    made.title = std::move(title);
    made.command = std::move(command);
    made.note = std::move(note);
    made.image = name + ".png";
    made.detail = name + "-detail.png";
    made.files = {made.image};
    made.milliseconds = milliseconds;
    made.bytes = size_of(made.image);
    return made;
  }

 private:
  void write_bytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    write_output_file((folder_ / name).string(), bytes);
    // Counted after the write has returned, so a write that throws is not included.
    ++files_;
  }

  std::filesystem::path folder_;
  ProgressBar bar_;
  DemoRegion detail_;
  int32_t detail_factor_;
  // Index of the stage that next_method starts next. It only rises, so the order of the calls is
  // the order on the bar.
  size_t stage_ = 0;
  int files_ = 0;
};

std::string levels_option(uint32_t steps) {
  // Takes the description up to its first space as the value of --levels, so that picture and
  // command line come from the same step counts. Without a space find returns npos and the whole
  // text is used.
  const std::string text = describe_levels(steps);
  return "--levels " + text.substr(0, text.find(' '));
}

// "kvodither COMMAND original.png -o OUTPUT OPTIONS": run in the demo's
// folder, it makes the same file as the demo.
std::string command_line(const std::string& command, const std::string& output,
                         const std::string& options) {
  // The space is added only when there are options, so none trails. For fill this gives "kvodither
  // fill original.png -o fill.png --color 3366cc".
  return "kvodither " + command + " original.png -o " + output +
         (options.empty() ? "" : " " + options);
}

// Makes a card per reducer at one setting of levels. With every_method there are 14: posterize,
// nine kernels, random, blue noise and two Bayer sizes; without it 4: posterize, the default
// kernel, blue noise and Bayer 8 x 8. run_demo has both numbers in its stage count, so a reducer
// added here changes that sum too.
std::vector<DemoCard> reducer_cards(DemoWriter& writer,
                                    const ArgbImage& picture, uint32_t steps,
                                    const ArgbImage& noise, bool every_method) {
  std::vector<DemoCard> cards;
  const std::string levels = levels_option(steps);
  // A step count is one less than its levels, so the list "2" gives "-2" and "4" gives "-4". This
  // keeps posterize-2.png and posterize-4.png apart in the one folder.
  const std::string suffix =
      "-" + std::to_string(largest_step_count(steps) + 1);
  // Takes one method from its stage on the bar to its finished card. `reduce` changes the image in
  // place, so each run starts with a fresh copy; otherwise a method would dither the output of the
  // one before.
  auto run = [&](const std::string& name, std::string title,
                 const std::string& command, const std::string& options,
                 std::string note, auto reduce) {
    ArgbImage result = picture;
    writer.next_method(name);
    const double spent = milliseconds_of([&] { reduce(result); });
    const std::string file = name + suffix;
    cards.push_back(writer.card(
        file, result, std::move(title),
        command_line(command, file + ".png",
                     options.empty() ? levels : options + " " + levels),
        std::move(note), spent));
  };
  run("posterize", "Posterise", "posterize", "",
      "Nearest level, no dither: bands.",
      [&](ArgbImage& image) { posterize_image(image, steps, writer.bar()); });
  for (const NamedKernel& kernel : named_kernels()) {
    // Compares addresses and not names, so default_kernel() has to refer to an element of the list
    // that named_kernels() gives.
    if (!every_method && &kernel != &default_kernel()) continue;
    const std::string name(kernel.name);
    DiffusionSettings settings;
    settings.kernel = &kernel;
    run("diffuse-" + name, std::string(kernel.title), "diffuse",
        "--kernel " + name, std::string(kernel.note), [&](ArgbImage& image) {
          diffuse_image(image, settings, steps, writer.bar());
        });
  }
  if (every_method) {
    // The seed in the option text and the 1 passed to the library must agree, or the command on
    // the card would make another picture.
    run("random", "Random thresholds", "random", "--seed 1",
        "White noise: grainy, grey stays grey.", [&](ArgbImage& image) {
          random_dither_image(image, steps, 1, writer.bar());
        });
  }
  run("bluenoise", "Blue noise", "bluenoise", "",
      "The built-in 64 x 64 void-and-cluster texture: fine grain, no pattern.",
      [&](ArgbImage& image) {
        noise_dither_image(image, noise, steps, writer.bar());
      });
  for (int side : {4, 8}) {
    if (!every_method && side == 4) continue;
    const std::string bayer = "bayer" + std::to_string(side);
    const ThresholdMatrix matrix = bayer_matrix(side);
    run("matrix-" + bayer,
        "Bayer " + std::to_string(side) + " x " + std::to_string(side),
        "matrix", "--matrix " + bayer, "Ordered dither: a regular cross-hatch.",
        [&](ArgbImage& image) {
          matrix_dither_image(image, matrix, steps, writer.bar());
        });
  }
  return cards;
}

// One dither onto a palette as a command of the tool runs it; its options
// go through the command's own parser, so that the card's command line
// makes the same file.
struct PaletteMethod {
  std::string file;     // without its extension
  std::string title;
  std::string command;  // diffuse, matrix, bluenoise, random or palette
  std::string options;  // as the command line gives them
  std::string note;
};

ParsedArguments parsed_options(const PaletteMethod& method) {
  // Splits at white space and knows no quotes, so an option value cannot contain a space. "--mono
  // --kernel atkinson" gives three words; an empty text gives none and leaves the command at its
  // defaults. The method's command must be an entry of the subcommand table.
  std::vector<std::string> words;
  std::istringstream stream(method.options);
  for (std::string word; stream >> word;) words.push_back(word);
  return parse_arguments(words, find_subcommand(method.command)->options);
}

// Follows one of two paths. The palette command maps the picture to indices and writes a BMP, with
// a PNG beside it for the page; the other commands dither a copy and write PNG alone. Settings are
// taken from the parsed options, so editing a PaletteMethod changes the picture and its command
// line together.
DemoCard palette_card(DemoWriter& writer, const ArgbImage& picture,
                      const ArgbImage& noise, const PaletteMethod& method) {
  writer.next_method(method.file);
  const ParsedArguments arguments = parsed_options(method);
  const bool palette_command = method.command == "palette";
  // With no palette option, as for palette-256, the choice falls back to 256 colours and no greys.
  const PaletteChoice choice =
      palette_choice(arguments).value_or(PaletteChoice{"", 256, 0});
  const std::vector<uint32_t> fixed = fixed_palette(choice);
  // The kernel option has a different name in each command. The result matters to palette and
  // diffuse; the threshold dithers do not read it.
  const std::optional<DiffusionSettings> settings = diffusion_settings(
      arguments, palette_command ? "dither" : "kernel");
  // Declared outside the timed lambda because the card needs the palette once the work is done.
  std::vector<uint32_t> palette;
  if (palette_command) {
    IndexedPicture indexed;
    PaletteSource source = PaletteSource::census;
    const double spent = milliseconds_of([&] {
      indexed = map_to_palette(picture, fixed, choice.greys > 0,
                               choice.colors > 0 ? choice.colors : 256,
                               settings, writer.bar(), &source);
    });
    // Taken from the palette that came out and not from the number asked for, since a picture with
    // few colours may need fewer bits. The command chooses the same way when --bits is not given.
    const int32_t bits = bits_for_palette(indexed.palette.size());
    const std::string file = method.file + ".bmp";
    writer.write_bmp(file, indexed, bits);
    // card() writes a PNG made from the indices and enters its name and size. The assignments
    // after it put the BMP in their place, because that is the file the command line makes; the
    // image on the page remains the PNG.
    DemoCard card =
        writer.card(method.file, indexed_to_argb(indexed), method.title,
                    command_line("palette", file, method.options),
                    method.note + " " + std::to_string(bits) +
                        "-bit BMP, laid over white: a BMP has no alpha.",
                    spent);
    card.files = {file};
    card.bytes = writer.size_of(file);
    card.palette = indexed.palette;
    return card;
  }
  ArgbImage result = picture;
  // Bayer 8 x 8 is the matrix command's default, so a card that names no matrix still matches its
  // command line. It is built before the clock starts and stays out of the time.
  const ThresholdMatrix matrix = bayer_matrix(8);
  const double spent = milliseconds_of([&] {
    // Has to come before the dither: --grey and --mono work on a grey version of the picture, and
    // the palette returned here is what the calls below dither onto.
    palette = prepare_for_palette(choice, fixed, result);
    if (palette.empty()) return;
    // The spread belongs to the threshold dithers. The diffuse branch passes none on, so its 0 is
    // never used.
    const int32_t spread =
        method.command == "diffuse" ? 0 : spread_argument(arguments, true);
    if (method.command == "diffuse") {
      diffuse_onto_palette(result, palette, *settings, nullptr, writer.bar());
    } else if (method.command == "matrix") {
      ordered_onto_palette(result, palette, matrix, spread, writer.bar());
    } else if (method.command == "bluenoise") {
      noise_onto_palette(result, palette, noise, spread, writer.bar());
    } else {
      random_onto_palette(result, palette, 1, spread, writer.bar());
    }
  });
  DemoCard card = writer.card(
      method.file, result, method.title,
      command_line(method.command, method.file + ".png", method.options),
      method.note, spent);
  card.palette = palette;
  return card;
}

// Makes an error-diffusion card per built-in palette and then an ordered one onto EGA to compare.
// Black and white and the greys are passed over, as grey_cards shows those. run_demo counts on
// three palettes being skipped, so adding or removing one named "bw" or "grey..." changes its sum.
std::vector<DemoCard> fixed_palette_cards(DemoWriter& writer,
                                          const ArgbImage& picture,
                                          const ArgbImage& noise) {
  std::vector<DemoCard> cards;
  for (const BuiltinPalette& palette : builtin_palettes()) {
    if (palette.name == "bw" || palette.name.starts_with("grey")) continue;
    const std::string name(palette.name);
    cards.push_back(palette_card(
        writer, picture, noise,
        {"diffuse-" + name, std::string(palette.title), "diffuse",
         "--palette " + name,
         "Floyd-Steinberg onto the built-in palette: " +
             std::string(palette.source)}));
  }
  cards.push_back(palette_card(
      writer, picture, noise,
      {"matrix-ega", "EGA, ordered", "matrix", "--palette ega",
       "Bayer 8 x 8 onto EGA, the spread taken from the palette."}));
  return cards;
}

std::vector<DemoCard> adaptive_palette_cards(DemoWriter& writer,
                                             const ArgbImage& picture,
                                             const ArgbImage& noise) {
  // The first field is both the stage's name and the file's, so it must be unique across the
  // sections, which share one folder. The empty options of palette-256 run the command with its
  // defaults. run_demo counts these entries as 4 stages.
  const PaletteMethod methods[] = {
      {"palette-16", "16 colours, diffused", "palette", "--colors 16",
       "The library's palette for the picture, Floyd-Steinberg."},
      {"palette-16-nearest", "16 colours, nearest", "palette",
       "--colors 16 --dither none",
       "The same palette, each pixel its nearest colour: bands."},
      {"palette-256", "256 colours, diffused", "palette", "",
       "The default of the palette command."},
      {"bluenoise-16", "16 colours, blue noise", "bluenoise", "--colors 16",
       "Thresholds from the blue-noise texture."},
  };
  std::vector<DemoCard> cards;
  for (const PaletteMethod& method : methods) {
    cards.push_back(palette_card(writer, picture, noise, method));
  }
  return cards;
}

std::vector<DemoCard> grey_cards(DemoWriter& writer, const ArgbImage& picture,
                                 const ArgbImage& noise) {
  // Six entries, which run_demo counts as 6 stages. What the options leave out stays at the
  // command's default, so the Atkinson card has its rows all left to right, while the last entry
  // asks for serpentine.
  const PaletteMethod methods[] = {
      {"palette-mono", "Black and white, 1 bit", "palette", "--mono",
       "Grey first, then Floyd-Steinberg onto black and white."},
      {"diffuse-mono-atkinson", "Black and white, Atkinson", "diffuse",
       "--mono --kernel atkinson",
       "Three quarters of the error: crisp, lost shadows."},
      {"bluenoise-mono", "Black and white, blue noise", "bluenoise", "--mono",
       "Fine grain, no pattern."},
      {"matrix-mono", "Black and white, Bayer", "matrix", "--mono", "The regular cross-hatch of Bayer 8 x 8."},
      {"diffuse-grey4", "Four greys", "diffuse", "--grey 4",
       "Floyd-Steinberg onto 0, 85, 170 and 255."},
      {"diffuse-grey16-serpentine", "Sixteen greys, serpentine", "diffuse",
       "--grey 16 --serpentine",
       "Odd rows right to left."},
  };
  std::vector<DemoCard> cards;
  for (const PaletteMethod& method : methods) {
    cards.push_back(palette_card(writer, picture, noise, method));
  }
  return cards;
}

// Returns four cards: fill and zoom, which are timed here and take a stage each, and two pictures
// of threshold sources, which take none. The last three are put together by hand because card()
// cuts the detail region out of its image, and that region fits images of the source picture's
// size.
std::vector<DemoCard> utility_cards(DemoWriter& writer,
                                    const ArgbImage& picture,
                                    const ArgbImage& noise, double noise_ms) {
  std::vector<DemoCard> cards;
  ArgbImage filled = picture;
  writer.next_method("fill");
  // The colour stands here and again in the command line below, and the two must agree. Its top
  // byte is 0, so no alpha changes.
  const double fill_ms =
      milliseconds_of([&] { fill(filled, 0x3366CC, writer.bar()); });
  cards.push_back(
      writer.card("fill", filled, "Fill",
                  command_line("fill", "fill.png", "--color 3366cc"),
                  "kvoDrawRGB: every visible pixel takes the colour "
                  "and keeps its alpha.",
                  fill_ms));

  const ArgbImage quarter = crop(picture, 0, 0, 160, 120);
  // Has to be in the folder because the command on the zoom card reads quarter.png and not
  // original.png.
  writer.write("quarter.png", quarter);
  ArgbImage enlarged;
  writer.next_method("zoom");
  const double zoom_ms = milliseconds_of([&] { enlarged = zoom(quarter, 2); });
  writer.write("zoom.png", enlarged);
  DemoCard zoom_card;
  zoom_card.title = "Zoom";
  zoom_card.command = "kvodither zoom quarter.png -o zoom.png --factor 2";
  zoom_card.note =
      "kvoZoom of the top left quarter: every pixel a 2 x 2 block.";
  zoom_card.image = "zoom.png";
  zoom_card.files = {"zoom.png", "quarter.png"};
  zoom_card.milliseconds = zoom_ms;
  zoom_card.bytes = writer.size_of("zoom.png");
  cards.push_back(zoom_card);

  // 64 x 5 is 320 pixels a side, the same as 8 x 40 for the matrix below, so both sources come out
  // equally large.
  writer.write("blue-noise-texture.png", zoom(noise, 5));
  DemoCard noise_card;
  noise_card.title = "The built-in blue-noise texture";
  noise_card.note =
      "What kvodither bluenoise uses unless given a noise file: 64 x 64 "
      "void-and-cluster ranks, made by the tool, here enlarged five "
      "times. The time is its making.";
  noise_card.image = "blue-noise-texture.png";
  noise_card.files = {noise_card.image};
  // Measured by run_demo, where the texture is made once for the whole demo.
  noise_card.milliseconds = noise_ms;
  cards.push_back(noise_card);

  const ThresholdMatrix matrix = bayer_matrix(8);
  ArgbImage shown = blank_image(8, 8);
  // One pixel stands for one matrix cell, so the matrix must hold at least 64 values. Times 4, the
  // values 0 to 63 become greys from 0 to 252, which use nearly the whole range and still fit in 8
  // bits.
  for (size_t i = 0; i < shown.pixels.size(); ++i) {
    const auto v = static_cast<uint32_t>(matrix.values[i] * 4);
    shown.pixels[i] = argb(0xFF, v, v, v);
  }
  writer.write("bayer8-matrix.png", zoom(shown, 40));
  DemoCard matrix_card;
  matrix_card.title = "The Bayer 8 x 8 matrix";
  matrix_card.note =
      "What kvodither matrix uses by default: its values 0 to "
      "63 as greys, enlarged 40 times.";
  matrix_card.image = "bayer8-matrix.png";
  matrix_card.files = {matrix_card.image};
  cards.push_back(matrix_card);
  return cards;
}

}  // namespace

// Checks the operands, makes the folder and runs the sections in page order. Errors leave as
// exceptions and 0 is returned at the end, so a demo that fails midway can leave pictures in the
// folder without a new index.html.
int run_demo(const ParsedArguments& arguments) {
  const auto& operands = arguments.operands();
  if (operands.size() > 1) {
    throw UsageError("one DIR expected, got '" + operands[1] + "' as well");
  }
  const std::filesystem::path folder = operands.empty() ? "out" : operands[0];
  std::error_code error;
  // With an error code this does not throw, and a folder that exists already is no error. The
  // is_directory test covers a path that leads to something else.
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder)) {
    throw file_failure(folder.string(),
                       "cannot be made a folder: " + error.message());
  }
  const auto input = arguments.value("input");
  const ArgbImage picture = input ? read_image(*input) : demo_picture();
  const DemoRegion detail = input ? middle_region(picture) : kDemoDetail;
  // Starts after the picture is loaded, so the total takes in the texture, the methods and the
  // writing of their files, but not the reading of the input.
  const auto started = std::chrono::steady_clock::now();
  // A stage of the bar for each method: 14 reducers at two levels and 4 at
  // four, each fixed palette but the greys and one more, 4 adaptive
  // palettes, 6 greys, fill and zoom.
  const size_t fixed = builtin_palettes().size() - 3 + 1;
  DemoWriter writer(folder, arguments.has("quiet"), 14 + 4 + fixed + 4 + 6 + 2,
                    detail, input ? kUserDetailFactor : kDetailFactor);
  // Made once and shared by the blue-noise methods and the texture's own card, which shows this
  // time.
  ArgbImage noise;
  const double noise_ms =
      milliseconds_of([&] { noise = builtin_blue_noise(); });

  const Dib24 dib = to_dib24(picture);
  const int32_t colors = count_dib_colors(dib);
  // These bounds take in every colour with alpha 0, so a hit is the first fully transparent pixel.
  // The note gives the same range as a command, and leaves that part out when nothing is found.
  const auto transparent = search(picture, 0x00000000u, 0x00FFFFFFu);
  const int32_t alpha = alpha_class(picture);
  // Written before the methods run, as original.png is what their command lines read. No method is
  // involved here: the card takes no stage, has an empty command and carries -1 for its time.
  DemoCard original = writer.card(
      "original", picture, input ? "Your picture" : "The test picture", "",
      std::to_string(colors) + " colours (kvodither count), " +
          std::string(describe_alpha_class(alpha)) + " (kvodither alpha)" +
          (transparent ? ", the first transparent one at column " +
                             std::to_string(transparent->column) + ", row " +
                             std::to_string(transparent->row) +
                             " (kvodither search --range 00000000,00ffffff)"
                       : std::string()) +
          ".",
      -1);

  // The cards of a section are finished before the next push_back begins, so the stages of the
  // bar, the work and the page follow the same order.
  std::vector<DemoSection> sections;
  sections.push_back(
      {input ? "Your picture" : "The test picture",
       input ? shown_name(*input) + ", written again as original.png, "
                                    "which the commands below read."
             : "A colour wheel, ramps of hue, red, green, blue and grey, "
               "a zone plate and fine lines, and a sky with a transparent "
               "hole and an alpha ramp.",
       {original}});
  sections.push_back(
      {"Two levels per channel: eight colours",
       "Every reducer of the library with the same levels. Transparent pixels "
       "are left as they are and every pixel keeps its alpha.",
       reducer_cards(writer, picture, parse_level_list("2"), noise, true)});
  // The false picks the set of 4 cards, which can be compared with the same methods at two levels
  // above.
  sections.push_back(
      {"Four levels per channel: 64 colours", "",
       reducer_cards(writer, picture, parse_level_list("4"), noise, false)});
  sections.push_back(
      {"Fixed palettes",
       "The built-in palettes (kvodither palettes lists them), each dithered "
       "onto by error diffusion; transparent pixels stay as they are.",
       fixed_palette_cards(writer, picture, noise)});
  sections.push_back(
      {"Adaptive palettes",
       "Palettes the library builds for the picture (median cut, refined by "
       "k-means). The palette command writes indexed BMP files through the "
       "library; the picture shown is read back from their indices.",
       adaptive_palette_cards(writer, picture, noise)});
  sections.push_back(
      {"Black and white, and greys",
       "--mono and --grey N make the picture grey (Rec. 601 luma) and dither "
       "it onto black and white or N greys in one step.",
       grey_cards(writer, picture, noise)});
  sections.push_back({"Utilities and threshold sources", "",
                      utility_cards(writer, picture, noise, noise_ms)});

  // Read before the page is written, since the page receives it through the facts; writing
  // index.html is not part of the total.
  const std::chrono::duration<double, std::milli> total =
      std::chrono::steady_clock::now() - started;
  const DemoRegion region = detail;
  // The last field limits the shown width: a picture 1200 pixels wide gives 480, one of 480 or
  // less gives 0.
  const DemoFacts facts{kvoDitherVersion(),
                        std::to_string(picture.width) + " x " +
                            std::to_string(picture.height) + " pixels",
                        "column " + std::to_string(region.x) + ", row " +
                            std::to_string(region.y) + " (" +
                            std::to_string(region.width) + " x " +
                            std::to_string(region.height) + ")",
                        total.count(),
                        input ? kUserDetailFactor : kDetailFactor,
                        input.has_value(),
                        picture.width > kShownWidth ? kShownWidth : 0};
  writer.write_text("index.html", demo_page_html(sections, facts));
  // The message names index.html by itself, so 1 is taken off the count. That file has been
  // counted by now, which is why the message follows the write.
  print_to_stdout("kvodither demo: wrote " + (folder / "index.html").string() +
                  " and " + std::to_string(writer.files() - 1) +
                  " more files\n");
  return 0;
}

}  // namespace kvodither
