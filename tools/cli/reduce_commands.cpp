/*
 * Runs the dithers and the posteriser, each onto levels per channel or, for all but posterize,
 * onto a palette. A command reads its options, picks one of the two shared runners and passes it a
 * `prepare` function. The runner plans the files, calls `prepare` once to load any noise or
 * matrix, and applies the function it gets back to each picture through transform_each. The inner
 * functions hold references to the command's local variables, so they must not outlive the call to
 * the runner.
 */
#include <string>

#include "cli/command_io.h"
#include "cli/diffusion_options.h"
#include "cli/level_options.h"
#include "cli/named_sources.h"
#include "cli/palette_options.h"
#include "cli/subcommands.h"
#include "io/input_file.h"
#include "images/image_reader.h"
#include "library_calls/palette_dithers.h"
#include "library_calls/reducers.h"
#include "progress/progress_bar.h"
#include "thresholds/bayer_matrix.h"
#include "thresholds/blue_noise.h"
#include "thresholds/matrix_files.h"
#include "tool_errors.h"

namespace kvodither {
namespace {

constexpr int32_t kDefaultLevels = 2;

// The steps every reducer shares, in the order that reports a wrong command
// line before any file is read: the files and their formats, then
// `prepare()`, which reads the reducer's own files (noise, matrix) and
// returns the reduction; then for each input the reading, the reduction and
// the writing.
template <typename Prepare>
int run_reducer(const ParsedArguments& arguments, std::string_view command,
                const std::string& label, Prepare prepare) {
  const std::vector<FileJob> jobs = plan_file_jobs(arguments, kPictureFormats);
  // Called once, after planning, so a mistake in the file arguments shows up before a noise or
  // matrix file is read, and what is loaded serves every picture.
  const auto reduce = prepare();
  return transform_each(arguments, jobs, command, label,
                        [&](ArgbImage image, ProgressBar& bar) {
                          reduce(image, bar);
                          return image;
                        });
}

// The same onto a palette: the palette is read once after the files are
// planned (a built-in, a file or the greys), or built for each picture;
// `prepare()` returns dither(image, palette, bar). A picture with no
// visible pixel is written as it is.
template <typename Prepare>
int run_onto_palette(const ParsedArguments& arguments,
                     std::string_view command, const PaletteChoice& choice,
                     Prepare prepare) {
  // Refused first, because the palette path never calls levels_argument and would otherwise ignore
  // --levels and --steps silently.
  refuse_levels_with_palette(arguments);
  const std::vector<FileJob> jobs = plan_file_jobs(arguments, kPictureFormats);
  const std::vector<uint32_t> fixed = fixed_palette(choice);
  const auto dither = prepare();
  return transform_each(
      arguments, jobs, command,
      std::string(command) + " onto " + describe_choice(choice),
      [&](ArgbImage image, ProgressBar& bar) {
        // This may turn the image grey in place, so it has to run before the dither. The image is
        // this function's own by-value parameter, which is then returned as the result.
        const std::vector<uint32_t> palette =
            prepare_for_palette(choice, fixed, image);
        if (!palette.empty()) dither(image, palette, bar);
        return image;
      });
}

}  // namespace

int run_posterize(const ParsedArguments& arguments) {
  // Parsed before the runner starts, so a bad level list is reported ahead of any problem with the
  // files.
  const uint32_t steps = levels_argument(arguments, kDefaultLevels);
  return run_reducer(arguments, "posterize", "posterize", [&] {
    return [&](ArgbImage& image, ProgressBar& bar) {
      posterize_image(image, steps, bar);
    };
  });
}

int run_diffuse(const ParsedArguments& arguments) {
  if (listed_palettes(arguments)) return 0;
  // The dereference relies on diffusion_settings returning an empty result only for "dither"; for
  // "kernel" it gives settings or throws.
  const DiffusionSettings settings = *diffusion_settings(arguments, "kernel");
  if (const auto choice = palette_choice(arguments)) {
    return run_onto_palette(arguments, "diffuse", *choice, [&] {
      return [&](ArgbImage& image, const std::vector<uint32_t>& palette,
                 ProgressBar& bar) {
        diffuse_onto_palette(image, palette, settings, nullptr, bar);
      };
    });
  }
  const uint32_t steps = levels_argument(arguments, kDefaultLevels);
  return run_reducer(
      arguments, "diffuse", "diffuse " + std::string(settings.kernel->name),
      [&] {
        return [&](ArgbImage& image, ProgressBar& bar) {
          diffuse_image(image, settings, steps, bar);
        };
      });
}

int run_random(const ParsedArguments& arguments) {
  if (listed_palettes(arguments)) return 0;
  const auto choice = palette_choice(arguments);
  // Called on both paths for its check: without a palette choice it throws if --spread was given,
  // and otherwise its result goes unused by the levels branch.
  const int32_t spread = spread_argument(arguments, choice.has_value());
  // The default goes through the same parser as a typed value, so runs without --seed all use seed
  // 1. The upper bound of UINT32_MAX means the cast loses nothing. Every picture of a run is given
  // the same seed.
  const auto seed = static_cast<uint32_t>(parse_number(
      arguments.value("seed").value_or("1"), 0, UINT32_MAX, "seed"));
  if (choice) {
    return run_onto_palette(arguments, "random", *choice, [&] {
      return [&](ArgbImage& image, const std::vector<uint32_t>& palette,
                 ProgressBar& bar) {
        random_onto_palette(image, palette, seed, spread, bar);
      };
    });
  }
  const uint32_t steps = levels_argument(arguments, kDefaultLevels);
  return run_reducer(arguments, "random", "random", [&] {
    return [&](ArgbImage& image, ProgressBar& bar) {
      random_dither_image(image, steps, seed, bar);
    };
  });
}

int run_bluenoise(const ParsedArguments& arguments) {
  if (listed_palettes(arguments)) return 0;
  const auto choice = palette_choice(arguments);
  const int32_t spread = spread_argument(arguments, choice.has_value());
  const auto noise_file = arguments.value("noise");
  // Only defines how to get the texture; nothing is read until one of the branches below calls it
  // from inside its `prepare` function.
  const auto noise = [&] {
    return noise_file ? read_image(*noise_file) : builtin_blue_noise();
  };
  if (choice) {
    return run_onto_palette(arguments, "bluenoise", *choice, [&] {
      // The texture is an init-capture, evaluated when `prepare` runs: once, after the files are
      // planned, and owned by the returned function. Calling noise() in the body instead would
      // load the texture again for each picture.
      return [&, texture = noise()](ArgbImage& image,
                                    const std::vector<uint32_t>& palette,
                                    ProgressBar& bar) {
        noise_onto_palette(image, palette, texture, spread, bar);
      };
    });
  }
  const uint32_t steps = levels_argument(arguments, kDefaultLevels);
  return run_reducer(arguments, "bluenoise", "bluenoise", [&] {
    return [&, texture = noise()](ArgbImage& image, ProgressBar& bar) {
      noise_dither_image(image, texture, steps, bar);
    };
  });
}

int run_matrix(const ParsedArguments& arguments) {
  if (listed_palettes(arguments)) return 0;
  const auto choice = palette_choice(arguments);
  const int32_t spread = spread_argument(arguments, choice.has_value());
  // Only the name is settled here, since the label needs it too. The matrix is looked up or read
  // inside `prepare`, so an unknown name is reported after the files are planned.
  const std::string name = arguments.value("matrix").value_or("bayer8");
  if (choice) {
    return run_onto_palette(arguments, "matrix", *choice, [&] {
      return [&, matrix = matrix_by_name_or_file(name)](
                 ArgbImage& image, const std::vector<uint32_t>& palette,
                 ProgressBar& bar) {
        ordered_onto_palette(image, palette, matrix, spread, bar);
      };
    });
  }
  const uint32_t steps = levels_argument(arguments, kDefaultLevels);
  return run_reducer(arguments, "matrix", "matrix " + name, [&] {
    // As with the noise texture, the matrix is captured by value and lives as long as the function
    // that uses it, while `steps` stays a reference to the local above.
    return [&, matrix = matrix_by_name_or_file(name)](ArgbImage& image,
                                                       ProgressBar& bar) {
      matrix_dither_image(image, matrix, steps, bar);
    };
  });
}

}  // namespace kvodither
