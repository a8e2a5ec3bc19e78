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
// read from `input` (empty: /dev/null) and stderr not a terminal.
ToolRun run_tool(const std::vector<std::string>& arguments,
                 const std::string& input = "");

// Runs any program by its path, the same way.
ToolRun run_program(const std::vector<std::string>& argv,
                    const std::string& input = "");

// The whole content of a file, and a file of the given content.
std::string read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::string& bytes);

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
