// Bad input: one line on stderr naming the file or option and the reason,
// exit status 1 for a failure and 2 for a wrong command line, and nothing
// written: no output, no temporary file, an earlier output untouched.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "kvoDither.h"
#include "tools/fixture_images.h"
#include "tools/tool_runner.h"

namespace kvo::tools_test {
namespace {

// Puts the most significant byte first, the order PNG uses for its integers, whatever the byte
// order of the machine. A value of 13 appends 00 00 00 0D.
void append_u32(std::string& bytes, uint32_t value) {
  // The shift has to be signed: it runs 24, 16, 8, 0 and then -8, which ends the loop. An unsigned
  // one would wrap round after 0 and never fall below it.
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes += char(value >> shift & 0xFF);
}

// A PNG signature and a valid IHDR chunk of the given size, nothing more:
// the size alone must stop the tool before it reads on.
std::string png_header_only(uint32_t width, uint32_t height) {
  // The chunk is built apart from the file because its checksum covers the type and the data but
  // not the length in front. It comes to 17 bytes: 4 of type, 8 of size and 5 of format.
  std::string chunk = "IHDR";
  append_u32(chunk, width);
  append_u32(chunk, height);
  // The explicit length keeps the three zero bytes. Built from the bare literal, the string would
  // stop at the first zero and hold two bytes instead of five.
  chunk += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
  std::string bytes("\x89PNG\r\n\x1a\n", 8);
  // A PNG chunk length counts the data alone, 4 + 4 + 5 = 13, without the type or the checksum.
  append_u32(bytes, 13);
  bytes += chunk;
  // The checksum has to be right, or a reader could reject the header as damaged and the size
  // would not be what stops it. The 0 is the value a fresh zlib CRC starts from.
  append_u32(bytes,
             uint32_t(crc32(0, reinterpret_cast<const Bytef*>(chunk.data()),
                            uInt(chunk.size()))));
  return bytes;
}

// Keeps the front half, so the signature that tells the format survives and the file fails as a
// truncated picture, not as an unknown one. An odd size rounds down: 101 bytes leave 50.
std::string cut_in_half(const std::string& path) {
  const std::string whole = read_bytes(path);
  return whole.substr(0, whole.size() / 2);
}

// One row of the table that BadInputTest runs. The setup fills the folder first, then the
// arguments are expanded and passed to the tool, and the status and message are compared with what
// came back.
struct ErrorCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits and underscores, or GoogleTest refuses the suite.
  std::string name;
  // Writes the inputs into the folder, given a function that names files in it.
  std::function<void(const std::function<std::string(const std::string&)>&)>
      setup;
  // "@name" stands for a file in the folder.
  std::vector<std::string> arguments;
  // Compared exactly, so a row also fixes which kind of error it is. An unknown name for --matrix
  // gives 2, while a matrix file that is not found gives 1.
  int status;
  // Parts that the one line on stderr holds, in this order.
  std::vector<std::string> message;
};

// Has the signature of a setup, so rows name it directly, and longer setups call it first. Its 37
// x 23 = 851 pixels are part of the BeyondAGivenLimit row, which sets a limit of 850 and expects
// the message to offer 851; another size here breaks that row.
void good_png(const std::function<std::string(const std::string&)>& at) {
  write_rgba_png(at("in.png"), mixed_fixture(37, 23));
}

// Builds the whole table before the tests run, but a setup touches the disk only when its own test
// calls it. The setups capture nothing, so they stay valid after this function returns. A row
// whose message has several parts leaves out the text between them, such as the path of the test's
// folder.
std::vector<ErrorCase> error_cases() {
  // For rows that need no input file. The generic parameter lets it convert to the function type
  // of the setup.
  const auto nothing = [](const auto&) {};
  return {
      {"NotFound",
       nothing,
       {"posterize", "@missing.png", "-o", "@out.png"},
       1,
       {"kvodither posterize: ", "missing.png: not found"}},
      {"NotAnImage",
       [](const auto& at) { write_bytes(at("notes.txt"), "just text\n"); },
       {"diffuse", "@notes.txt", "-o", "@out.png"},
       1,
       {"notes.txt: not a picture the tool reads (PNG, JPEG, GIF, WebP, TIFF, "
        "BMP, PPM, PGM or PAM)"}},
      {"EmptyFile",
       [](const auto& at) { write_bytes(at("empty.png"), ""); },
       {"random", "@empty.png", "-o", "@out.png"},
       1,
       {"empty.png: empty file, not an image"}},
      {"Folder",
       [](const auto& at) { std::filesystem::create_directory(at("sub")); },
       {"alpha", "@sub"},
       1,
       {"sub: is a folder, not a file"}},
      {"TruncatedPng",
       [](const auto& at) {
         // The whole picture is just raw material: it is written, halved into cut.png and removed,
         // so that the folder holds nothing but the cut file when the tool runs.
         good_png(at);
         write_bytes(at("cut.png"), cut_in_half(at("in.png")));
         std::filesystem::remove(at("in.png"));
       },
       {"posterize", "@cut.png", "-o", "@out.png"},
       1,
       {"cut.png: truncated PNG data"}},
      {"TruncatedJpeg",
       [](const auto& at) {
         // The pixel data is three bytes for each of 40 x 30 pixels, 3600 in all, each of them 77.
         write_jpeg(at("in.jpg"), 40, 30, std::vector<uint8_t>(40 * 30 * 3, 77),
                    80);
         write_bytes(at("cut.jpg"), cut_in_half(at("in.jpg")));
         std::filesystem::remove(at("in.jpg"));
       },
       {"palette", "@cut.jpg", "-o", "@out.bmp"},
       1,
       {"cut.jpg: truncated JPEG data"}},
      {"DamagedPng",
       [](const auto& at) {
         good_png(at);
         std::string bytes = read_bytes(at("in.png"));
         // An exclusive or with a value other than zero changes the byte whatever it was: 00
         // becomes 55 and FF becomes AA. The length stays the same, so the tool has to report
         // damage and not truncation. The expected message stops at the bracket and leaves the
         // detail inside it open.
         bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x55);
         write_bytes(at("bad.png"), bytes);
         std::filesystem::remove(at("in.png"));
       },
       {"zoom", "@bad.png", "-o", "@out.png"},
       1,
       {"bad.png: damaged PNG data ("}},
      {"TooLarge",
       [](const auto& at) {
         // The product is 10000000000, which does not fit in 32 bits. Multiplied in 32 bits it
         // would wrap to 1410065408, below the 2147483647 in the message, so the row also holds
         // the tool to a wider product.
         write_bytes(at("huge.png"), png_header_only(100000, 100000));
       },
       {"matrix", "@huge.png", "-o", "@out.png"},
       1,
       {"huge.png: too large: 100000 x 100000 pixels, more than the "
        "library's 2147483647"}},
      {"BeyondTheDefaultLimit",
       [](const auto& at) {
         // 64000000 pixels lie between the default limit of 50000000 and the library's 2147483647.
         // The message can therefore offer a way out, with the exact count as the value to give.
         write_bytes(at("big.png"), png_header_only(8000, 8000));
       },
       {"palette", "@big.png", "-o", "@out.bmp"},
       1,
       {"big.png: too large: 8000 x 8000 pixels, more than the limit of "
        "50000000 (--max-pixels 64000000 lifts it)"}},
      {"BeyondAGivenLimit",
       good_png,
       {"count", "@in.png", "--max-pixels", "850"},
       1,
       {"in.png: too large: 37 x 23 pixels, more than the limit of 850 "
        "(--max-pixels 851 lifts it)"}},
      {"LimitOutOfRange",
       good_png,
       {"alpha", "@in.png", "--max-pixels", "0"},
       2,
       {"bad value '0' for --max-pixels: out of range, expected from 1 to "
        "2147483647"}},
      {"ResizedBeyondTheLimit",
       good_png,
       {"diffuse", "@in.png", "--resize", "1000x1000", "--max-pixels", "5000",
        "-o", "@out.png"},
       1,
       {"in.png: resized, too large: 1000 x 1000 pixels, more than the limit "
        "of 5000"}},
      {"BadSize",
       good_png,
       {"diffuse", "@in.png", "--fit", "800", "-o", "@out.png"},
       2,
       {"bad value '800' for --fit: expected WIDTHxHEIGHT, WIDTHx or xHEIGHT"}},
      {"ResizeAndFit",
       good_png,
       {"diffuse", "@in.png", "--fit", "80x80", "--resize", "9x9", "-o",
        "@out.png"},
       2,
       {"give --resize or --fit, not both"}},
      {"BadJobs",
       good_png,
       {"fill", "@in.png", "--color", "ff0000", "-j", "0", "-o", "@out.png"},
       2,
       {"bad value '0' for --jobs: out of range, expected from 1 to 1024"}},
      {"UnwritableFolder",
       good_png,
       {"zoom", "@in.png", "-o", "/proc/x.png"},
       1,
       {"/proc/x.png: cannot be created: the folder /proc is on a file system "
        "of the kernel's, where no file can be made"}},
      {"GifOfTooManyColours",
       good_png,
       {"posterize", "@in.png", "--levels", "7", "-o", "@out.gif"},
       1,
       {"out.gif: more colours than the 256 a GIF holds (--levels 6 makes at "
        "most 216)"}},
      {"GifOfPartialTransparency",
       good_png,
       {"posterize", "@in.png", "--levels", "4", "-o", "@out.gif"},
       1,
       {"out.gif: partly transparent pixels, which a GIF cannot hold (write "
        "PNG or WebP instead)"}},
      {"TooLargeWhenEnlarged",
       [](const auto& at) {
         // The input has a mere 36000 pixels, so it is the result that is too large: 51200 x 46080
         // = 2359296000, more than 2147483647. The picture of good_png would reach 55771136 at the
         // same factor and stay under that number.
         write_rgba_png(at("in.png"), mixed_fixture(200, 180));
       },
       {"zoom", "@in.png", "--factor", "256", "-o", "@out.png"},
       1,
       {"in.png: enlarged 256 times, too large: 51200 x 46080 pixels"}},
      {"UnknownOption",
       good_png,
       {"posterize", "@in.png", "--frobnicate", "-o", "@out.png"},
       2,
       {"kvodither posterize: unknown option '--frobnicate'; see 'kvodither "
        "posterize --help'"}},
      {"UnknownShortOption",
       good_png,
       {"fill", "@in.png", "-x", "-o", "@out.png"},
       2,
       {"unknown option '-x'"}},
      {"OptionOfAnotherCommand",
       good_png,
       {"zoom", "@in.png", "--levels", "3", "-o", "@out.png"},
       2,
       {"unknown option '--levels'"}},
      {"BadLevelList",
       good_png,
       {"posterize", "@in.png", "--levels", "4,x", "-o", "@out.png"},
       2,
       {"bad level list '4,x': 'x' is not a whole number"}},
      {"LevelListOfTwo",
       good_png,
       {"diffuse", "@in.png", "--levels=4,4", "-o", "@out.png"},
       2,
       {"bad level list '4,4': give one number for all channels or three"}},
      {"LevelOutOfRange",
       good_png,
       {"bluenoise", "@in.png", "--levels", "300", "-o", "@out.png"},
       2,
       {"bad level list '300': 300 is outside 1 to 256"}},
      {"LevelsAndSteps",
       good_png,
       {"posterize", "@in.png", "--levels", "3", "--steps", "2", "-o",
        "@out.png"},
       2,
       {"give --levels or --steps, not both"}},
      {"UnknownCommand",
       nothing,
       {"dither", "@in.png"},
       2,
       {"kvodither: unknown command 'dither'; see 'kvodither --help'"}},
      {"NoOutput",
       good_png,
       {"posterize", "@in.png"},
       2,
       {"no output given (-o FILE, -o FOLDER/ or -o -)"}},
      {"NoInput",
       nothing,
       {"random", "-o", "@out.png"},
       2,
       {"no INPUT picture given"}},
      {"MissingValue",
       good_png,
       {"random", "@in.png", "-o", "@out.png", "--seed"},
       2,
       {"option --seed needs a value (N)"}},
      {"BadSeed",
       good_png,
       {"random", "@in.png", "--seed", "-1", "-o", "@out.png"},
       2,
       {"bad value '-1' for --seed: out of range, expected from 0 to "
        "4294967295"}},
      {"SeedBeyondAnyNumber",
       good_png,
       {"random", "@in.png", "--seed", "99999999999999999999", "-o",
        "@out.png"},
       2,
       {"bad value '99999999999999999999' for --seed: out of range, expected "
        "from 0 to 4294967295"}},
      {"SeedNotANumber",
       good_png,
       {"random", "@in.png", "--seed", "12x", "-o", "@out.png"},
       2,
       {"bad value '12x' for --seed: expected a whole number from 0 to "
        "4294967295"}},
      {"UnknownKernel",
       good_png,
       {"diffuse", "@in.png", "--kernel", "jarvis", "-o", "@out.png"},
       2,
       {"unknown kernel 'jarvis': the kernels are floyd-steinberg (fs), "
        "burkes, sierra-two-row (sierra2), atkinson, jarvis-judice-ninke "
        "(jjn), stucki, sierra-three-row (sierra3 or sierra), sierra-lite "
        "(sierra-2-4a) or false-floyd-steinberg (false-fs); see"}},
      {"UnknownDitherKernel",
       good_png,
       {"palette", "@in.png", "--dither", "bayer", "-o", "@out.bmp"},
       2,
       {"unknown kernel 'bayer': the kernels are floyd-steinberg",
        "false-floyd-steinberg (false-fs), or none"}},
      {"ModifierWithoutDiffusion",
       good_png,
       {"palette", "@in.png", "--dither", "none", "--serpentine", "-o",
        "@out.bmp"},
       2,
       {"--serpentine changes an error diffusion; it does not go with "
        "--dither none"}},
      {"StrengthOutOfRange",
       good_png,
       {"diffuse", "@in.png", "--strength", "1.5", "-o", "@out.png"},
       2,
       {"bad value '1.5' for --strength: expected a number from 0 to 1"}},
      {"GreyAndMono",
       good_png,
       {"matrix", "@in.png", "--mono", "--grey", "4", "-o", "@out.png"},
       2,
       {"not --grey and --mono"}},
      {"LevelsWithAPalette",
       good_png,
       {"diffuse", "@in.png", "--colors", "8", "--levels", "3", "-o",
        "@out.png"},
       2,
       {"--levels sets levels per channel; it does not go with --palette"}},
      {"SpreadWithoutAPalette",
       good_png,
       {"bluenoise", "@in.png", "--spread", "30", "-o", "@out.png"},
       2,
       {"--spread goes with --palette, --colors, --grey or --mono"}},
      {"OneGrey",
       good_png,
       {"random", "@in.png", "--grey", "1", "-o", "@out.png"},
       2,
       {"bad value '1' for --grey: out of range, expected from 2 to 256"}},
      {"UnknownPaletteOfAThresholdDither",
       good_png,
       {"bluenoise", "@in.png", "--palette", "gameboy", "-o", "@out.png"},
       2,
       {"unknown palette 'gameboy': the built-in palettes are bw, grey4, "
        "grey16, cga, ega, vga16, web216, handheld-green, fantasy16, epaper3 "
        "and epaper7; or give a file"}},
      {"OutputIsInput",
       good_png,
       {"posterize", "@in.png", "-o", "@./in.png"},
       2,
       {"is an input file; the tool never overwrites its input"}},
      {"UnknownMatrix",
       good_png,
       {"matrix", "@in.png", "--matrix", "bayer3", "-o", "@out.png"},
       2,
       {"unknown matrix 'bayer3': the built-in matrices are bayer2, bayer4, "
        "bayer8 and bayer16; or give a file"}},
      {"MissingMatrixFile",
       good_png,
       {"matrix", "@in.png", "--matrix", "@nothing.txt", "-o", "@out.png"},
       1,
       {"nothing.txt: not found"}},
      {"UnknownPalette",
       good_png,
       {"palette", "@in.png", "--palette", "VGA17", "-o", "@out.bmp"},
       2,
       {"unknown palette 'VGA17': the built-in palettes are bw, grey4, "
        "grey16, cga, ega"}},
      {"ColorsBeyondBits",
       good_png,
       {"palette", "@in.png", "--colors", "16", "--bits", "1", "-o",
        "@out.bmp"},
       2,
       {"--colors 16 does not fit in 1 bit per pixel (at most 2 colours)"}},
      {"JpegOutput",
       good_png,
       {"diffuse", "@in.png", "-o", "@out.jpg"},
       2,
       {"the tool reads but does not write jpeg (its loss would undo the "
        "dither); this command writes png, bmp, gif, webp, ppm, pgm or pam"}},
      {"TiffOutput",
       good_png,
       {"posterize", "@in.png", "-o", "@out.tif"},
       2,
       {"the tool reads but does not write tiff; this command writes png, "
        "bmp, gif, webp, ppm, pgm or pam"}},
      {"PaletteToPpm",
       good_png,
       {"palette", "@in.png", "-o", "@out.ppm"},
       2,
       {"this command does not write ppm; this command writes bmp, png or gif"}},
      {"UnknownExtension",
       good_png,
       {"fill", "@in.png", "--color", "ff0000", "-o", "@out.xyz"},
       2,
       {"cannot tell a format from the name ",
        "out.xyz: end it in .png or "
        "another of png, bmp, gif, webp, ppm, pgm or pam, or give --format"}},
      {"UnknownFormat",
       good_png,
       {"zoom", "@in.png", "--format", "xcf", "-o", "@out.png"},
       2,
       {"unknown format 'xcf': choose png, bmp, gif, webp, ppm, pgm or pam"}},
      {"SeveralInputsToAFile",
       [](const auto& at) {
         // Both inputs are good pictures, so the refusal can come only from the command line: two
         // inputs and an output name that does not end in a slash.
         good_png(at);
         write_rgba_png(at("two.png"), mixed_fixture(5, 5));
       },
       {"posterize", "@in.png", "@two.png", "-o", "@out.png"},
       2,
       {"2 inputs need -o to name a folder (end it in /), not "}},
      {"TwoInputsOneOutput",
       [](const auto& at) {
         good_png(at);
         // The folder comes before the picture written into it. The two inputs share the name
         // in.png in different folders, so both would become out/in.png.
         std::filesystem::create_directory(at("sub"));
         write_rgba_png(at("sub/in.png"), mixed_fixture(5, 5));
         std::filesystem::create_directory(at("out"));
       },
       {"posterize", "@in.png", "@sub/in.png", "-o", "@out/"},
       2,
       {"in.png and ", "sub/in.png would both be written to ", "out/in.png"}},
      {"StandardInputTwice",
       nothing,
       {"count", "-", "-"},
       2,
       {"standard input (-) can be read only once"}},
      {"BadPaletteFile",
       [](const auto& at) {
         good_png(at);
         write_bytes(at("p.txt"), "#000000\nnavy\n");
       },
       {"palette", "@in.png", "--palette", "@p.txt", "-o", "@out.bmp"},
       1,
       {"p.txt: line 2: 'navy' is not a colour"}},
      {"PaletteTooLargeForBits",
       good_png,
       {"palette", "@in.png", "--palette", "web216", "--bits", "4", "-o",
        "@out.bmp"},
       2,
       {"the palette web216 holds 216 colours, more than 4 bits per pixel "
        "hold"}},
      {"ColorsWithPalette",
       good_png,
       {"palette", "@in.png", "--palette", "bw", "--colors", "8", "-o",
        "@out.bmp"},
       2,
       {"give one of --palette, --colors, --grey and --mono, not --palette "
        "and --colors"}},
      {"BadBits",
       good_png,
       {"palette", "@in.png", "--bits", "2", "-o", "@out.bmp"},
       2,
       {"a BMP holds 1, 4 or 8 bits per pixel"}},
      {"BadRange",
       good_png,
       {"search", "@in.png", "--range", "red"},
       2,
       {"bad value 'red' for --range"}},
      {"BadColor",
       good_png,
       {"fill", "@in.png", "--color", "12345", "-o", "@out.png"},
       2,
       {"bad value '12345' for --color"}},
  };
}

