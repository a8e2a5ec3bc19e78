#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/tool_runner.h"

namespace kvo::tools_test {

// Tests of what an ordinary user may not do (replace a read-only file)
// cannot be run as root, who may do it all; CI runs as root. So the tool
// is run as an unprivileged user instead: when the test runs as root, in a
// child process that drops to nobody (uid and gid 65534) before it starts
// the tool; otherwise as the user the test runs as.

// The folder and everything in it handed to that user.
void hand_to_unprivileged_user(const std::filesystem::path& folder);

ToolRun run_tool_unprivileged(const std::vector<std::string>& arguments);

}  // namespace kvo::tools_test
