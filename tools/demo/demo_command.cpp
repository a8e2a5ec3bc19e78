#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/command_io.h"
#include "cli/level_options.h"
#include "cli/subcommands.h"
#include "demo/demo_page.h"
#include "demo/demo_picture.h"
#include "io/output_file.h"
#include "io/standard_output.h"
#include "images/png_writer.h"
#include "kvoDither.h"
#include "library_calls/dib_image.h"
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

constexpr int32_t kDetailFactor = 4;

template <typename Work>
double milliseconds_of(Work work) {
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
  DemoWriter(std::filesystem::path folder, bool quiet, size_t methods)
      : folder_(std::move(folder)), bar_(progress_wanted(quiet)) {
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

  void write_bmp(const std::string& name, const IndexedPicture& picture,
                 int32_t bits) {
    save_library_bmp((folder_ / name).string(), picture, bits);
    ++files_;
  }

  // A card for a result: the picture and its enlarged detail.
  DemoCard card(const std::string& name, const ArgbImage& result,
                std::string title, std::string command, std::string note,
                double milliseconds) {
    const DemoRegion region = kDemoDetail;
    write(name + ".png", result);
    write(name + "-detail.png",
          zoom(crop(result, region.x, region.y, region.width, region.height),
               kDetailFactor));
    DemoCard made;
    made.title = std::move(title);
    made.command = std::move(command);
    made.note = std::move(note);
    made.image = name + ".png";
    made.detail = name + "-detail.png";
    made.files = {made.image};
    made.milliseconds = milliseconds;
    return made;
  }

 private:
  void write_bytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    write_output_file((folder_ / name).string(), bytes);
    ++files_;
  }

  std::filesystem::path folder_;
  ProgressBar bar_;
  size_t stage_ = 0;
  int files_ = 0;
};

std::string levels_option(uint32_t steps) {
  const std::string text = describe_levels(steps);
  return "--levels " + text.substr(0, text.find(' '));
}

// "kvodither COMMAND original.png -o OUTPUT OPTIONS": run in the demo's
// folder, it makes the same file as the demo.
std::string command_line(const std::string& command, const std::string& output,
                         const std::string& options) {
  return "kvodither " + command + " original.png -o " + output +
         (options.empty() ? "" : " " + options);
}

