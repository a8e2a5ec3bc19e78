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

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
}

using DemoTest = ToolTest;

TEST_F(DemoTest, WritesThePageAndEveryPictureItLinks) {
  const std::string folder = path("demo out");
  const ToolRun run = run_tool({"demo", folder});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("index.html"), std::string::npos);

  const std::string html = read_bytes(folder + "/index.html");
  ASSERT_TRUE(html.starts_with("<!DOCTYPE html>"));
  EXPECT_NE(html.find("</html>"), std::string::npos);

  std::set<std::string> linked;
  const std::regex reference("(?:src|href)=\"([^\"]+)\"");
  for (auto match = std::sregex_iterator(html.begin(), html.end(), reference);
       match != std::sregex_iterator(); ++match) {
    linked.insert((*match)[1]);
  }
  int pngs = 0, bmps = 0;
  for (const std::string& name : linked) {
    const std::string file = folder + "/" + name;
    ASSERT_TRUE(std::filesystem::is_regular_file(file)) << name;
    if (name.ends_with(".png")) {
      ++pngs;
      const Picture picture = read_png(file);
      EXPECT_GT(picture.width, 0) << name;
    } else if (name.ends_with(".bmp")) {
      ++bmps;
      const BmpFile bmp = read_bmp(file);
      EXPECT_EQ(bmp.width, 320) << name;
      EXPECT_EQ(bmp.height, 240) << name;
    } else {
      ADD_FAILURE() << "unexpected link " << name;
    }
  }
  // Every method of the library appears: nine reducers at two levels,
  // four at four, six palettes, fill, zoom with its input and the two
  // threshold sources, the original, and a detail view for every result
  // but zoom and the threshold sources.
  EXPECT_EQ(bmps, 6);
  EXPECT_EQ(pngs, 1 + 9 + 4 + 6 + 5 + (1 + 9 + 4 + 6 + 1));
  // The commands the cards give, one per method of the library.
  std::vector<std::string> commands;
  const std::regex code("<code>(<span>kvodither</span>.*?)</code>");
  for (auto match = std::sregex_iterator(html.begin(), html.end(), code);
       match != std::sregex_iterator(); ++match) {
    commands.push_back(std::regex_replace(std::string((*match)[1]),
                                          std::regex("</?span>"), ""));
  }
  EXPECT_EQ(commands.size(), 9u + 4 + 6 + 2);
  std::string all_commands;
  for (const std::string& command : commands) all_commands += command + "\n";
  for (const char* method :
       {"kvodither posterize", "--kernel floyd-steinberg", "--kernel burkes",
        "--kernel sierra2", "--kernel atkinson", "kvodither random",
        "kvodither bluenoise", "--matrix bayer4", "--matrix bayer8",
        "--colors 16", "--palette web216", "--palette vga16", "--palette grey4",
        "--palette bw", "kvodither fill", "kvodither zoom"}) {
    EXPECT_NE(all_commands.find(method), std::string::npos) << method;
  }
  // Only the page and its pictures, no temporary files left behind.
  size_t written = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "index.html" || linked.count(name)) << name;
    ++written;
  }
  EXPECT_EQ(written, linked.size() + 1);

  // Each command, run in the folder, makes the same file as the demo.
  for (const std::string& command : commands) {
    std::istringstream words(command);
    std::vector<std::string> arguments;
    std::string word, made;
    words >> word;  // kvodither
    while (words >> word) {
      if (!arguments.empty() && arguments.back() == "-o") {
        made = word;
        word = "again-" + word;
      }
      arguments.push_back(word.ends_with(".png") || word.ends_with(".bmp")
                              ? folder + "/" + word
                              : word);
    }
    const ToolRun again = run_tool(arguments);
    ASSERT_EQ(again.status, 0) << command << ": " << again.err;
    EXPECT_EQ(read_bytes(folder + "/again-" + made),
              read_bytes(folder + "/" + made))
        << command;
  }
}

}  // namespace
}  // namespace kvo::tools_test
