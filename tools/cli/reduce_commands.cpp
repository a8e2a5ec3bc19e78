#include <string>

#include "cli/command_io.h"
#include "cli/level_options.h"
#include "cli/named_sources.h"
#include "cli/subcommands.h"
#include "io/input_file.h"
#include "images/image_reader.h"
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
  const auto reduce = prepare();
  return transform_each(arguments, jobs, command, label,
                        [&](ArgbImage image, ProgressBar& bar) {
                          reduce(image, bar);
                          return image;
                        });
}

}  // namespace

int run_posterize(const ParsedArguments& arguments) {
  const uint32_t steps = levels_argument(arguments, kDefaultLevels);
  return run_reducer(arguments, "posterize", "posterize", [&] {
    return [&](ArgbImage& image, ProgressBar& bar) {
      posterize_image(image, steps, bar);
    };
  });
}

int run_diffuse(const ParsedArguments& arguments) {
  const uint32_t steps = levels_argument(arguments, kDefaultLevels);
  const std::string name =
      arguments.value("kernel").value_or(std::string(default_kernel().name));
  const NamedKernel* kernel = kernel_by_name(name);
  if (kernel == nullptr) {
    throw UsageError("unknown kernel '" + name + "': choose " +
                     kernel_names());
  }
  return run_reducer(arguments, "diffuse", "diffuse " + name, [&] {
    return [&](ArgbImage& image, ProgressBar& bar) {
      diffuse_image(image, *kernel, steps, bar);
    };
  });
}

int run_random(const ParsedArguments& arguments) {
  const uint32_t steps = levels_argument(arguments, kDefaultLevels);
  const auto seed = static_cast<uint32_t>(parse_number(
      arguments.value("seed").value_or("1"), 0, UINT32_MAX, "seed"));
  return run_reducer(arguments, "random", "random", [&] {
    return [&](ArgbImage& image, ProgressBar& bar) {
      random_dither_image(image, steps, seed, bar);
    };
  });
}

int run_bluenoise(const ParsedArguments& arguments) {
  const uint32_t steps = levels_argument(arguments, kDefaultLevels);
  const auto noise_file = arguments.value("noise");
  return run_reducer(arguments, "bluenoise", "bluenoise", [&] {
    return [&, noise =
                   noise_file ? read_image(*noise_file) : builtin_blue_noise()](
               ArgbImage& image, ProgressBar& bar) {
      noise_dither_image(image, noise, steps, bar);
    };
  });
}

int run_matrix(const ParsedArguments& arguments) {
  const uint32_t steps = levels_argument(arguments, kDefaultLevels);
  const std::string name = arguments.value("matrix").value_or("bayer8");
  return run_reducer(arguments, "matrix", "matrix " + name, [&] {
    return [&, matrix = matrix_by_name_or_file(name)](ArgbImage& image,
                                                       ProgressBar& bar) {
      matrix_dither_image(image, matrix, steps, bar);
    };
  });
}

}  // namespace kvodither
