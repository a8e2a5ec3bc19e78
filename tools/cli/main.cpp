// kvodither: the command-line host of kvoDither. It reads pictures, runs
// the library's exports on them and writes the results. See the README's
// section on the tool, `kvodither --help` and kvodither(1).
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli/command_io.h"
#include "cli/manual_page.h"
#include "cli/subcommands.h"
#include "io/standard_output.h"
#include "kvoDither.h"
#include "tool_errors.h"

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

int report(const std::string& prefix, const std::string& message, int status) {
  // The exit status still tells of a message that stderr did not take.
  (void)std::fprintf(stderr, "%s: %s\n", prefix.c_str(), message.c_str());
  return status;
}

// Prints the text on stdout and flushes it, so that a failed write is a
// failed run.
int print_all(const std::string& prefix, const std::string& text) {
  try {
    kvodither::print_to_stdout(text);
    kvodither::flush_stdout();
    return kDone;
  } catch (const kvodither::Failure& error) {
    return report(prefix, error.what(), kFailed);
  }
}

int run(const std::vector<std::string>& arguments) {
  using namespace kvodither;
  if (arguments.empty()) {
    (void)std::fputs(tool_help().c_str(), stderr);
    return kUsage;
  }
  const std::string& name = arguments[0];
  if (name == "--help" || name == "-h" || name == "help") {
    return print_all("kvodither", tool_help());
  }
  if (name == "--manual") {
    return print_all("kvodither", manual_page());
  }
  if (name == "--version") {
    // The release, and the interface number the library answers.
    return print_all("kvodither", "kvodither " + release_version() +
                                      " (kvoDither interface " +
                                      std::to_string(kvoDitherVersion()) +
                                      ")\n");
  }
  const Subcommand* command = find_subcommand(name);
  if (command == nullptr) {
    return report(
        "kvodither",
        (name.starts_with('-') ? "unknown option '" : "unknown command '") +
            name + "'; see 'kvodither --help'",
        kUsage);
  }
  const std::string prefix = "kvodither " + std::string(command->name);
  try {
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    const ParsedArguments parsed = parse_arguments(rest, command->options);
    if (parsed.has("help")) {
      print_to_stdout(subcommand_help(*command));
      flush_stdout();
      return kDone;
    }
    apply_run_options(parsed);
    const int status = command->run(parsed);
    // What the command printed may still sit in stdio's buffer.
    flush_stdout();
    return status;
  } catch (const UsageError& error) {
    return report(prefix,
                  std::string(error.what()) + "; see '" + prefix + " --help'",
                  kUsage);
  } catch (const Failure& error) {
    return report(prefix, error.what(), kFailed);
  } catch (const std::bad_alloc&) {
    return report(prefix, "not enough memory", kFailed);
  } catch (const std::exception& error) {
    return report(prefix, error.what(), kFailed);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return run(std::vector<std::string>(argv + 1, argv + argc));
}
