// The demo writes its page and every picture the page links, each one
// readable.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/fixture_images.h"
#include "tools/tool_runner.h"

namespace kvo::tools_test {
namespace {

// Reads in binary, so that the comparisons below are byte for byte. A file that cannot be opened
// gives an empty string, not an error; for the page, the doctype assertion catches that.
std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
}

// The demo on its test picture, or with --input on a picture of the user's
// (odd-sized, smaller than the detail region in one direction).
struct DemoCase {
  std::string name;
  // Also selects the expected size, the expected heading and the comparison with original.png.
  bool own_picture;
};

class DemoTest : public ToolTest,
                 public ::testing::WithParamInterface<DemoCase> {};

// Links, commands and sizes are parsed out of the HTML and then held against the folder. The
// folder listing has to come before the commands are run again, because those runs add their own
// files to the same folder.
TEST_P(DemoTest, WritesThePageAndEveryPictureItLinks) {
  // The space in the name means the path must reach the tool as one argument.
  const std::string folder = path("demo out");
  std::vector<std::string> arguments{"demo", folder};
  Picture input;
  if (GetParam().own_picture) {
    input = mixed_fixture(203, 97);
    // Makes every pixel opaque, so the comparison with original.png involves no transparency.
    for (uint32_t& pixel : input.pixels) pixel |= 0xFF000000u;
    write_rgba_png(path("photo.png"), input);
    arguments.insert(arguments.end(), {"--input", path("photo.png")});
  }
  const ToolRun run = run_tool(arguments);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("index.html"), std::string::npos);
  const int32_t width = GetParam().own_picture ? input.width : 320;
  const int32_t height = GetParam().own_picture ? input.height : 240;

  const std::string html = read_bytes(folder + "/index.html");
  ASSERT_TRUE(html.starts_with("<!DOCTYPE html>"));
  EXPECT_NE(html.find("</html>"), std::string::npos);
  EXPECT_NE(html.find(GetParam().own_picture ? "Your picture"
                                             : "The test picture"),
            std::string::npos);
  if (GetParam().own_picture) {
    EXPECT_EQ(read_png(folder + "/original.png").pixels, input.pixels);
  }

  // A set, because a picture may be both shown and linked; the file count further down needs each
  // name once.
  std::set<std::string> linked;
  const std::regex reference("(?:src|href)=\"([^\"]+)\"");
  // The iterator refers to the regex and the page without copying them, so both are named objects
  // that outlive the loop.
  for (auto match = std::sregex_iterator(html.begin(), html.end(), reference);
       match != std::sregex_iterator(); ++match) {
    linked.insert((*match)[1]);
  }
  for (const std::string& name : linked) {
    const std::string file = folder + "/" + name;
    // Stops the test here, since the readers below and file_size need the file to exist.
    ASSERT_TRUE(std::filesystem::is_regular_file(file)) << name;
    if (name.ends_with(".png")) {
      const Picture picture = read_png(file);
      EXPECT_GT(picture.width, 0) << name;
    } else if (name.ends_with(".bmp")) {
      const BmpFile bmp = read_bmp(file);
      EXPECT_EQ(bmp.width, width) << name;
      EXPECT_EQ(bmp.height, height) << name;
    } else {
      ADD_FAILURE() << "unexpected link " << name;
    }
  }
  // The commands the cards give, each with the size of the file it makes.
  std::vector<std::string> commands;
  // Groups: the command, the linked file, the number and its unit. The dot does not match a line
  // break, so a command stays on one line, while [^] matches across lines. A card without a size
  // can make the match run on into the next card, which leaves fewer commands than the count below
  // expects.
  const std::regex card(
      "<code>(<span>kvodither</span>.*?)</code>[^]*?<div class=\"meta\">"
      "<span><a href=\"([^\"]+)\">[^]*?</span><span>([0-9.]+) (bytes|kB|MB)");
  for (auto match = std::sregex_iterator(html.begin(), html.end(), card);
       match != std::sregex_iterator(); ++match) {
    commands.push_back(std::regex_replace(std::string((*match)[1]),
                                          std::regex("</?span>"), ""));
    const double shown = std::stod((*match)[3]);
    const double unit = (*match)[4] == "MB" ? 1e6 : (*match)[4] == "kB" ? 1e3 : 1;
    const auto size = double(std::filesystem::file_size(folder + "/" +
                                                        std::string((*match)[2])));
    // The page shows at most a rounded figure: 12.3 kB accepts 12300 bytes give or take 100.5,
    // while a size in bytes has a margin of 0.6 and so must be exact.
    EXPECT_NEAR(shown * unit, size, unit / 10 + 0.5) << (*match)[2];
  }
  const std::regex command_start("<code><span>kvodither");
  EXPECT_EQ(commands.size(),
            size_t(std::distance(std::sregex_iterator(html.begin(), html.end(),
                                                      command_start),
                                 std::sregex_iterator())))
      << "a card without a file size";
  std::string all_commands;
  // The line break keeps a search text from matching across two commands.
  for (const std::string& command : commands) all_commands += command + "\n";
  // Every method: the kernels, the threshold dithers, fixed, adaptive and
  // grey palettes, and the utilities.
  for (const char* method :
       {"kvodither posterize", "--kernel floyd-steinberg", "--kernel burkes",
        "--kernel sierra-two-row", "--kernel atkinson",
        "--kernel jarvis-judice-ninke", "--kernel stucki",
        "--kernel sierra-three-row", "--kernel sierra-lite",
        "--kernel false-floyd-steinberg", "kvodither random",
        "kvodither bluenoise", "--matrix bayer4", "--matrix bayer8",
        "--palette ega", "--palette cga", "--palette web216",
        "--palette epaper7", "--palette fantasy16", "--palette handheld-green",
        "-o palette-16.bmp --colors 16", "--dither none",
        "--mono", "--grey 4", "kvodither fill", "kvodither zoom"}) {
    EXPECT_NE(all_commands.find(method), std::string::npos) << method;
  }
  // Only the page and its pictures, no temporary files left behind.
  size_t written = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "index.html" || linked.count(name)) << name;
    ++written;
  }
  // Names in a folder are unique and each was checked above, so this total rules out both extra
  // and absent files; the 1 is index.html.
  EXPECT_EQ(written, linked.size() + 1);

  // Each command, run in the folder, makes the same file as the demo.
  for (const std::string& command : commands) {
    // Splits at whitespace only and knows no quoting; the folder, whose name has a space, is
    // joined on after the split.
    std::istringstream words(command);
    std::vector<std::string> again_arguments;
    std::string word, made;
    words >> word;  // kvodither
    while (words >> word) {
      // The word after -o is the output. For "-o palette-16.bmp", made keeps palette-16.bmp and
      // the run writes again-palette-16.bmp, so the demo's file survives for the comparison.
      if (!again_arguments.empty() && again_arguments.back() == "-o") {
        made = word;
        word = "again-" + word;
      }
      // Picture names get the folder in front, inputs and output alike; options and their values
      // pass unchanged.
      again_arguments.push_back(
          word.ends_with(".png") || word.ends_with(".bmp") ? folder + "/" + word
                                                           : word);
    }
    const ToolRun again = run_tool(again_arguments);
    ASSERT_EQ(again.status, 0) << command << ": " << again.err;
    // Equal bytes are required of the random dither too, so its command must give a repeatable
    // result.
    EXPECT_EQ(read_bytes(folder + "/again-" + made),
              read_bytes(folder + "/" + made))
        << command;
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, DemoTest,
                         ::testing::Values(DemoCase{"TestPicture", false},
                                           DemoCase{"OwnPicture", true}),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace kvo::tools_test
