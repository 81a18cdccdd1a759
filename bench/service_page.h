/*
 * Builds one self-contained HTML page as a string, with a chosen number of alternating questions
 * and answers. service_page_html() lays out the frame and calls turn() for numbers 0 upward;
 * turn() picks question() or answer(), and these assemble their markup from the small text, code,
 * table and button builders. All variety is computed from the turn number, with no random source
 * or stored state, so equal arguments give an identical page. The ServiceNames passed down changes
 * only element names and attributes, while text, structure and style classes stay the same for
 * either set.
 */
#pragma once

// A conversation page built like the service's own conversation view: a
// flex column under <main> holding the scroll container, one turn per
// message with a visually hidden heading, wrapper divs, rich markdown in
// the answers (inline code, lists, headings, tables, highlighted code under
// a header bar) and a row of icon buttons after each answer; a header bar
// above, a composer below. Its control is the same page with every name the
// page scripts look for renamed, so that they find nothing on it.

#include <string>

namespace velvane::bench {

// The strings are pasted straight into the markup, so each must be non-null and valid where it
// lands. The struct only points at them and owns nothing.
struct ServiceNames {
  const char* main;          // the element that holds the scroll container
  const char* presentation;  // the flex column's role
  // Written beside the fixed class "scroll", which is the one kStyle uses to make the element
  // scroll.
  const char* scroller;      // the scroll container's class
  const char* turn;          // a turn's element
  // Only the value varies; turn() writes the attribute name data-testid for both sets. With
  // "conversation-turn-", turn 3 gets "conversation-turn-3".
  const char* turn_id;       // its test id, before the turn's number
  const char* role;          // the message's author attribute
  const char* id;            // the message's id attribute
  const char* code;          // a code block's element
};

// Values are matched to fields by position, so adding or reordering a field means changing both
// sets alike.
inline constexpr ServiceNames kServiceNames{
    "main", "presentation", "overflow-y-auto", "article", "conversation-turn-",
    "data-message-author-role", "data-message-id", "pre"};
// Plain elements can stand in here because kStyle addresses these parts by class: .code-block, for
// example, sets white-space: pre itself, so code keeps its line breaks in a div.
inline constexpr ServiceNames kControlNames{
    "div", "group", "scroll-area", "section", "exchange-", "data-author", "data-entry", "div"};

namespace service_page {

// Filler text fixed by its arguments. The seed must not be negative, or the index could be too; a
// count of zero gives an empty string.
inline std::string words(int seed, int count) {
  static const char* pool[] = {"render", "the",    "layout", "of",     "every", "turn",
                               "while",  "a",      "reader", "scrolls", "past", "long",
                               "answers", "with",  "code",   "and",     "lists", "again"};
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i) text += ' ';
    // 5 shares no factor with 18, so a text runs through all 18 words before repeating. Seed 1
    // with count 4 picks 7, 12, 17 and 4: "a answers again every". Seeds 18 apart give the same
    // text. The 18 must match the size of the pool.
    text += pool[(seed * 7 + i * 5) % 18];
  }
  return text;
}

// The attributes follow the name directly, so a non-empty string must start with its own space.
// Nothing is escaped: inner is taken as finished markup.
inline std::string tag(const char* name, const std::string& attributes, const std::string& inner) {
  return std::string("<") + name + attributes + ">" + inner + "</" + name + ">";
}

inline std::string highlighted_code(int k) {
  static const char* kinds[] = {"hljs-keyword", "hljs-title", "hljs-string", "hljs-number",
                                "hljs-comment"};
  // For k = 1 this is 10 + 13 = 23 lines; for k = 3 it is 10 + 39 % 31 = 18.
  const int lines = 10 + (k * 13) % 31;  // 10 to 40
  std::string code;
  for (int l = 0; l < lines; ++l) {
    // The first span's class moves on by one each line, starting from a different one as k
    // changes. The closing newline is what separates the lines on the page, as there are no block
    // elements inside the code.
    code += "<span class=\"" + std::string(kinds[(k + l) % 5]) + "\">" +
            (l % 4 == 0 ? "const" : "value") + "</span> step" + std::to_string(l) +
            " = <span class=\"hljs-number\">" + std::to_string(k * l) + "</span>; " +
            "<span class=\"hljs-comment\">// " + words(k + l, 4) + "</span>\n";
  }
  return code;
}

inline std::string table(int k) {
  std::string rows;
  for (int r = 0; r < 4; ++r) {
    // The number cell is r * k, so for k = 9 the four rows show 0, 9, 18 and 27.
    rows += "<tr><td>" + words(k + r, 2) + "</td><td><code>" + std::to_string(r * k) +
            "</code></td><td>" + words(k * 3 + r, 5) + "</td></tr>";
  }
  return "<div class=\"table-wrap\"><table><thead><tr><th>name</th><th>value</th><th>note</th>"
         "</tr></thead><tbody>" +
         rows + "</tbody></table></div>";
}

