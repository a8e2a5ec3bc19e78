#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kvo::tools_test {

struct ToolRun {
  int status = -1;  // the exit status, or -1 when the tool did not exit
  std::string out;
  std::string err;
};

// Runs the kvodither binary with the arguments, no shell between, stdin
// closed and stderr not a terminal.
ToolRun run_tool(const std::vector<std::string>& arguments);

// A fresh folder per test under the system's temporary folder, removed
// afterwards; tests run in parallel, each in its own.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string path(const std::string& name) const {
    return (folder_ / name).string();
  }
  // The names of the files in the folder, sorted.
  std::vector<std::string> files() const;

  std::filesystem::path folder_;
};

}  // namespace kvo::tools_test
