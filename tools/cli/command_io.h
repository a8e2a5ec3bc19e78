#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "cli/command_line.h"
#include "images/argb_image.h"
#include "io/input_file.h"
#include "images/image_format.h"
#include "images/image_reader.h"
#include "images/resampling.h"
#include "library_calls/palette_pipeline.h"
#include "progress/progress_bar.h"
#include "tool_errors.h"

namespace kvodither {

// The steps and the file names every subcommand shares.

// What the commands that make a picture write, the first by default.
inline constexpr ImageFormat kPictureFormats[] = {
    ImageFormat::png, ImageFormat::bmp, ImageFormat::gif, ImageFormat::webp,
    ImageFormat::ppm, ImageFormat::pgm, ImageFormat::pam};

// One file of a run: where it is read, where its result goes and in which
// format. "-" stands for standard input or output.
struct FileJob {
  std::string input;
  std::string output;
  ImageFormat format = ImageFormat::png;
};

// The options that hold for the whole run, set before the command starts:
// --max-pixels. Throws UsageError.
void apply_run_options(const ParsedArguments& arguments);

// The INPUT operands: at least one, "-" at most once. Throws UsageError.
std::vector<std::string> input_operands(const ParsedArguments& arguments);

// The files a command that writes pictures works on, from the operands,
// -o (a file, a folder, which a trailing "/" makes one, or "-") and
// --format. `formats` are those the command writes, the first its default
// for a folder or "-". Everything is checked before any work: the output's
// format (its extension, or --format), that several inputs go to a folder,
// that no output is an input or another output. Makes a folder named with
// a trailing "/" when it is missing. Throws UsageError, or Failure for a
// folder that cannot be made.
std::vector<FileJob> plan_file_jobs(const ParsedArguments& arguments,
                                    std::span<const ImageFormat> formats);

// Runs `work` on each item in turn, going on past one that fails: its
// failure is reported on stderr under `command` ("kvodither NAME: ...").
// Returns the exit status, 1 when any failed.
template <typename Item>
int for_each_file(const std::vector<Item>& items, std::string_view command,
                  const std::function<void(const Item&)>& work);

// Runs `work`, reporting its failure on stderr under `command`; returns the
// exit status, 1 when it failed.
int reporting_failure(std::string_view command,
                      const std::function<void()>& work);

// Runs work(0) to work(count - 1), several at once (-j N, by default the
// machine's cores), under one bar for the whole batch; returns the largest
// status they returned. Every result is the one a run of one file at a time
// makes: `command`s whose export draws from the C library's one rand()
// sequence (random) take one file at a time whatever -j says.
int in_parallel(const ParsedArguments& arguments, std::string_view command,
                size_t count, ProgressBar& bar,
                const std::function<int(size_t)>& work);

// --resize WxH or --fit WxH, when given. Throws UsageError.
struct Resizing {
  SizeRequest size;
  bool fit = false;
};
std::optional<Resizing> resizing_asked(const ParsedArguments& arguments);

// The picture at the size asked, or as it is. Throws Failure for a size
// beyond the pixel limit.
ArgbImage resized(const std::optional<Resizing>& resizing, ArgbImage image);

// Prints one line of a result on stdout; when the command was given several
// inputs it names the file the line is about.
void print_result(const std::vector<std::string>& inputs,
                  const std::string& input, const std::string& line);

// Reports a failure of one file on stderr.
void report_failure(std::string_view command, const std::string& message);

// --levels LIST or --steps LIST as the library's levels argument (steps
// per channel), `default_levels` levels per channel when neither is given.
// Throws UsageError.
uint32_t levels_argument(const ParsedArguments& arguments,
                         int32_t default_levels);

// The shares of a file's progress bar: reading, the method, writing.
inline constexpr double kReadWorkWrite[] = {1, 1, 2};

// A progress bar for the run: drawn on a terminal unless -q was given.
bool progress_enabled(const ParsedArguments& arguments);

// Encodes the picture in the job's format and writes it to the job's
// output. A picture of at most 256 opaque colours goes to a BMP through the
// library's indexed writer. Throws Failure naming the output.
void write_picture(const FileJob& job, const ArgbImage& image,
                   ProgressBar& bar);

// A picture of palette indices and the bits per pixel of its BMP.
struct IndexedResult {
  IndexedPicture picture;
  int32_t bits;
};

// Which pixels are more transparent than opaque (alpha below 128), top row
// first; empty when none is.
std::vector<bool> transparent_pixels(const ArgbImage& image);

// Writes it as an indexed BMP of `bits` from the library, or as a palette
// PNG or a GIF of the fewest bits that hold its colours. In a PNG or a GIF
// the pixels `clear` marks (top row first; none when empty) take a
// transparent entry of the palette, when it has room for one (fewer than
// 256 colours); a BMP has no alpha.
void write_picture(const FileJob& job, const IndexedResult& result,
                   const std::vector<bool>& clear, ProgressBar& bar);

// The run of a command that makes a picture of each input: for each job
// the input is read (and resized, with --resize or --fit), `work(image, bar)` makes the result as the stage
// `label`, and the result (an ArgbImage or an IndexedResult) is written,
// under one progress bar: the file's when there is one, else the batch's,
// the files being worked on several at once (-j). Returns the exit status.
template <typename Work>
int transform_each(const ParsedArguments& arguments,
                   const std::vector<FileJob>& jobs, std::string_view command,
                   const std::string& label, Work work);

template <typename Item>
int for_each_file(const std::vector<Item>& items, std::string_view command,
                  const std::function<void(const Item&)>& work) {
  int status = 0;
  for (const Item& item : items) {
    status = std::max(status, reporting_failure(command, [&] { work(item); }));
  }
  return status;
}

template <typename Work>
int transform_each(const ParsedArguments& arguments,
                   const std::vector<FileJob>& jobs, std::string_view command,
                   const std::string& label, Work work) {
  const std::optional<Resizing> resizing = resizing_asked(arguments);
  const auto transform = [&](const FileJob& job, ProgressBar& bar) {
    bar.begin(shown_name(job.input),
              std::vector<double>(std::begin(kReadWorkWrite),
                                  std::end(kReadWorkWrite)));
    bar.stage(0, "reading");
    ArgbImage image = read_image(job.input, bar);
    bar.stage(1, label);
    // What the resizing or the work finds wrong is wrong with this input.
    const auto of_input = [&](auto step) {
      try {
        return step();
      } catch (const Failure& failure) {
        throw file_failure(shown_name(job.input), failure.what());
      }
    };
    image = of_input([&] { return resized(resizing, std::move(image)); });
    using Result = std::invoke_result_t<Work, ArgbImage, ProgressBar&>;
    if constexpr (std::is_same_v<Result, IndexedResult>) {
      // The palette is mapped without alpha; a PNG or GIF gets back the
      // pixels that were transparent.
      const std::vector<bool> clear = transparent_pixels(image);
      const IndexedResult result =
          of_input([&] { return work(std::move(image), bar); });
      bar.stage(2, "writing");
      write_picture(job, result, clear, bar);
    } else {
      const Result result = of_input([&] { return work(std::move(image), bar); });
      bar.stage(2, "writing");
      write_picture(job, result, bar);
    }
    bar.finish();
  };
  ProgressBar bar(progress_enabled(arguments));
  if (jobs.size() == 1) {
    return reporting_failure(command, [&] { transform(jobs[0], bar); });
  }
  return in_parallel(arguments, command, jobs.size(), bar, [&](size_t index) {
    // The bar is the batch's; each file's own draws nothing.
    ProgressBar own(false);
    return reporting_failure(command, [&] { transform(jobs[index], own); });
  });
}

}  // namespace kvodither