// The shape indexes the five paths below unchecked, so it must be 0 to 4.
inline std::string icon_button(const char* label, int shape) {
  static const char* paths[] = {
      "M7 5a3 3 0 0 1 3-3h9a3 3 0 0 1 3 3v9a3 3 0 0 1-3 3h-2v2a3 3 0 0 1-3 3H5a3 3 0 0 1-3-3v-9a3 "
      "3 0 0 1 3-3h2V5z",
      "M12.1 2.6a1 1 0 0 1 1.3.5l.9 2a4 4 0 0 1 .3 2.4L14.3 9H19a3 3 0 0 1 2.9 3.7l-1.6 6.5A3 3 "
      "0 0 1 17.4 21H7V10l5.1-7.4z",
      "M11.9 21.4a1 1 0 0 1-1.3-.5l-.9-2a4 4 0 0 1-.3-2.4l.3-1.5H5a3 3 0 0 1-2.9-3.7l1.6-6.5A3 3 "
      "0 0 1 6.6 3H17v11l-5.1 7.4z",
      "M11 4.9V2.5L7.5 6 11 9.5V7a5 5 0 1 1-5 5H4a7 7 0 1 0 7-7.1z",
      "M3 12a2 2 0 1 1 4 0 2 2 0 0 1-4 0zm7 0a2 2 0 1 1 4 0 2 2 0 0 1-4 0zm7 0a2 2 0 1 1 4 0 2 2 "
      "0 0 1-4 0z"};
  return std::string("<button class=\"icon-btn\" aria-label=\"") + label +
         "\"><span class=\"icon-wrap\"><svg width=\"20\" height=\"20\" viewBox=\"0 0 24 24\" "
         "fill=\"currentColor\" xmlns=\"http://www.w3.org/2000/svg\"><path d=\"" +
         paths[shape] + "\"></path></svg></span></button>";
}

inline std::string answer(int k, const ServiceNames& n) {
  // turn() sends only odd k here, so halving numbers the answers 0, 1, 2 for k = 1, 3, 5. The
  // conditions on it then repeat every three answers, which k's own parity would obscure.
  const int answer_number = k / 2;
  std::string md;
  // Answers 1, 4, 7 and so on get a heading, that is k = 3, 9, 15.
  if (answer_number % 3 == 1) md += "<h3>" + words(k, 4) + "</h3>";
  md += "<p>" + words(k, 24) + " <code>item." + std::to_string(k) + "</code> " +
        words(k + 1, 18) + ".</p>";
  md += "<ul><li><p>" + words(k + 2, 10) + " <code>flag</code></p></li><li><p>" +
        words(k + 3, 12) + "</p></li><li><p>" + words(k + 4, 8) + "</p></li></ul>";
  // k = 1, 9, 17: every fourth answer carries a table.
  if (k % 8 == 1) md += table(k);
  // Two answers in three have a code block; k = 5, 11, 17 go without.
  if (answer_number % 3 != 2) {
    md += "<div class=\"code-wrap\"><div class=\"code-head\"><span>javascript</span>"
          "<span class=\"code-tools\"><button class=\"icon-btn small\">Copy</button></span></div>" +
          tag(n.code, " class=\"code-block\"",
              "<code class=\"hljs language-javascript\">" + highlighted_code(k) + "</code>") +
          "</div>";
  }
  md += "<p>" + words(k + 5, 30) + "</p>";
  std::string actions = "<div class=\"actions\">";
  const char* labels[] = {"Copy", "Good response", "Bad response", "Read aloud", "More actions"};
  // b picks both label and shape, so the order of labels has to follow the order of the paths in
  // icon_button().
  for (int b = 0; b < 5; ++b) actions += icon_button(labels[b], b);
  actions += "</div>";
  // The message column is closed before the actions are appended, so the button row is its
  // sibling, outside the element that carries the author and id attributes.
  return "<div class=\"msg-col\"><div " + std::string(n.role) + "=\"assistant\" " + n.id +
         "=\"m-" + std::to_string(k) + "\" class=\"msg\"><div class=\"msg-body\"><div " +
         "class=\"markdown prose\">" + md + "</div></div></div></div>" + actions;
}

inline std::string question(int k, const ServiceNames& n) {
  // With the even k that turn() passes, the length runs from 8 words at k = 0 to 26 at k = 18,
  // then starts over at k = 20.
  return "<div class=\"msg-col user\"><div " + std::string(n.role) + "=\"user\" " + n.id +
         "=\"m-" + std::to_string(k) + "\" class=\"msg\"><div class=\"bubble\"><div " +
         "class=\"whitespace-pre-wrap\">" + words(k, 8 + k % 20) + "</div></div></div></div>";
}

inline std::string turn(int k, const ServiceNames& n) {
  // Turn 0 is a question, so an even number of turns ends on an answer and an odd one on a
  // question.
  const bool asks = k % 2 == 0;
  return tag(n.turn,
             std::string(" class=\"turn\" dir=\"auto\" data-testid=\"") + n.turn_id +
                 std::to_string(k) + "\"",
             std::string("<h5 class=\"sr-only\">") + (asks ? "You said:" : "ChatGPT said:") +
                 "</h5><div class=\"turn-pad\"><div class=\"turn-inner\">" +
                 (asks ? question(k, n) : answer(k, n)) + "</div></div>");
}

