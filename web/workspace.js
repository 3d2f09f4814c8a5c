// The workspace of the main window: child windows that the user moves, resizes, maximises and
// switches between. The page only shows a drag or resize while the pointer moves; the release sends
// the new bounds and the screens decide (the shell keeps windows within the work area).
import { on } from "./morph.js";

const MIN_W = 160, MIN_H = 40;

// Dragging the caption moves the window; each grip resizes from its edge or corner.
export function makeMovable(node, f, caption, send) {
  const start = (e, edges) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    // The window on screen now (the drawing this handler came with may have been reconciled into it).
    const node = e.currentTarget.closest(".form");
    const x0 = e.clientX, y0 = e.clientY;
    const b0 = { left: node.offsetLeft, top: node.offsetTop, width: f.width, height: f.height };
    let b = { ...b0 };
    node.classList.add("moving");
    const move = (ev) => {
      const dx = ev.clientX - x0, dy = ev.clientY - y0;
      b = { ...b0 };
      if (edges.move) { b.left += dx; b.top += dy; }
      if (edges.right) b.width = Math.max(MIN_W, b0.width + dx);
      if (edges.bottom) b.height = Math.max(MIN_H, b0.height + dy);
      if (edges.left) { b.width = Math.max(MIN_W, b0.width - dx); b.left = b0.left + b0.width - b.width; }
      node.style.left = `${b.left}px`;
      node.style.top = `${b.top}px`;
      node.style.width = `${b.width}px`;
      node.style.height = `${b.height + 23}px`;
    };
    const up = () => {
      document.removeEventListener("mousemove", move, true);
      document.removeEventListener("mouseup", up, true);
      node.classList.remove("moving");
      if (b.left !== b0.left || b.top !== b0.top || b.width !== b0.width || b.height !== b0.height)
        send({ type: "bounds", id: f.id, left: Math.round(b.left), top: Math.round(b.top),
          width: Math.round(b.width), height: Math.round(b.height) });
    };
    document.addEventListener("mousemove", move, true);
    document.addEventListener("mouseup", up, true);
  };
  const maximised = (f.props || {}).WindowState === "wsMaximized";
  if (!maximised) on(caption, "mousedown", (e) => { if (!e.target.closest("button")) start(e, { move: true }); });
  if (maximised || !sizeable(f)) return;
  for (const [cls, edges] of [["grip-r", { right: true }], ["grip-b", { bottom: true }],
    ["grip-rb", { right: true, bottom: true }], ["grip-l", { left: true }], ["grip-lb", { left: true, bottom: true }]]) {
    const g = document.createElement("div");
    g.className = `grip ${cls}`;
    g.setAttribute("aria-hidden", "true");
    on(g, "mousedown", (e) => start(e, edges));
    node.append(g);
  }
}

export function sizeable(f) {
  const b = (f.props || {}).BorderStyle;
  return !f.modal && (b === undefined || b === "bsSizeable" || b === "bsSizeToolWin");
}

// The child windows in z-order, back to front (modal ones are not switched to).
export function childWindows(s) {
  return s.forms.filter((f) => f.id !== s.mainForm && !f.modal);
}

// Ctrl+Tab brings the backmost window to the front; Ctrl+Shift+Tab goes back to the one below.
export function nextWindow(s, backwards) {
  const list = childWindows(s);
  if (list.length < 2 && !(list.length === 1 && !list[0].active)) return null;
  if (backwards) return list.length >= 2 ? list[list.length - 2] : list[0];
  return list[0];
}