std::vector<DemoCard> reducer_cards(DemoWriter& writer,
                                    const ArgbImage& picture, uint32_t steps,
                                    const ArgbImage& noise, bool every_method) {
  std::vector<DemoCard> cards;
  const std::string levels = levels_option(steps);
  const std::string suffix =
      "-" + std::to_string(largest_step_count(steps) + 1);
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
    if (!every_method && &kernel != &default_kernel()) continue;
    const std::string name(kernel.name);
    run("diffuse-" + name, std::string(kernel.title), "diffuse",
        "--kernel " + name, std::string(kernel.note),
        [&](ArgbImage& image) { diffuse_image(image, kernel, steps, writer.bar()); });
  }
  if (every_method) {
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

std::vector<DemoCard> palette_cards(DemoWriter& writer,
                                    const ArgbImage& picture) {
  std::vector<DemoCard> cards;
  const Dib24 dib = to_dib24(picture);
  struct PaletteMethod {
    std::string name;
    std::string title;
    std::string option;
    int32_t colors;  // 0 for a built-in palette
    std::string builtin;
  };
  const PaletteMethod methods[] = {
      {"palette-median-cut-16", "Median cut, 16 colours", "--colors 16", 16,
       ""},
      {"palette-median-cut-256", "Median cut, 256 colours", "", 256, ""},
      {"palette-web216", "Web palette, 216 colours", "--palette web216", 0,
       "web216"},
      {"palette-vga16", "VGA, 16 colours", "--palette vga16", 0, "vga16"},
      {"palette-grey4", "Four greys", "--palette grey4", 0, "grey4"},
      {"palette-bw", "Black and white, 1 bit", "--palette bw", 0, "bw"},
  };
  for (const PaletteMethod& method : methods) {
    writer.next_method(method.name);
    IndexedPicture indexed;
    std::string how;
    const double spent = milliseconds_of([&] {
      std::vector<uint32_t> palette;
      if (method.colors > 0) {
        PaletteSource source = PaletteSource::census;
        palette = choose_palette(dib, method.colors, &source);
        how = source == PaletteSource::census ? "the picture's own colours"
                                              : "the library's palette builder";
      } else {
        palette = *builtin_palette(method.builtin);
        how = "a built-in palette";
      }
      indexed = map_dib_to_palette(dib, palette, writer.bar());
    });
    const int32_t bits = bits_for_palette(indexed.palette.size());
    writer.write_bmp(method.name + ".bmp", indexed, bits);
    DemoCard card = writer.card(
        method.name, indexed_to_argb(indexed), method.title,
        command_line("palette", method.name + ".bmp", method.option),
        std::to_string(indexed.palette.size()) + " colours from " + how + ", " +
            std::to_string(bits) +
            "-bit BMP. Laid over white: a BMP has no alpha.",
        spent);
    card.files = {method.name + ".bmp"};
    card.palette = indexed.palette;
    cards.push_back(std::move(card));
  }
  return cards;
}

std::vector<DemoCard> utility_cards(DemoWriter& writer,
                                    const ArgbImage& picture,
                                    const ArgbImage& noise, double noise_ms) {
  std::vector<DemoCard> cards;
  ArgbImage filled = picture;
  writer.next_method("fill");
  const double fill_ms =
      milliseconds_of([&] { fill(filled, 0x3366CC, writer.bar()); });
  cards.push_back(
      writer.card("fill", filled, "Fill",
                  command_line("fill", "fill.png", "--color 3366cc"),
                  "kvoDrawRGB: every visible pixel takes the colour "
                  "and keeps its alpha.",
                  fill_ms));

  const ArgbImage quarter = crop(picture, 0, 0, 160, 120);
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
  cards.push_back(zoom_card);

  writer.write("blue-noise-texture.png", zoom(noise, 5));
  DemoCard noise_card;
  noise_card.title = "The built-in blue-noise texture";
  noise_card.note =
      "What kvodither bluenoise uses unless given a noise file: 64 x 64 "
      "void-and-cluster ranks, made by the tool, here enlarged five "
      "times. The time is its making.";
  noise_card.image = "blue-noise-texture.png";
  noise_card.files = {noise_card.image};
  noise_card.milliseconds = noise_ms;
  cards.push_back(noise_card);

  const ThresholdMatrix matrix = bayer_matrix(8);
  ArgbImage shown = blank_image(8, 8);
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

int run_demo(const ParsedArguments& arguments) {
  const auto& operands = arguments.operands();
  if (operands.size() > 1) {
    throw UsageError("one DIR expected, got '" + operands[1] + "' as well");
  }
  const std::filesystem::path folder = operands.empty() ? "out" : operands[0];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder)) {
    throw file_failure(folder.string(),
                       "cannot be made a folder: " + error.message());
  }
  const auto started = std::chrono::steady_clock::now();
  // A stage of the bar for each method: nine reducers at two levels and
  // four at four, six palettes, fill and zoom.
  DemoWriter writer(folder, arguments.has("quiet"), 9 + 4 + 6 + 2);
  const ArgbImage picture = demo_picture();

  ArgbImage noise;
  const double noise_ms =
      milliseconds_of([&] { noise = builtin_blue_noise(); });

  const Dib24 dib = to_dib24(picture);
  const int32_t colors = count_dib_colors(dib);
  const auto transparent = search(picture, 0x00000000u, 0x00FFFFFFu);
  const int32_t alpha = alpha_class(picture);
  DemoCard original = writer.card(
      "original", picture, "The test picture", "",
      std::to_string(colors) + " colours (kvodither count), " +
          std::string(describe_alpha_class(alpha)) + " (kvodither alpha)" +
          (transparent ? ", the first transparent one at column " +
                             std::to_string(transparent->column) + ", row " +
                             std::to_string(transparent->row) +
                             " (kvodither search --range 00000000,00ffffff)"
                       : std::string()) +
          ".",
      -1);

  std::vector<DemoSection> sections;
  sections.push_back(
      {"The test picture",
       "A colour wheel, ramps of hue, red, green, blue and grey, "
       "a zone plate and fine lines, and a sky with a transparent "
       "hole and an alpha ramp.",
       {original}});
  sections.push_back(
      {"Two levels per channel: eight colours",
       "Every reducer of the library with the same levels. Transparent pixels "
       "are left as they are and every pixel keeps its alpha.",
       reducer_cards(writer, picture, parse_level_list("2"), noise, true)});
  sections.push_back(
      {"Four levels per channel: 64 colours", "",
       reducer_cards(writer, picture, parse_level_list("4"), noise, false)});
  sections.push_back({"Palettes: indexed BMP files",
                      "Each pixel takes the nearest palette colour; the BMP is "
                      "written by the library, the picture shown is read back "
                      "from its indices.",
                      palette_cards(writer, picture)});
  sections.push_back({"Utilities and threshold sources", "",
                      utility_cards(writer, picture, noise, noise_ms)});

  const std::chrono::duration<double, std::milli> total =
      std::chrono::steady_clock::now() - started;
  const DemoRegion region = kDemoDetail;
  const DemoFacts facts{kvoDitherVersion(),
                        std::to_string(picture.width) + " x " +
                            std::to_string(picture.height) + " pixels",
                        "column " + std::to_string(region.x) + ", row " +
                            std::to_string(region.y) + " (" +
                            std::to_string(region.width) + " x " +
                            std::to_string(region.height) + ")",
                        total.count()};
  writer.write_text("index.html", demo_page_html(sections, facts));
  print_to_stdout("kvodither demo: wrote " + (folder / "index.html").string() +
                  " and " + std::to_string(writer.files() - 1) +
                  " more files\n");
  return 0;
}

}  // namespace kvodither
