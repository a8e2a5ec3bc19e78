#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"

namespace kvodither {

struct Subcommand {
  std::string_view name;
  std::string_view synopsis;  // what follows the name in a usage line
  std::string_view summary;   // one line for the tool's own help
  std::string_view details;   // paragraphs for the subcommand's help
  std::vector<OptionDefinition> options;
  int (*run)(const ParsedArguments& arguments);
};

std::span<const Subcommand> subcommands();

// A topic that concerns every command, for the tool's help and its manual
// page: a title and paragraphs wrapped to 72 columns.
struct HelpTopic {
  std::string_view title;
  std::string_view text;
};

std::span<const HelpTopic> help_topics();

// By name; "posterise" finds posterize.
const Subcommand* find_subcommand(std::string_view name);

std::string subcommand_help(const Subcommand& command);
std::string tool_help();

// The runners, one per subcommand. Each returns the exit status and throws
// UsageError or Failure.
int run_posterize(const ParsedArguments& arguments);
int run_diffuse(const ParsedArguments& arguments);
int run_random(const ParsedArguments& arguments);
int run_bluenoise(const ParsedArguments& arguments);
int run_matrix(const ParsedArguments& arguments);
int run_palette(const ParsedArguments& arguments);
int run_palettes(const ParsedArguments& arguments);
int run_count(const ParsedArguments& arguments);
int run_zoom(const ParsedArguments& arguments);
int run_alpha(const ParsedArguments& arguments);
int run_search(const ParsedArguments& arguments);
int run_fill(const ParsedArguments& arguments);
int run_demo(const ParsedArguments& arguments);

}  // namespace kvodither
