// The command line: the first byte picks a command, the rest are its
// arguments separated by NUL bytes. Every command's options are parsed and
// every value goes through the parser of its kind; a wrong command line is
// refused with a UsageError, never anything else.
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/level_options.h"
#include "cli/subcommands.h"
#include "palettes/hex_colors.h"
#include "tool_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto commands = kvodither::subcommands();
  const kvodither::Subcommand& command = commands[data[0] % commands.size()];
  std::vector<std::string> arguments(1);
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back();
    } else {
      arguments.back() += static_cast<char>(data[i]);
    }
  }
  try {
    const kvodither::ParsedArguments parsed =
        kvodither::parse_arguments(arguments, command.options);
    for (const kvodither::OptionDefinition& option : command.options) {
      const auto value = parsed.value(option.name);
      if (!value) continue;
      if (option.value_name.empty() && !value->empty()) std::abort();
      if (option.name == "levels") kvodither::parse_level_list(*value);
      if (option.name == "steps") kvodither::parse_step_list(*value);
      if (option.value_name == "N") {
        kvodither::parse_number(*value, 0, UINT32_MAX, option.name);
      }
      if (option.name == "color" || option.name == "range") {
        kvodither::parse_hex_color(*value);
      }
    }
    (void)kvodither::subcommand_help(command);
  } catch (const kvodither::UsageError&) {
  }
  return 0;
}
