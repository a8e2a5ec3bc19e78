/*
 * Renders demo sections into one self-contained HTML string whose pictures are links to files.
 * demo_page_html lays down the head, lead and footer, and between them calls card_html for each
 * card of each section, in the order given. A card's optional parts vanish when their field is
 * empty, or negative for the time. The functions share only the constant style sheet, and escape
 * guards the caller's text wherever it enters the markup.
 */
#include "demo_page.h"

#include <cstdio>

#include "hex_colors.h"

namespace kvodither {
namespace {

// Works character by character on the source and never on its own output, so nothing is escaped
// twice. The result fits both element text and double-quoted attributes.
std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string milliseconds_text(double milliseconds) {
  char text[32];
  // Short times keep two decimals, so 0.42 does not shrink to "0 ms"; from 10 upwards whole
  // milliseconds are enough, as in "137 ms".
  if (milliseconds < 10) {
    std::snprintf(text, sizeof text, "%.2f ms", milliseconds);
  } else {
    std::snprintf(text, sizeof text, "%.0f ms", milliseconds);
  }
  return text;
}

// Both pictures of a card are forced to 320 by 240, so they line up under each other, and files of
// another shape would be stretched. Commands may break inside a word, which keeps long ones within
// the fixed card width.
constexpr const char* kStyle = R"(
body { font: 14px/1.45 system-ui, sans-serif; margin: 24px; color: #1d2329;
       background: #f4f5f7; }
h1 { font-size: 22px; margin: 0 0 4px; }
h2 { font-size: 17px; margin: 28px 0 4px; }
p.lead, p.section { margin: 0 0 12px; max-width: 70em; color: #4a545e; }
.grid { display: flex; flex-wrap: wrap; gap: 14px; }
.card { background: #fff; border: 1px solid #d8dce1; border-radius: 6px;
        padding: 10px; width: 320px; }
.card h3 { font-size: 14px; margin: 0 0 6px; }
.pic { display: block; width: 320px; height: 240px; image-rendering: pixelated;
       background: repeating-conic-gradient(#cfd3d8 0 25%, #fff 0 50%) 0 0 / 16px 16px; }
.pic + .pic { margin-top: 6px; }
code { display: block; font: 12px/1.35 ui-monospace, monospace; background: #eef0f3;
       padding: 4px 6px; margin: 8px 0 4px; border-radius: 4px; word-break: break-word; }
.note { color: #4a545e; margin: 0; }
.meta { display: flex; justify-content: space-between; color: #6b7680; margin-top: 4px; }
.swatches { display: flex; flex-wrap: wrap; margin-top: 6px; }
.swatches span { width: 10px; height: 10px; }
footer { margin-top: 28px; color: #6b7680; }
)";

std::string card_html(const DemoCard& card) {
  std::string html = "<div class=\"card\">\n<h3>" + escape(card.title) + "</h3>\n";
  html += "<img class=\"pic\" src=\"" + escape(card.image) + "\" alt=\"" +
          escape(card.title) + "\">\n";
  // The enlarged part directly follows the main picture because the style sheet's gap applies to a
  // picture right after another.
  if (!card.detail.empty()) {
    html += "<img class=\"pic\" src=\"" + escape(card.detail) + "\" alt=\"" +
            escape(card.title) + ", enlarged part\">\n";
  }
  if (!card.palette.empty()) {
    html += "<div class=\"swatches\" title=\"" +
            std::to_string(card.palette.size()) + " colours\">";
    for (uint32_t color : card.palette) {
      html += "<span style=\"background:" + hex_rgb(color) + "\"></span>";
    }
    html += "</div>\n";
  }
  if (!card.command.empty()) html += "<code>" + escape(card.command) + "</code>\n";
  if (!card.note.empty()) html += "<p class=\"note\">" + escape(card.note) + "</p>\n";
  // The left span is written even without a download, since it holds the time against the right
  // edge.
  html += "<div class=\"meta\"><span>";
  if (!card.download.empty()) {
    html += "<a href=\"" + escape(card.download) + "\">" + escape(card.download) +
            "</a>";
  }
  html += "</span><span>";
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
          ": every method on one test picture</h1>\n";
  // The factor of four is fixed in this sentence, so it has to agree with the scale at which the
  // caller makes the detail pictures.
  html += "<p class=\"lead\">The test picture is " + escape(facts.picture_size) +
          ". Under each result, the second picture is the part at " +
          escape(facts.detail_region) +
          " enlarged four times with kvoZoom. The checked background shows "
          "through transparent pixels. Each card gives the kvodither command "
          "that does the same and the time the method took here, reading and "
          "writing files left out.</p>\n";
  for (const DemoSection& section : sections) {
    html += "<h2>" + escape(section.title) + "</h2>\n";
    if (!section.text.empty()) {
      html += "<p class=\"section\">" + escape(section.text) + "</p>\n";
    }
    html += "<div class=\"grid\">\n";
    for (const DemoCard& card : section.cards) html += card_html(card);
    html += "</div>\n";
  }
  // The inline display keeps the command within the sentence, against the block rule for code.
  html += "<footer>Made by <code style=\"display:inline\">kvodither demo</code> in " +
          milliseconds_text(facts.total_milliseconds) + ".</footer>\n";
  html += "</body>\n</html>\n";
  return html;
}

}  // namespace kvodither