// ToolTest is already a GoogleTest fixture, so just the parameter interface is added.
// TestWithParam would bring in a second Test base class.
class BadInputTest : public ToolTest,
                     public ::testing::WithParamInterface<ErrorCase> {};

// Takes one row through setup, snapshot, run and checks. Most checks are EXPECT, so one run shows
// the wrong status, the missing parts and a changed folder together.
TEST_P(BadInputTest, SaysWhyInOneLineAndWritesNothing) {
  const ErrorCase& c = GetParam();
  // Hands the setup the fixture's path function, so that the rows can name files in a folder that
  // does not exist yet when the table is built.
  c.setup([this](const std::string& name) { return path(name); });
  // Taken after the setup and before the run: any earlier, and the inputs would count as files the
  // tool had written. The list holds names and not contents; the contents of an earlier output are
  // checked in NothingLostTest.
  const std::vector<std::string> before = files();
  std::vector<std::string> arguments;
  for (const std::string& argument : c.arguments) {
    // Only a leading @ is replaced: "@sub/in.png" becomes that file in the folder, while "-o" and
    // "/proc/x.png" pass unchanged. An @ later in a word, as in "--output=@x", would reach the
    // tool as it stands.
    arguments.push_back(argument.starts_with('@') ? path(argument.substr(1))
                                                  : argument);
  }
  const ToolRun run = run_tool(arguments);
  EXPECT_EQ(run.status, c.status) << run.err;
  // Has to stop the test here. For an empty text, size() - 1 wraps to the largest size_t, which
  // equals npos, the result of the failed search, so the next check would pass on no message at
  // all.
  ASSERT_FALSE(run.err.empty());
  // The first newline must be the last character. A second line puts it earlier, and a message
  // without a newline gives npos, so both fail.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1)
      << "not one line: " << run.err;
  // Where the search for the next part begins. It moves past each match, which enforces the order
  // and keeps two parts from matching the same text.
  size_t at = 0;
  for (const std::string& part : c.message) {
    const size_t found = run.err.find(part, at);
    EXPECT_NE(found, std::string::npos)
        << "'" << part << "' missing from: " << run.err;
    // Left alone when a part is not found, since npos plus a length would wrap to a meaningless
    // position. The remaining parts are then searched from the last match, and each gets its own
    // report.
    if (found != std::string::npos) at = found + part.size();
  }
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(files(), before) << "the folder changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputTest,
                         ::testing::ValuesIn(error_cases()),
                         [](const auto& test) { return test.param.name; });

