// The web page half of tools/check-fonts, run with gjs: shows the samples on
// a page in the web engine, draws each character and emoji alone on a canvas
// there, prints what it found, one tab-separated line each:
//   drawn SCRIPT              no character of the script is an empty box
//   box SCRIPT CHARACTERS     these characters are drawn as the empty box
//   grey EMOJI                the emoji is drawn without colour
//   error WHAT                the check itself could not run
// and saves the page as a picture.
// Usage: gjs check-fonts-page.js SAMPLES PICTURE.png
//   SAMPLES   one line per script: its name, a tab, the text (emoji apart)
imports.gi.versions.Gtk = '3.0';
imports.gi.versions.WebKit2 = '4.1';
const {Gtk, WebKit2, GLib} = imports.gi;

const [samplesFile, picture] = ARGV;
const [, bytes] = GLib.file_get_contents(samplesFile);
const lines = new TextDecoder().decode(bytes).split('\n').filter(line => line)
  .map(line => line.split('\t'));

// Runs in the page. U+0378 is unassigned: no font has it, so it draws the
// box that stands for a missing glyph; a character that draws exactly the
// same pixels is missing too. Joiners and variation selectors draw nothing
// alone. An emoji is grey when fewer than a tenth of its pixels are coloured.
const probe = `(() => {
  const draw = text => {
    const canvas = document.createElement('canvas');
    canvas.width = 160;
    canvas.height = 90;
    const context = canvas.getContext('2d');
    context.font = '56px sans-serif';
    context.textBaseline = 'middle';
    context.fillText(text, 20, 45);
    return context.getImageData(0, 0, canvas.width, canvas.height).data;
  };
  const box = draw('\\u0378');
  const isBox = c => draw(c).every((value, i) => value === box[i]);
  const silent = ['\\u200d', '\\ufe0f'];
  const found = [];
  if (!box.some((value, i) => i % 4 === 3 && value > 0))
    found.push(['error', 'a character no font has draws nothing to compare with']);
  for (const [script, text] of ${JSON.stringify(lines)}) {
    const words = script === 'Emoji' ? text.split(' ') : [text];
    let boxes = '';
    for (const word of words) {
      const missing = [...word].filter(c => c !== ' ' && !silent.includes(c) && isBox(c));
      boxes += missing.join('');
      if (script !== 'Emoji' || missing.length)
        continue;
      const pixels = draw(word);
      let inked = 0, coloured = 0;
      for (let i = 0; i < pixels.length; i += 4) {
        if (pixels[i + 3] < 128)
          continue;
        inked++;
        const [r, g, b] = [pixels[i], pixels[i + 1], pixels[i + 2]];
        if (Math.max(r, g, b) - Math.min(r, g, b) > 64)
          coloured++;
      }
      if (coloured < inked / 10)
        found.push(['grey', word]);
    }
    found.push(boxes ? ['box', script, boxes] : ['drawn', script]);
  }
  return found.map(finding => finding.join('\\t')).join('\\n');
})()`;

Gtk.init(null);
const window = new Gtk.OffscreenWindow();
const view = new WebKit2.WebView();
window.set_default_size(900, 480);
window.add(view);
window.show_all();

const loop = GLib.MainLoop.new(null, false);
let status = 1;
GLib.timeout_add_seconds(GLib.PRIORITY_DEFAULT, 60, () => {
  print('error\tthe page did not finish within 60 s');
  loop.quit();
  return GLib.SOURCE_REMOVE;
});
view.connect('load-changed', (_view, event) => {
  if (event !== WebKit2.LoadEvent.FINISHED)
    return;
  view.evaluate_javascript(probe, -1, null, null, null, (_source, result) => {
    print(view.evaluate_javascript_finish(result).to_string());
    view.get_snapshot(WebKit2.SnapshotRegion.FULL_DOCUMENT, WebKit2.SnapshotOptions.NONE, null,
      (_source, shot) => {
        view.get_snapshot_finish(shot).writeToPNG(picture);
        status = 0;
        loop.quit();
      });
  });
});

const escape = text => text.replace(/&/g, '&amp;').replace(/</g, '&lt;');
view.load_html('<!doctype html><meta charset="utf-8">' +
  '<body style="font: 28px sans-serif; margin: 24px; background: #fff">' +
  lines.map(([script, text]) => '<div><span style="display: inline-block; width: 130px; ' +
    `color: #777; font-size: 16px">${escape(script)}</span>${escape(text)}</div>`).join('') +
  '</body>', 'about:blank');
loop.run();
imports.system.exit(status);
