/*
 * Turns parsed arguments into a checked list of file jobs, runs work over the files and writes the
 * finished pictures. Planning comes first: plan_file_jobs picks the format with format_for,
 * derives names inside a folder and refuses clashes, so bad arguments stop a run before a picture
 * is read. Work then goes through reporting_failure, which turns a thrown failure into a message
 * and an exit status of 1, while in_parallel spreads a batch over workers under one bar. Either
 * write_picture takes a job from the plan and chooses the encoder by its format. apply_run_options
 * has to run before the work, as it sets the pixel limit.
 */
#include "cli/command_io.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "cli/level_options.h"
#include "io/output_file.h"
#include "io/parallel_run.h"
#include "io/standard_output.h"
#include "images/gif_writer.h"
#include "images/indexed_form.h"
#include "images/png_writer.h"
#include "images/pnm_writer.h"
#include "images/truecolor_bmp_writer.h"
#include "images/webp_writer.h"

namespace kvodither {
namespace {

// A trailing "/" counts even when nothing exists there yet, so "out/" can name a folder still to
// be made, while "out" must be a folder already. A failed lookup reads as not a folder instead of
// throwing.
bool names_folder(const std::string& output) {
  std::error_code error;
  return output.ends_with('/') || std::filesystem::is_directory(output, error);
}

// The output's name in a folder: the input's name with the format's
// extension in place of its own.
std::string output_in_folder(const std::string& folder,
                             const std::string& input, ImageFormat format) {
  // Standard input has no file name, so its result is called stdin, as in out/stdin.png. Folders
  // in the input's path are dropped: a/x.jpg and b/x.gif both become out/x.png, a clash
  // plan_file_jobs looks for.
  std::filesystem::path name =
      input == "-" ? std::filesystem::path("stdin")
                   : std::filesystem::path(input).filename();
  // Just the last extension is replaced: scan.v2.jpg becomes scan.v2.png.
  name.replace_extension(extension_of(format));
  std::string joined = folder;
  if (!joined.ends_with('/')) joined += '/';
  return joined + name.string();
}

std::string writable_list(std::span<const ImageFormat> formats) {
  return format_list(formats);
}

// The format of an output named `output`: --format when given, else its
// extension, which must be one the command writes.
ImageFormat format_for(const std::string& output,
                       std::span<const ImageFormat> formats,
                       const std::optional<std::string>& format_option) {
  const auto writable = [&](ImageFormat format) {
    return std::find(formats.begin(), formats.end(), format) != formats.end();
  };
  // Builds the error for the caller to throw. The wording tells a format the tool can only read
  // from one that just this command leaves out.
  const auto refuse = [&](ImageFormat format) {
    std::string why = format == ImageFormat::jpeg
                          ? " (its loss would undo the dither)"
                          : "";
    const std::string who =
        tool_writes(format) ? "this command" : "the tool reads but";
    return UsageError(who + " does not write " +
                      std::string(format_info(format).name) + why +
                      "; this command writes " + writable_list(formats));
  };
  // --format wins over the output's extension, so -o a.png with --format gif puts a GIF in a.png.
  if (format_option) {
    const auto format = format_by_name(*format_option);
    if (!format) {
      throw UsageError("unknown format '" + *format_option + "': choose " +
                       writable_list(formats));
    }
    if (!writable(*format)) throw refuse(*format);
    return *format;
  }
  // Standard output and a folder have no extension to go by, so the command's first format is
  // taken; `formats` must not be empty.
  if (output == "-" || names_folder(output)) return formats[0];
  const auto format = format_of_name(output);
  // A device or a pipe (/dev/stdout, a fifo) has no extension to go by.
  std::error_code error;
  const auto type = std::filesystem::status(output, error).type();
  if (!format && type != std::filesystem::file_type::not_found &&
      type != std::filesystem::file_type::regular) {
    return formats[0];
  }
  if (!format) {
    throw UsageError("cannot tell a format from the name " + output +
                     ": end it in " + extension_of(formats[0]) +
                     " or another of " + writable_list(formats) +
                     ", or give --format");
  }
  if (!writable(*format)) throw refuse(*format);
  return *format;
}

// Compares the files themselves, not the spelling, so a.png, ./a.png and a link to it are one.
// When a file is missing, equivalent sets the error and returns false, so an output yet to be made
// passes.
bool same_file(const std::string& a, const std::string& b) {
  if (a == "-" || b == "-") return false;
  std::error_code error;
  return std::filesystem::equivalent(a, b, error);
}

}  // namespace

std::optional<Resizing> resizing_asked(const ParsedArguments& arguments) {
  const auto resize = arguments.value("resize");
  const auto fit = arguments.value("fit");
  if (resize && fit) throw UsageError("give --resize or --fit, not both");
  if (!resize && !fit) return std::nullopt;
  const std::string& text = resize ? *resize : *fit;
  const auto size = parse_size(text);
  if (!size) {
    throw UsageError("bad value '" + text + "' for --" +
                     (resize ? "resize" : "fit") +
                     ": expected WIDTHxHEIGHT, WIDTHx or xHEIGHT, each from 1");
  }
  return Resizing{*size, fit.has_value()};
}

ArgbImage resized(const std::optional<Resizing>& resizing, ArgbImage image) {
  if (!resizing) return image;
  const Size size =
      resized_size(resizing->size, resizing->fit, image.width, image.height);
  // A picture already of the right size is returned as it is, without a resampling or the limit
  // check below.
  if (size.width == image.width && size.height == image.height) return image;
  // Checked before the sizes are narrowed to int32_t and resample makes the new picture.
  if (!fits_pixel_limit(size.width, size.height)) {
    throw Failure("resized, " + too_large_reason(size.width, size.height));
  }
  return resample(image, static_cast<int32_t>(size.width),
                  static_cast<int32_t>(size.height));
}

void print_result(const std::vector<std::string>& inputs,
                  const std::string& input, const std::string& line) {
  if (inputs.size() > 1) {
    print_to_stdout(shown_name(input) + ": " + line + "\n");
  } else {
    print_to_stdout(line + "\n");
  }
}

namespace {

// 0 stands for no -j and leaves the number to worker_count; a given value must be from 1 to 1024.
unsigned jobs_asked(const ParsedArguments& arguments) {
  const auto jobs = arguments.value("jobs");
  return jobs ? static_cast<unsigned>(parse_number(*jobs, 1, 1024, "jobs")) : 0;
}

}  // namespace

// bad_alloc gets a fixed message, a Failure brings its own. Exceptions of other kinds pass through
// to the caller.
int reporting_failure(std::string_view command,
                      const std::function<void()>& work) {
  try {
    work();
    return 0;
  } catch (const std::bad_alloc&) {
    report_failure(command, "not enough memory");
  } catch (const Failure& failure) {
    report_failure(command, failure.what());
  }
  return 1;
}

int in_parallel(const ParsedArguments& arguments, std::string_view command,
                size_t count, ProgressBar& bar,
                const std::function<int(size_t)>& work) {
  // kvoRandomDither seeds rand() at the start of each picture and draws
  // from it throughout: two pictures at once would share one sequence.
  const unsigned asked = command == "random" ? 1 : jobs_asked(arguments);
  const std::string total = std::to_string(count);
  // One stage spans the batch, so the bar measures files finished, not their size: 3 of 12 puts it
  // at 0.25.
  bar.begin(total + " files", {1});
  const int status = run_in_parallel(
      count, worker_count(count, asked), work, [&](size_t done) {
        bar.stage(0, std::to_string(done) + " of " + total + " done");
        bar.advance(double(done) / double(count));
      });
  bar.finish();
  return status;
}

// A single fprintf writes the whole line, which keeps the messages of files worked on at once from
// mixing, as stdio locks the stream for the call. The command is copied to a string because %s
// needs a terminating null, which a string_view need not have.
void report_failure(std::string_view command, const std::string& message) {
  // The exit status still tells of a message that stderr did not take.
  (void)std::fprintf(stderr, "kvodither %s: %s\n", std::string(command).c_str(),
                     message.c_str());
}

void apply_run_options(const ParsedArguments& arguments) {
  // Checked here, before any work, also for a run of one file.
  static_cast<void>(jobs_asked(arguments));
  if (const auto limit = arguments.value("max-pixels")) {
    set_pixel_limit(parse_number(*limit, 1, kMaxPixels, "max-pixels"));
  }
}

std::vector<std::string> input_operands(const ParsedArguments& arguments) {
  const auto& operands = arguments.operands();
  if (operands.empty()) throw UsageError("no INPUT picture given");
  // A second "-" would find the stream already read to its end.
  if (std::count(operands.begin(), operands.end(), "-") > 1) {
    throw UsageError("standard input (-) can be read only once");
  }
  return operands;
}

// The folder is created after the checks, so a command refused here leaves no new folder behind.
// Names are worked out per input, while one format holds for the whole run.
std::vector<FileJob> plan_file_jobs(const ParsedArguments& arguments,
                                    std::span<const ImageFormat> formats) {
  const std::vector<std::string> inputs = input_operands(arguments);
  const auto output = arguments.value("output");
  if (!output || output->empty()) {
    throw UsageError("no output given (-o FILE, -o FOLDER/ or -o -)");
  }
  const auto format_option = arguments.value("format");
  const bool to_folder = *output != "-" && names_folder(*output);
  if (inputs.size() > 1 && !to_folder) {
    throw UsageError(std::to_string(inputs.size()) +
                     " inputs need -o to name a folder (end it in /), not " +
                     *output);
  }
  const ImageFormat format = format_for(*output, formats, format_option);
  std::vector<FileJob> jobs;
  for (const std::string& input : inputs) {
    FileJob job{input, to_folder ? output_in_folder(*output, input, format)
                                 : *output,
                format};
    // The output is held against all inputs, not just its own. With a.jpg and a.png as inputs and
    // -o ./ writing PNG, the first output is ./a.png, which is the second input and could be
    // overwritten before it is read.
    for (const std::string& other : inputs) {
      if (same_file(job.output, other)) {
        throw UsageError("output " + job.output +
                         " is an input file; the tool never overwrites its "
                         "input");
      }
    }
    // The names can be compared as text because the outputs of several jobs share one folder
    // prefix. Without this check the later result would replace the earlier one.
    for (const FileJob& earlier : jobs) {
      if (earlier.output == job.output) {
        throw UsageError(earlier.input + " and " + input +
                         " would both be written to " + job.output);
      }
    }
    jobs.push_back(std::move(job));
  }
  // create_directories also makes missing parents, so out/a/b/ works in one go.
  if (to_folder && !std::filesystem::is_directory(*output)) {
    std::error_code error;
    std::filesystem::create_directories(*output, error);
    if (error) {
      throw file_failure(*output, "cannot be made a folder: " +
                                      error.message());
    }
  }
  return jobs;
}

uint32_t levels_argument(const ParsedArguments& arguments,
                         int32_t default_levels) {
  const auto levels = arguments.value("levels");
  const auto steps = arguments.value("steps");
  if (levels && steps) throw UsageError("give --levels or --steps, not both");
  if (steps) return parse_step_list(*steps);
  if (levels) return parse_level_list(*levels);
  // The default goes through the same parser as typed text, so 4 is read just as --levels 4 would
  // be.
  return parse_level_list(std::to_string(default_levels));
}

bool progress_enabled(const ParsedArguments& arguments) {
  return progress_wanted(arguments.has("quiet"));
}

namespace {

// The encoders speak of the picture; the message names the file.
template <typename Encode>
std::vector<uint8_t> encode_for(const FileJob& job, Encode encode) {
  try {
    return encode();
  } catch (const Failure& failure) {
    throw file_failure(shown_output_name(job.output), failure.what());
  }
}

}  // namespace

// The encoded formats are built in memory in full before write_output_file is called, so a picture
// that fails to encode never gets as far as its output.
void write_picture(const FileJob& job, const ArgbImage& image,
                   ProgressBar& bar) {
  // The indexed BMP keeps no alpha, so a picture with even one pixel that is not opaque goes to
  // the truecolor encoder below. So does an opaque one for which indexed_form gives no palette.
  if (job.format == ImageFormat::bmp &&
      std::all_of(image.pixels.begin(), image.pixels.end(), is_opaque)) {
    if (const auto form = indexed_form(image)) {
      const int32_t bits = bits_for_palette(form->colors.size());
      save_library_bmp(job.output, bottom_up_picture(*form), bits);
      bar.advance(1);
      return;
    }
  }
  const std::vector<uint8_t> bytes = encode_for(job, [&] {
    switch (job.format) {
      case ImageFormat::png:
        return encode_png(image, bar);
      case ImageFormat::bmp:
        return encode_truecolor_bmp(image, bar);
      case ImageFormat::gif:
        return encode_gif(image, bar);
      case ImageFormat::webp:
        return encode_webp(image, bar);
      // Of kPictureFormats this leaves PPM, PGM and PAM, which encode_pnm tells apart by the
      // format passed on.
      default:
        return encode_pnm(image, job.format, bar);
    }
  });
  write_output_file(job.output, bytes);
  bar.advance(1);
}

// Alpha is the top byte, so 0x7F000000 gives 127 and is marked, while 0x80000000 gives 128 and is
// not. Call it before the palette is applied, since that step drops the alpha.
std::vector<bool> transparent_pixels(const ArgbImage& image) {
  const auto clear = [](uint32_t pixel) { return (pixel >> 24) < 128; };
  if (std::none_of(image.pixels.begin(), image.pixels.end(), clear)) return {};
  std::vector<bool> marks(image.pixels.size());
  for (size_t i = 0; i < marks.size(); ++i) marks[i] = clear(image.pixels[i]);
  return marks;
}

namespace {

// The form with a transparent colour put first, for the pixels marked.
IndexedForm with_transparency(IndexedForm form, const std::vector<bool>& clear) {
  // An empty list of marks leaves the form as it is. So do 256 colours, since index 255 moved up
  // by one would wrap to 0 in its byte; with 255 colours the highest index, 254, becomes 255 and
  // just fits.
  if (clear.size() != form.indices.size() || form.colors.size() >= 256) {
    return form;
  }
  form.colors.insert(form.colors.begin(), 0x00000000u);
  // The new entry 0 moved the old colours up by one, so their indices must follow: an unmarked
  // pixel of index 4 becomes 5, a marked one 0.
  for (size_t i = 0; i < form.indices.size(); ++i) {
    form.indices[i] = clear[i] ? 0 : uint8_t(form.indices[i] + 1);
  }
  return form;
}

}  // namespace

// Formats other than PNG and GIF go to the library's BMP writer, so a command with indexed results
// must leave the rest of kPictureFormats out of the list it plans with.
void write_picture(const FileJob& job, const IndexedResult& result,
                   const std::vector<bool>& clear, ProgressBar& bar) {
  if (job.format == ImageFormat::png || job.format == ImageFormat::gif) {
    const std::vector<uint8_t> bytes = encode_for(job, [&] {
      // The marks count pixels from the top row, so they match the indices only after
      // top_down_form has put the rows in that order.
      const IndexedForm form =
          with_transparency(top_down_form(result.picture), clear);
      return job.format == ImageFormat::png ? encode_indexed_png(form, bar)
                                            : encode_indexed_gif(form, bar);
    });
    write_output_file(job.output, bytes);
  } else {
    save_library_bmp(job.output, result.picture, result.bits);
  }
  bar.advance(1);
}

}  // namespace kvodither