using NothingLostTest = ToolTest;

// Covers what the table does not: the output already exists when the run fails. The list at the
// end also shows that no temporary file stayed beside it.
TEST_F(NothingLostTest, AFailedRunLeavesAnEarlierOutputAsItWas) {
  write_rgba_png(path("in.png"), mixed_fixture(37, 23));
  write_bytes(path("cut.png"), cut_in_half(path("in.png")));
  for (const char* output : {"out.png", "out.bmp"}) {
    // A known text that is no picture, so an output that was emptied, partly written or replaced
    // differs from it.
    write_bytes(path(output), "earlier result");
    const std::string command =
        std::string(output).ends_with(".bmp") ? "palette" : "diffuse";
    const ToolRun run =
        run_tool({command, path("cut.png"), "-o", path(output)});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(read_bytes(path(output)), "earlier result");
  }
  // The names stand in sorted order because the comparison is by position. in.png is among them
  // since it is not removed after the cut.
  EXPECT_EQ(files(), (std::vector<std::string>{"cut.png", "in.png", "out.bmp",
                                               "out.png"}));
}

TEST_F(NothingLostTest, ASuccessfulRunReplacesTheOutputWhole) {
  write_rgba_png(path("in.png"), mixed_fixture(37, 23));
  // The old content is not a PNG, so reading a width of 37 back afterwards shows that the new
  // picture took its place.
  write_bytes(path("out.png"), std::string(100000, 'x'));
  // Stops the test on a failed run, because the file would then still hold the old bytes and
  // reading it as a PNG would tell nothing more.
  ASSERT_EQ(
      run_tool({"posterize", path("in.png"), "-o", path("out.png")}).status, 0);
  EXPECT_EQ(read_png(path("out.png")).width, 37);
  EXPECT_EQ(files(), (std::vector<std::string>{"in.png", "out.png"}));
}

