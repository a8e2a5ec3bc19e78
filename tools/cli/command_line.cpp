/*
 * Splits a command line into options and operands against a table of OptionDefinition, and prints
 * the same kind of table as help. parse_arguments fills a ParsedArguments, which keeps values
 * under the long name whichever spelling was typed, and has and value look them up by that name.
 * Values stay text at this stage: parse_number turns one into a number later, when the caller
 * supplies the range.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <charconv>

#include "tool_errors.h"

namespace kvodither {
namespace {

// Names must match in full: --out does not find output. The pointer returned is into the caller's
// table.
const OptionDefinition* find_long(std::span<const OptionDefinition> options,
                                  std::string_view name) {
  for (const OptionDefinition& option : options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

const OptionDefinition* find_short(std::span<const OptionDefinition> options,
                                   char name) {
  for (const OptionDefinition& option : options) {
    if (option.short_name != 0 && option.short_name == name) return &option;
  }
  return nullptr;
}

}  // namespace

bool ParsedArguments::has(std::string_view name) const {
  return values_.find(name) != values_.end();
}

std::optional<std::string> ParsedArguments::value(std::string_view name) const {
  const auto found = values_.find(name);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

ParsedArguments parse_arguments(std::span<const std::string> arguments,
                                std::span<const OptionDefinition> options) {
  ParsedArguments parsed;
  bool options_ended = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // After "--" everything is an operand, even "-x" or a second "--".
    if (options_ended || argument == "-" || !argument.starts_with('-')) {
      parsed.operands_.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    const OptionDefinition* option = nullptr;
    std::optional<std::string> inline_value;
    if (argument.starts_with("--")) {
      // Cut at the first "=", so --name=a=b gives the value a=b. In --size=40 the sign is at 6, so
      // the name is the 4 characters from position 2.
      const size_t equals = argument.find('=');
      const std::string_view name = std::string_view(argument).substr(
          2, equals == std::string::npos ? std::string::npos : equals - 2);
      option = find_long(options, name);
      if (equals != std::string::npos)
        inline_value = argument.substr(equals + 1);
    } else {
      // "-o FILE", or "-oFILE" for an option that takes a value.
      option = find_short(options, argument[1]);
      // Flags cannot be bundled: -qv is an unknown option when q takes no value.
      if (option != nullptr && argument.size() > 2) {
        if (option->value_name.empty()) option = nullptr;
        else inline_value = argument.substr(2);
      }
    }
    if (option == nullptr) {
      throw UsageError("unknown option '" + argument + "'");
    }
    const std::string shown = "--" + std::string(option->name);
    std::string value;
    if (option->value_name.empty()) {
      if (inline_value) throw UsageError("option " + shown + " takes no value");
    } else if (inline_value) {
      value = *inline_value;
    } else if (i + 1 < arguments.size()) {
      // The next argument is taken whatever it looks like, so "-o -" works, and stepping i keeps
      // it from being parsed again.
      value = arguments[++i];
    } else {
      throw UsageError("option " + shown + " needs a value (" +
                       std::string(option->value_name) + ")");
    }
    // A repeated option overwrites the earlier value. A flag is stored with empty text, which is
    // enough for has.
    parsed.values_[std::string(option->name)] = value;
  }
  return parsed;
}

std::string format_options(std::span<const OptionDefinition> options) {
  std::vector<std::string> heads;
  size_t widest = 0;
  for (const OptionDefinition& option : options) {
    // Both forms are six characters wide, so the long names line up.
    std::string head = option.short_name != 0
                           ? std::string("  -") + option.short_name + ", "
                           : std::string("      ");
    head += "--" + std::string(option.name);
    if (!option.value_name.empty())
      head += " " + std::string(option.value_name);
    widest = std::max(widest, head.size());
    heads.push_back(std::move(head));
  }
  std::string text;
  for (size_t i = 0; i < options.size(); ++i) {
    // Help starts three columns past the widest head: when that is 19 wide, a head of 12 gets 10
    // spaces.
    text += heads[i] + std::string(widest + 3 - heads[i].size(), ' ') +
            std::string(options[i].help) + "\n";
  }
  return text;
}

int64_t parse_number(std::string_view text, int64_t low, int64_t high,
                     std::string_view option) {
  int64_t value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  const std::string range =
      "from " + std::to_string(low) + " to " + std::to_string(high);
  // from_chars leaves value unchanged on overflow, so the error must be tested as well as the
  // number. Thirty digits are whole but out of range, while 12x stops at the x and is not whole.
  const bool whole = !text.empty() && end == text.data() + text.size() &&
                     error != std::errc::invalid_argument;
  if (whole && (error == std::errc::result_out_of_range || value < low ||
                value > high)) {
    throw UsageError("bad value '" + std::string(text) + "' for --" +
                     std::string(option) + ": out of range, expected " + range);
  }
  if (!whole) {
    throw UsageError("bad value '" + std::string(text) + "' for --" +
                     std::string(option) + ": expected a whole number " +
                     range);
  }
  return value;
}

}  // namespace kvodither
