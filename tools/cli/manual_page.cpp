/*
 * Builds the whole manual page as one string of troff source. Fixed headings and prose come
 * already escaped, while text from the command, topic and example tables passes through roff()
 * before it is joined to the macros. The subcommand table is walked twice: first for the commands
 * with their options, then, after the help topics, for the examples, which share one section near
 * the end.
 */
#include "cli/manual_page.h"

#include <cctype>
#include <string_view>

#include "cli/command_examples.h"
#include "cli/subcommands.h"
#include "kvoDither.h"

namespace kvodither {
namespace {

// Text for troff: backslashes and hyphens escaped, and a line that would
// start with a control character guarded.
std::string roff(std::string_view text) {
  std::string out;
  bool line_start = true;
  for (char c : text) {
    // troff takes a line beginning with a dot or an apostrophe as a request, and the zero-width \&
    // in front makes it plain text: ".5" becomes "\&.5". The flag starts out true because a
    // fragment may be placed at the start of a line.
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    line_start = c == '\n';
  }
  return out;
}

// Paragraphs of the help texts, which a blank line separates.
std::string paragraphs(std::string_view text) {
  std::string out;
  size_t at = 0;
  // The loop leaves through the break at the last part, so even an empty text gives one .PP.
  while (at <= text.size()) {
    const size_t end = text.find("\n\n", at);
    const std::string_view part = text.substr(
        at, end == std::string_view::npos ? std::string_view::npos : end - at);
    out += ".PP\n" + roff(part) + "\n";
    if (end == std::string_view::npos) break;
    at = end + 2;
  }
  return out;
}

// One tagged paragraph: .TP takes the next line as its tag, so the names and the value must stay
// on a single line, with the help below. An option with short name o, name output and value FILE
// gets the tag "\fB\-o\fR, \fB\-\-output\fR \fIFILE\fR".
std::string option_item(const OptionDefinition& option) {
  std::string head;
  if (option.short_name != 0) {
    head += "\\fB\\-" + std::string(1, option.short_name) + "\\fR, ";
  }
  head += "\\fB\\-\\-" + roff(option.name) + "\\fR";
  if (!option.value_name.empty()) {
    head += " \\fI" + roff(option.value_name) + "\\fR";
  }
  return ".TP\n" + head + "\n" + roff(option.help) + "\n";
}

}  // namespace

std::string release_version() {
  return std::to_string(KVODITHER_VERSION_MAJOR) + "." +
         std::to_string(KVODITHER_VERSION_MINOR) + "." +
         std::to_string(KVODITHER_VERSION_PATCH);
}

std::string manual_page() {
  std::string page =
      ".TH KVODITHER 1 \"\" \"kvoDither " + release_version() +
      "\" \"User Commands\"\n"
      ".SH NAME\n"
      "kvodither \\- posterise and dither pictures onto levels or any palette "
      "with kvoDither\n"
      ".SH SYNOPSIS\n"
      ".B kvodither\n.I COMMAND\n[\\fIoptions\\fR] ...\n"
      ".br\n.B kvodither\n\\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR\n"
      ".SH DESCRIPTION\n"
      "Each command runs one or more of the kvoDither library's functions "
      "on pictures read from files, and writes the result or prints what it "
      "found. Options may come before or after the file names, as "
      "\\fB\\-\\-levels 3\\fR or \\fB\\-\\-levels=3\\fR, and a short option "
      "as \\fB\\-o FILE\\fR or \\fB\\-oFILE\\fR.\n"
      ".SH COMMANDS\n";
  for (const Subcommand& command : subcommands()) {
    page += ".SS \"" + roff(command.name) + " " + roff(command.synopsis) +
            "\"\n";
    page += roff(command.summary) + ".\n";
    page += paragraphs(command.details);
    for (const OptionDefinition& option : command.options) {
      page += option_item(option);
    }
  }
  for (const HelpTopic& topic : help_topics()) {
    std::string title(topic.title);
    // Capitals come before roff(), since troff escapes depend on case and "\e" must not turn into
    // "\E". The cast to unsigned char is needed because toupper is undefined for negative values
    // other than EOF.
    for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    page += ".SH \"" + roff(title) + "\"\n" + paragraphs(topic.text);
  }
  page += ".SH EXAMPLES\n";
  for (const Subcommand& command : subcommands()) {
    for (const CommandExample& example : command_examples(command.name)) {
      page += ".TP\n\\fBkvodither " + roff(example.line) + "\\fR\n" +
              roff(example.what) + ".\n";
    }
  }
  page +=
      ".SH SEE ALSO\n"
      "The kvoDither header, kvoDither.h, describes every function the "
      "commands call.\n";
  return page;
}

}  // namespace kvodither
