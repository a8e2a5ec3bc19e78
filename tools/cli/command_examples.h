#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kvodither {

// Command lines that show what a command is for, each with what it does,
// for the commands' help and the manual page's EXAMPLES.
struct CommandExample {
  std::string_view line;  // what follows "kvodither "
  std::string_view what;
};

// The examples of one command (by its name), none for a command without.
std::span<const CommandExample> command_examples(std::string_view command);

// A few of them for the tool's own help, one per job people come for.
std::span<const CommandExample> first_examples();

// "Examples:" and the lines, or empty when there are none.
std::string examples_text(std::span<const CommandExample> examples);

}  // namespace kvodither
