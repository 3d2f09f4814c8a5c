// Redrawing in place. The page draws a fresh tree for every snapshot and reconciles it into the live
// one, so that the elements on screen stay where they are (focus, caret, scroll offsets, a pressed
// button) and only what changed is touched.
//
// Children match by their data-id where they have one, else by their position among the siblings
// without one. A match of the same tag takes the fresh element's attributes, the properties that are
// not attributes (value, checked, indeterminate), its handlers and its page data, and its children are
// reconciled in turn; anything else is replaced by the fresh node.
//
// Handlers live in a table on the element (node.kx.on) that one forwarding listener per event type
// reads: handing the fresh table to the live element moves every handler at once, so no closure of an
// older drawing survives and none is doubled. Elements the page keeps across redraws (a grid, an open
// drop-down list) stand in the fresh tree as placeholders (keep()) and are put in place as they are.

function forward(e) { for (const f of this.kx?.on?.[e.type] || []) f.call(this, e); }
function forwardCapture(e) { for (const f of this.kx?.on?.[`${e.type}!`] || []) f.call(this, e); }

// The page's own data on an element ({ on: handler table, ... }); moves with the reconcile.
export function own(node) {
  return (node.kx ||= { on: {} });
}

// Adds a handler through the element's table.
export function on(node, type, fn, capture = false) {
  const key = capture ? `${type}!` : type;
  (own(node).on[key] ||= []).push(fn);
  node.addEventListener(type, capture ? forwardCapture : forward, capture);
  return node;
}

// A placeholder for an element the page owns: the reconcile puts the element itself in its place,
// never taking it out of the page where it already stands. The placeholder's inert passes to it.
export function keep(node) {
  node.kxKept = true;
  const p = document.createElement("kx-keep");
  p.kept = node;
  return p;
}

// Makes parent's children those of the fresh list, reusing the live ones that match.
export function reconcile(parent, fresh) {
  const keyed = new Map();
  const unkeyed = [];
  for (const n of parent.childNodes) {
    if (n.kxKept) continue;
    const k = n.nodeType === 1 ? n.getAttribute("data-id") : null;
    if (k !== null) keyed.set(k, n);
    else unkeyed.push(n);
  }
  let u = 0;
  const want = [];
  for (const f of fresh) {
    if (f.kept) {
      want.push(stand(f));
      continue;
    }
    const k = f.nodeType === 1 ? f.getAttribute("data-id") : null;
    let l;
    if (k !== null) { l = keyed.get(k); keyed.delete(k); } else l = unkeyed[u++];
    if (l && l.nodeType === f.nodeType && l.nodeName === f.nodeName) {
      if (l.nodeType === 1) sync(l, f);
      else if (l.nodeValue !== f.nodeValue) l.nodeValue = f.nodeValue;
      want.push(l);
    } else {
      if (f.nodeType === 1) for (const p of f.querySelectorAll("kx-keep")) p.replaceWith(stand(p));
      want.push(f);
    }
  }
  place(parent, want);
}

// The kept element a placeholder stands for, with the placeholder's inert.
function stand(p) {
  if (p.kept.inert !== p.inert) p.kept.inert = p.inert;
  return p.kept;
}

function sync(live, fresh) {
  for (const name of live.getAttributeNames()) if (!fresh.hasAttribute(name)) live.removeAttribute(name);
  for (const name of fresh.getAttributeNames()) {
    const v = fresh.getAttribute(name);
    if (live.getAttribute(name) !== v) live.setAttribute(name, v);
  }
  if (live.tagName === "INPUT" || live.tagName === "TEXTAREA") {
    if (live.value !== fresh.value) live.value = fresh.value;
    if (live.checked !== fresh.checked) live.checked = fresh.checked;
    if (live.indeterminate !== fresh.indeterminate) live.indeterminate = fresh.indeterminate;
  }
  if (fresh.kx) {
    live.kx = fresh.kx;
    for (const key of Object.keys(fresh.kx.on)) {
      const capture = key.endsWith("!");
      live.addEventListener(capture ? key.slice(0, -1) : key, capture ? forwardCapture : forward, capture);
    }
  } else if (live.kx) {
    live.kx = undefined;
  }
  reconcile(live, [...fresh.childNodes]);
}

// Puts nodes in parent in this order with few moves: what is not wanted goes first, and a node that
// only stands before its place is passed over until its turn (one window brought to the front moves
// alone; the others, and what they hold, stay in the page).
export function place(parent, nodes) {
  const wanted = new Set(nodes);
  for (let n = parent.firstChild; n;) {
    const next = n.nextSibling;
    if (!wanted.has(n)) n.remove();
    n = next;
  }
  let at = parent.firstChild;
  for (const n of nodes) {
    if (at && at !== n && at.nextSibling === n) at = n;
    if (n === at) { at = at.nextSibling; continue; }
    parent.insertBefore(n, at);
  }
  while (at) { const next = at.nextSibling; at.remove(); at = next; }
}
