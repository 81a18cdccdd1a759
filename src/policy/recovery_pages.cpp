/*
 * Builds whole HTML pages as strings from one shared style and skeleton, filled with a title, a
 * block of details and a button label. The skeleton inserts its parts verbatim, so variable text
 * is escaped while the details are put together, before they reach it.
 */
#include "policy/recovery_pages.h"

namespace velvane::policy {

namespace {

constexpr std::string_view kStyle =
    "<meta charset='utf-8'><meta name='color-scheme' content='light dark'>"
    "<style>"
    "html{height:100%}body{margin:0;height:100%;display:flex;align-items:center;"
    "justify-content:center;font:15px/1.5 system-ui,sans-serif}"
    "main{max-width:32em;padding:2em;text-align:center}h1{font-size:1.3em;font-weight:600}"
    "p{opacity:.75;overflow-wrap:anywhere}"
    "button{font:inherit;padding:.5em 1.4em;border-radius:6px;border:1px solid #10a37f;"
    "background:#10a37f;color:#fff;cursor:pointer}"
    "</style>";

// Reloading an alternate page loads the address that failed, which stays
// the window's address.
std::string page(std::string_view title, std::string_view details, std::string_view button) {
  std::string html = "<!doctype html><html><head>";
  html += kStyle;
  html += "<title>";
  html += title;
  html += "</title></head><body><main><h1>";
  html += title;
  html += "</h1>";
  // Goes in as markup, which lets a caller pass paragraphs; an empty string leaves the heading
  // directly above the button.
  html += details;
  html += "<button id='reload' autofocus onclick='location.reload()'>";
  html += button;
  html += "</button></main></body></html>";
  return html;
}

}  // namespace

std::string escape_html(std::string_view text) {
  std::string out;
  // A lower bound only: each escaped character grows, as "a<b" turns from 3 bytes into the 6 of
  // "a&lt;b".
  out.reserve(text.size());
  // Going byte by byte keeps UTF-8 whole, since the bytes of a multi-byte sequence are all 0x80 or
  // above and match no case.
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
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string crash_page_html() { return page("The page stopped unexpectedly", "", "Reload"); }

std::string load_failure_page_html(std::string_view host, std::string_view error) {
  // Only the two arguments are escaped; escaping the joined string would show the paragraph tags
  // as text.
  const std::string details = "<p>" + escape_html(host) +
                              " could not be reached: " + escape_html(error) +
                              "</p><p>Trying again automatically.</p>";
  return page("The page could not be loaded", details, "Try again");
}

}  // namespace velvane::policy
