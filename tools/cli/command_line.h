#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvodither {

// One option of a subcommand: --name VALUE (or --name=VALUE), or a flag
// when value_name is empty; short_name is a one-letter alias or 0.
struct OptionDefinition {
  std::string_view name;
  char short_name;
  std::string_view value_name;
  std::string_view help;
};

class ParsedArguments {
 public:
  bool has(std::string_view name) const;
  // The value given last, or empty when the option was not given.
  std::optional<std::string> value(std::string_view name) const;
  const std::vector<std::string>& operands() const { return operands_; }

 private:
  friend ParsedArguments parse_arguments(std::span<const std::string>,
                                         std::span<const OptionDefinition>);
  std::map<std::string, std::string, std::less<>> values_;
  std::vector<std::string> operands_;
};

// Options and operands in any order, GNU style: "--name VALUE",
// "--name=VALUE", "-n VALUE" and "-nVALUE"; "--" ends the options and a
// lone "-" (standard input or output) is an operand. Throws UsageError for an option the subcommand
// does not have and for a missing or unwanted value.
ParsedArguments parse_arguments(std::span<const std::string> arguments,
                                std::span<const OptionDefinition> options);

// The options as help lines: "  -o, --output FILE   help".
std::string format_options(std::span<const OptionDefinition> options);

// A whole number from low to high, for the option named. Throws UsageError.
int64_t parse_number(std::string_view text, int64_t low, int64_t high,
                     std::string_view option);

}  // namespace kvodither
