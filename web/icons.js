// Our own icon set for the image list indexes the screens use, and the message box icons. Each is a
// 16x16 (or 32x32) SVG drawn in one consistent flat style.
const NS = "http://www.w3.org/2000/svg";

const GLYPHS = [
  // 0 new / add
  '<rect x="3" y="2" width="10" height="12" rx="1" fill="#fff" stroke="#3b6ea5"/><path d="M8 5v6M5 8h6" stroke="#2e8b57" stroke-width="2"/>',
  // 1 lock / check
  '<rect x="3" y="7" width="10" height="7" rx="1" fill="#e0a800"/><path d="M5 7V5a3 3 0 0 1 6 0v2" fill="none" stroke="#806000" stroke-width="1.5"/>',
  // 2 folder (tree root)
  '<path d="M1 4h5l1 2h8v8H1z" fill="#f2c94c" stroke="#b8860b"/>',
  // 3 document (tree leaf)
  '<path d="M3 1h7l3 3v11H3z" fill="#fff" stroke="#3b6ea5"/><path d="M5 7h6M5 9h6M5 11h4" stroke="#3b6ea5"/>',
  // 4 save
  '<rect x="2" y="2" width="12" height="12" fill="#3b6ea5"/><rect x="4" y="2" width="8" height="5" fill="#fff"/><rect x="5" y="10" width="6" height="4" fill="#ddd"/>',
  // 5 delete
  '<path d="M4 4l8 8M12 4l-8 8" stroke="#c0392b" stroke-width="2.5"/>',
  // 6 refresh
  '<path d="M13 8a5 5 0 1 1-2-4" fill="none" stroke="#2e8b57" stroke-width="2"/><path d="M11 1v4h4" fill="none" stroke="#2e8b57" stroke-width="2"/>',
  // 7 print
  '<rect x="4" y="1" width="8" height="5" fill="#fff" stroke="#555"/><rect x="1" y="6" width="14" height="6" fill="#777"/><rect x="4" y="10" width="8" height="5" fill="#fff" stroke="#555"/>',
  // 8 export
  '<path d="M3 2h7l3 3v9H3z" fill="#fff" stroke="#2e8b57"/><path d="M6 9h6M10 7l2 2-2 2" fill="none" stroke="#2e8b57" stroke-width="1.5"/>',
  // 9 verify
  '<path d="M2 8l4 4 8-9" fill="none" stroke="#2e8b57" stroke-width="2.5"/>',
];

export function icon(index) {
  const svg = document.createElementNS(NS, "svg");
  svg.setAttribute("viewBox", "0 0 16 16");
  svg.setAttribute("class", "icon glyph");
  svg.setAttribute("aria-hidden", "true");
  svg.innerHTML = GLYPHS[((index % GLYPHS.length) + GLYPHS.length) % GLYPHS.length];
  svg.dataset.image = String(index);
  return svg;
}

const BOX_ICONS = {
  error: '<circle cx="16" cy="16" r="14" fill="#c0392b"/><path d="M10 10l12 12M22 10L10 22" stroke="#fff" stroke-width="3"/>',
  question: '<circle cx="16" cy="16" r="14" fill="#2f6fb3"/><text x="16" y="23" text-anchor="middle" font-size="20" font-weight="bold" fill="#fff">?</text>',
  warning: '<path d="M16 2l15 27H1z" fill="#f1c40f" stroke="#a67c00"/><text x="16" y="26" text-anchor="middle" font-size="18" font-weight="bold">!</text>',
  information: '<circle cx="16" cy="16" r="14" fill="#2f6fb3"/><text x="16" y="24" text-anchor="middle" font-size="20" font-weight="bold" font-style="italic" fill="#fff">i</text>',
};

export function boxIcon(kind) {
  if (!BOX_ICONS[kind]) return null;
  const svg = document.createElementNS(NS, "svg");
  svg.setAttribute("viewBox", "0 0 32 32");
  svg.setAttribute("role", "img");
  svg.setAttribute("aria-label", kind);
  svg.dataset.icon = kind;
  svg.innerHTML = BOX_ICONS[kind];
  return svg;
}