// The column scrolls inside .scroll, not the whole page: .app is fixed to the viewport height, and
// min-height: 0 lets the flex items shrink below their content so that overflow-y takes effect.
inline constexpr const char* kStyle = R"(<style>
html, body { margin: 0; height: 100%; font: 16px/1.6 "DejaVu Sans", sans-serif; color: #0d0d0d; }
.app { display: flex; flex-direction: column; height: 100vh; }
.topbar { flex: none; height: 52px; display: flex; align-items: center; justify-content: space-between;
          padding: 0 16px; border-bottom: 1px solid #eee; backdrop-filter: blur(8px); }
.main-area { display: block; flex: 1; min-height: 0; position: relative; }
.pres { display: flex; flex-direction: column; height: 100%; overflow: hidden; }
.scroll { flex: 1; min-height: 0; overflow-y: auto; position: relative; }
.column { display: flex; flex-direction: column; padding-bottom: 24px; }
.turn { display: block; width: 100%; }
.turn-pad { margin: 0 auto; padding: 16px 24px; max-width: 768px; }
.turn-inner { display: flex; flex-direction: column; gap: 8px; }
.sr-only { position: absolute; width: 1px; height: 1px; padding: 0; margin: -1px; overflow: hidden;
           clip: rect(0, 0, 0, 0); white-space: nowrap; border: 0; }
.msg-col.user { align-items: flex-end; display: flex; }
.bubble { background: #f4f4f4; border-radius: 18px; padding: 10px 20px; max-width: 70%; }
.markdown p { margin: 0 0 12px; }
.markdown code { font: 14px/1.5 "DejaVu Sans Mono", monospace; background: #ececec;
                 padding: 1px 4px; border-radius: 4px; }
.markdown ul { padding-left: 24px; margin: 0 0 12px; }
.markdown h3 { font-size: 20px; margin: 16px 0 8px; }
.table-wrap { overflow-x: auto; margin-bottom: 12px; }
table { border-collapse: collapse; width: 100%; }
th, td { border-bottom: 1px solid #ddd; padding: 6px 10px; text-align: left; }
.code-wrap { border-radius: 8px; overflow: hidden; margin-bottom: 12px; background: #0d0d0d; }
.code-head { display: flex; justify-content: space-between; padding: 6px 12px; font-size: 12px;
             color: #b4b4b4; background: #2f2f2f; }
.code-block { display: block; margin: 0; padding: 16px; overflow-x: auto; white-space: pre;
              font: 14px/1.5 "DejaVu Sans Mono", monospace; color: #e6e6e6; }
.code-block code { background: none; padding: 0; }
.hljs-keyword { color: #2e95d3; } .hljs-title { color: #f22c3d; } .hljs-string { color: #00a67d; }
.hljs-number { color: #df3079; } .hljs-comment { color: #8e8e8e; font-style: italic; }
.actions { display: flex; gap: 2px; }
.icon-btn { display: inline-flex; align-items: center; justify-content: center; width: 32px; height: 32px;
            border: 0; border-radius: 8px; background: none; color: #5d5d5d; }
.icon-btn.small { width: auto; height: auto; color: #b4b4b4; }
.composer { flex: none; padding: 12px 24px 20px; }
.composer textarea { display: block; width: 100%; max-width: 768px; margin: 0 auto; height: 52px;
                     border-radius: 24px; border: 1px solid #ddd; }
</style>)";

}  // namespace service_page

// The page's frame, with the turns in a template that `script` puts into
// the column wrapper.
inline std::string service_page_html(int turns, const ServiceNames& n, const std::string& head,
                                     const std::string& script) {
  // The caller's head comes after kStyle, so its rules win over equally specific ones here. The
  // script finds its two ends by the ids "column" and "turns", which are the same for both name
  // sets.
  std::string html = "<!doctype html><html><head><title>c</title>" +
                     std::string(service_page::kStyle) + head +
                     "</head><body><div class=\"app\"><div class=\"topbar\"><span>Model</span>"
                     "<span>Share</span></div>" +
                     "<" + n.main + " class=\"main-area\"><div role=\"" + n.presentation +
                     "\" class=\"pres\"><div class=\"scroll " + n.scroller +
                     "\"><div class=\"column\" id=\"column\"></div></div>"
                     "<div class=\"composer\"><textarea placeholder=\"Ask anything\"></textarea>"
                     "</div></div></" +
                     n.main + "></div><template id=\"turns\">";
  // Template content is parsed but not rendered, so no turn is laid out until the script moves it.
  // A count of zero or less leaves the template empty.
  for (int k = 0; k < turns; ++k) html += service_page::turn(k, n);
  // The script stands after the column and the template, so both exist when it runs. It is
  // inserted verbatim and must not contain a closing script tag, which would end it early.
  return html + "</template><script>" + script + "</script></body></html>";
}

}  // namespace velvane::bench
