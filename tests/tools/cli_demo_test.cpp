// The demo writes its page and every picture the page links, each one
// readable.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "tools/fixture_images.h"
#include "tools/tool_runner.h"

namespace kvo::tools_test {
namespace {

using DemoTest = ToolTest;

TEST_F(DemoTest, WritesThePageAndEveryPictureItLinks) {
  const std::string folder = path("demo out");
  const ToolRun run = run_tool({"demo", folder});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("index.html"), std::string::npos);

  std::ifstream in(folder + "/index.html");
  const std::string html((std::istreambuf_iterator<char>(in)),
                         std::istreambuf_iterator<char>());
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
  // four at four, six palettes, fill, zoom and the two threshold sources,
  // the original, and a detail view for every result but the last four.
  EXPECT_EQ(bmps, 6);
  EXPECT_EQ(pngs, 1 + 9 + 4 + 6 + 4 + (1 + 9 + 4 + 6 + 1));
  for (const char* method : {"kvodither posterize", "--kernel floyd-steinberg",
                             "--kernel burkes", "--kernel sierra2", "--kernel atkinson",
                             "kvodither random", "kvodither bluenoise",
                             "--matrix bayer4", "--matrix bayer8", "--colors 16",
                             "--palette web216", "--palette bw", "kvodither fill",
                             "kvodither zoom"}) {
    EXPECT_NE(html.find(method), std::string::npos) << method;
  }
  // Only the page and its pictures, no temporary files left behind.
  size_t written = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "index.html" || linked.count(name)) << name;
    ++written;
  }
  EXPECT_EQ(written, linked.size() + 1);
}

}  // namespace
}  // namespace kvo::tools_test