using HelpTest = ToolTest;

TEST_F(HelpTest, EveryCommandHasHelpOnStdout) {
  ToolRun run = run_tool({"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* command :
       {"posterize", "diffuse", "random", "bluenoise", "matrix", "palette",
        "count", "zoom", "alpha", "search", "fill", "demo"}) {
    // The newline and two spaces tie the name to the start of a line in the listing, and the space
    // after it ends the word. Without that space "palette" would also be found in "palettes".
    EXPECT_NE(run.out.find(std::string("\n  ") + command + " "),
              std::string::npos)
        << command;
    // Each command has to answer --help by itself, with no input or output given, and that counts
    // as success.
    const ToolRun own = run_tool({command, "--help"});
    EXPECT_EQ(own.status, 0) << command;
    EXPECT_TRUE(own.out.starts_with(std::string("Usage: kvodither ") + command))
        << own.out;
    EXPECT_NE(own.out.find("  -h, --help"), std::string::npos) << command;
    EXPECT_NE(own.out.find("  -q, --quiet"), std::string::npos) << command;
  }
  // With no arguments the usage is an error, so it goes to stderr with status 2, where --help
  // prints to stdout and returns 0.
  run = run_tool({});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.starts_with("Usage: kvodither COMMAND"));
  run = run_tool({"--version"});
  // The three numbers come from the library's header, so the test follows a new version by itself
  // once both are built from that header. The interface number is written out here and has to be
  // changed by hand when the tool's text changes.
  EXPECT_EQ(run.out, "kvodither " + std::to_string(KVODITHER_VERSION_MAJOR) +
                         "." + std::to_string(KVODITHER_VERSION_MINOR) + "." +
                         std::to_string(KVODITHER_VERSION_PATCH) +
                         " (kvoDither interface 113)\n");
}

}  // namespace
}  // namespace kvo::tools_test
