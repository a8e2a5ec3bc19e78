/*
 * Builds the demo page as a single HTML string, with the style sheet inline and the pictures
 * referred to by file name. demo_page_html writes the head and the lead from DemoFacts, then walks
 * the sections in order and appends what card_html makes of each card. Text from the caller's
 * structs goes through escape on its way into the markup, while numbers are formatted here. No
 * state is kept between calls and nothing is written to disk, so the caller stores the result
 * where the relative names resolve.
 */
#include "demo/demo_page.h"

#include <algorithm>
#include <cstdio>

#include "palettes/hex_colors.h"

namespace kvodither {
namespace {

// Each source character is looked at once, so the ampersand that starts a replacement is never
// replaced again. Double quotes are covered because results also land in attributes; single quotes
// pass unchanged, so those attributes must stay double-quoted.
std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string milliseconds_text(double milliseconds) {
  // A figure too long for the buffer would only be cut short.
  char text[32];
  // The test uses the unrounded figure: 9.5 gives "9.50 ms", 12.4 gives "12 ms", and 9.996 still
  // takes this branch and gives "10.00 ms".
  if (milliseconds < 10) {
    (void)std::snprintf(text, sizeof text, "%.2f ms", milliseconds);
  } else {
    (void)std::snprintf(text, sizeof text, "%.0f ms", milliseconds);
  }
  return text;
}

// The class names here must match the strings in card_html. Pictures are drawn pixelated so that
// the grain stays crisp, and "scaled" turns smoothing back on where card_html sets a width; the
// automatic height then keeps the proportions. With min-content a card grows no wider than its
// contents need.
constexpr const char* kStyle = R"(
body { font: 14px/1.45 system-ui, sans-serif; margin: 16px; color: #1d2329;
       background: #f4f5f7; }
h1 { font-size: 22px; margin: 0 0 4px; }
h2 { font-size: 17px; margin: 28px 0 4px; }
p.lead, p.section { margin: 0 0 12px; max-width: 70em; color: #4a545e; }
.grid { display: flex; flex-wrap: wrap; gap: 12px; }
.card { background: #fff; border: 1px solid #d8dce1; border-radius: 6px;
        padding: 8px; width: min-content; }
.card h3 { font-size: 14px; margin: 0 0 6px; }
.pics { display: flex; gap: 8px; }
.pic { display: block; image-rendering: pixelated; height: auto;
       background: repeating-conic-gradient(#cfd3d8 0 25%, #fff 0 50%) 0 0 / 16px 16px; }
.pic.scaled { image-rendering: auto; }
.pics.stacked { flex-direction: column; }
code { display: block; font: 12px/1.35 ui-monospace, monospace; background: #eef0f3;
       padding: 4px 6px; margin: 8px 0 4px; border-radius: 4px; }
code span { white-space: nowrap; }
.note { color: #4a545e; margin: 0; }
.meta { display: flex; justify-content: space-between; gap: 8px; color: #6b7680; margin-top: 4px; }
.shown { white-space: nowrap; }
.swatches { display: flex; flex-wrap: wrap; margin-top: 6px; width: fit-content;
            outline: 1px solid #d8dce1; }
.swatches span { width: 10px; height: 10px; }
footer { margin-top: 28px; color: #6b7680; }
)";

// A command line whose lines break only between words, never after the
// hyphens of an option.
std::string command_html(const std::string& command) {
  std::string html;
  size_t at = 0;
  while (at < command.size()) {
    // After the last space find returns npos, which min turns into the string's length. The final
    // word then ends there, and the step past it ends the loop.
    const size_t end = std::min(command.find(' ', at), command.size());
    // This space lies between two spans that may not wrap inside, so it is the one place where the
    // line can break.
    if (!html.empty()) html += ' ';
    html += "<span>" + escape(command.substr(at, end - at)) + "</span>";
    at = end + 1;
  }
  return html;
}

// "812 bytes", "14.2 kB", "1.31 MB".
std::string size_text(int64_t bytes) {
  char text[32];
  // Units are decimal and chosen before rounding: 999 stays "999 bytes", 1000 becomes "1.0 kB" and
  // 999999 becomes "1000.0 kB".
  if (bytes < 1000) {
    (void)std::snprintf(text, sizeof text, "%lld bytes",
                        static_cast<long long>(bytes));
  } else if (bytes < 1000000) {
    (void)std::snprintf(text, sizeof text, "%.1f kB", double(bytes) / 1e3);
  } else {
    (void)std::snprintf(text, sizeof text, "%.2f MB", double(bytes) / 1e6);
  }
  return text;
}

std::string card_html(const DemoCard& card, int32_t shown_width) {
  std::string html =
      "<div class=\"card\">\n<h3>" + escape(card.title) + "</h3>\n";
  // This closes the class attribute early and leaves the style attribute open, so the quote
  // written before src ends whichever is open. A width of 640 gives the classes "pic scaled" and
  // the style "width:640px"; a width of 0 leaves just "pic".
  const std::string scaled =
      shown_width > 0 ? " scaled\" style=\"width:" +
                            std::to_string(shown_width) + "px"
                      : "";
  html += std::string(shown_width > 0 ? "<div class=\"pics stacked\">"
                                      : "<div class=\"pics\">") +
          "<img class=\"pic" + scaled + "\" src=\"" +
          escape(card.image) +
          "\" alt=\"" + escape(card.title) + "\">";
  if (!card.detail.empty()) {
    // No width is set here, so the enlarged part keeps its own pixel size even when the main
    // picture is scaled.
    html += "<img class=\"pic\" src=\"" + escape(card.detail) + "\" alt=\"" +
            escape(card.title) + ", enlarged part\">";
  }
  html += "</div>\n";
  if (!card.palette.empty()) {
    html += "<div class=\"swatches\" title=\"" +
            std::to_string(card.palette.size()) + " colours\">";
    for (uint32_t color : card.palette) {
      html += "<span style=\"background:" + hex_rgb(color) + "\"></span>";
    }
    html += "</div>\n";
  }
  if (!card.command.empty())
    html += "<code>" + command_html(card.command) + "</code>\n";
  if (!card.note.empty())
    html += "<p class=\"note\">" + escape(card.note) + "</p>\n";
  html += "<div class=\"meta\"><span>";
  // Tracks whether one of the links already names the picture on show. The names are compared
  // before escaping. If files holds only a.gif and the image is a.png, "(shown: a.png)" follows
  // the link.
  bool image_named = false;
  for (size_t i = 0; i < card.files.size(); ++i) {
    if (i > 0) html += " &middot; ";
    html += "<a href=\"" + escape(card.files[i]) + "\">" +
            escape(card.files[i]) + "</a>";
    image_named = image_named || card.files[i] == card.image;
  }
  if (!image_named) {
    html += " <span class=\"shown\">(shown: " + escape(card.image) + ")</span>";
  }
  html += "</span><span>";
  if (card.bytes >= 0) html += size_text(card.bytes);
  // The dot appears only between two known figures. Zero counts as known; a negative value drops
  // its figure.
  if (card.bytes >= 0 && card.milliseconds >= 0) html += " &middot; ";
  if (card.milliseconds >= 0) html += milliseconds_text(card.milliseconds);
  html += "</span></div>\n</div>\n";
  return html;
}

}  // namespace

std::string demo_page_html(const std::vector<DemoSection>& sections,
                           const DemoFacts& facts) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>kvoDither demo</title>\n<style>" +
      std::string(kStyle) + "</style>\n</head>\n<body>\n";
  html += "<h1>kvoDither " + std::to_string(facts.library_version) +
          ": every method on one picture</h1>\n";
  // Each conditional needs its parentheses because + binds tighter than ?:, and the std::string at
  // the front makes the first + join strings rather than pointers.
  html += "<p class=\"lead\">" +
          std::string(facts.own_picture ? "Your picture" : "The test picture") +
          " is " + escape(facts.picture_size) +
          (facts.shown_width > 0
               ? ", shown " + std::to_string(facts.shown_width) +
                     " pixels wide, so look at the enlarged part to judge the "
                     "grain"
               : std::string()) +
          ". Beside each result is the part at " +
          escape(facts.detail_region) + " enlarged " +
          std::to_string(facts.detail_factor) +
          " times with kvoZoom" +
          (facts.own_picture
               ? ", the middle of the picture"
               : ": the rim of the colour wheel, the zone plate and fine "
                 "lines, where the methods differ most") +
          ". The checked background shows through transparent pixels. Each "
          "card names the file it shows, gives the kvodither command that "
          "makes the same file from original.png in this folder, the size of "
          "that file and the time the method took here, reading and writing "
          "files left out.</p>\n";
  for (size_t i = 0; i < sections.size(); ++i) {
    const DemoSection& section = sections[i];
    // The ids count from 1 by position, so the first section is "part1", and putting a section in
    // front shifts the ids after it.
    html += "<h2 id=\"part" + std::to_string(i + 1) + "\">" +
            escape(section.title) + "</h2>\n";
    if (!section.text.empty()) {
      html += "<p class=\"section\">" + escape(section.text) + "</p>\n";
    }
    html += "<div class=\"grid\">\n";
    for (const DemoCard& card : section.cards) {
      html += card_html(card, facts.shown_width);
    }
    html += "</div>\n";
  }
  // The inline style overrides the block display that the style sheet gives to code, which would
  // otherwise split the sentence.
  html +=
      "<footer>Made by <code style=\"display:inline\">kvodither demo</code> "
      "in " +
      milliseconds_text(facts.total_milliseconds) + ".</footer>\n";
  html += "</body>\n</html>\n";
  return html;
}

}  // namespace kvodither
