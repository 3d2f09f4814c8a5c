// Our own icon set for the host's tool image list and the message box icons: 16x16 (or 32x32) SVGs
// in one flat style. An image index names a meaning (the list's own order); an index without a
// glyph here draws an empty 16-pixel place, never another index's picture.
const NS = "http://www.w3.org/2000/svg";

const G = {
  delete: '<path d="M4 4l8 8M12 4l-8 8" stroke="#c0392b" stroke-width="2.5"/>',
  verify: '<path d="M2 8l4 4 8-9" fill="none" stroke="#2e8b57" stroke-width="2.5"/>',
  unverify: '<path d="M2 8l4 4 8-9" fill="none" stroke="#2e8b57" stroke-width="2.2"/><path d="M9 9l5 5M14 9l-5 5" stroke="#c0392b" stroke-width="2"/>',
  close: '<rect x="2" y="1" width="9" height="14" fill="#8b5a2b"/><rect x="4" y="3" width="5" height="10" fill="#d2a679"/><path d="M11 8h4M13 6l2 2-2 2" fill="none" stroke="#333" stroke-width="1.5"/>',
  edit: '<path d="M3 13l1-4 7-7 3 3-7 7z" fill="#f2c94c" stroke="#8a6d00"/><path d="M3 13l1-4 3 3z" fill="#555"/>',
  export: '<path d="M3 2h7l3 3v9H3z" fill="#fff" stroke="#2e8b57"/><path d="M6 9h6M10 7l2 2-2 2" fill="none" stroke="#2e8b57" stroke-width="1.5"/>',
  add: '<rect x="3" y="2" width="10" height="12" rx="1" fill="#fff" stroke="#3b6ea5"/><path d="M8 5v6M5 8h6" stroke="#2e8b57" stroke-width="2"/>',
  find: '<circle cx="6.5" cy="6.5" r="4" fill="#e8f1fb" stroke="#3b6ea5" stroke-width="1.8"/><path d="M9.5 9.5l5 5" stroke="#3b6ea5" stroke-width="2.5"/>',
  print: '<rect x="4" y="1" width="8" height="5" fill="#fff" stroke="#555"/><rect x="1" y="6" width="14" height="6" fill="#777"/><rect x="4" y="10" width="8" height="5" fill="#fff" stroke="#555"/>',
  refresh: '<path d="M13 8a5 5 0 1 1-2-4" fill="none" stroke="#2e8b57" stroke-width="2"/><path d="M11 1v4h4" fill="none" stroke="#2e8b57" stroke-width="2"/>',
  folder: '<path d="M1 4h5l1 2h8v8H1z" fill="#f2c94c" stroke="#b8860b"/>',
  document: '<path d="M3 1h7l3 3v11H3z" fill="#fff" stroke="#3b6ea5"/><path d="M5 7h6M5 9h6M5 11h4" stroke="#3b6ea5"/>',
  lock: '<rect x="3" y="7" width="10" height="7" rx="1" fill="#e0a800"/><path d="M5 7V5a3 3 0 0 1 6 0v2" fill="none" stroke="#806000" stroke-width="1.5"/>',
  save: '<rect x="2" y="2" width="12" height="12" fill="#3b6ea5"/><rect x="4" y="2" width="8" height="5" fill="#fff"/><rect x="5" y="10" width="6" height="4" fill="#ddd"/>',
};

// The tool image list's indexes as the screens use them.
const BY_INDEX = { 0: "delete", 1: "verify", 2: "unverify", 3: "close", 4: "folder", 5: "document", 6: "lock",
  7: "save", 8: "edit", 9: "export", 15: "add", 17: "find", 19: "print", 20: "refresh" };

function svg(name, index) {
  const s = document.createElementNS(NS, "svg");
  s.setAttribute("viewBox", "0 0 16 16");
  s.setAttribute("class", "icon glyph");
  s.setAttribute("aria-hidden", "true");
  s.innerHTML = G[name] || "";
  if (index !== undefined) s.dataset.image = String(index);
  s.dataset.glyph = name || "";
  return s;
}

export function icon(index) { return svg(BY_INDEX[index], index); }
export function glyph(name) { return svg(name); }

const BOX_ICONS = {
  error: '<circle cx="16" cy="16" r="14" fill="#c0392b"/><path d="M10 10l12 12M22 10L10 22" stroke="#fff" stroke-width="3"/>',
  question: '<circle cx="16" cy="16" r="14" fill="#2f6fb3"/><text x="16" y="23" text-anchor="middle" font-size="20" font-weight="bold" fill="#fff">?</text>',
  warning: '<path d="M16 2l15 27H1z" fill="#f1c40f" stroke="#a67c00"/><text x="16" y="26" text-anchor="middle" font-size="18" font-weight="bold">!</text>',
  information: '<circle cx="16" cy="16" r="14" fill="#2f6fb3"/><text x="16" y="24" text-anchor="middle" font-size="20" font-weight="bold" font-style="italic" fill="#fff">i</text>',
};

export function boxIcon(kind) {
  if (!BOX_ICONS[kind]) return null;
  const s = document.createElementNS(NS, "svg");
  s.setAttribute("viewBox", "0 0 32 32");
  s.setAttribute("role", "img");
  s.setAttribute("aria-label", kind);
  s.dataset.icon = kind;
  s.innerHTML = BOX_ICONS[kind];
  return s;
}
