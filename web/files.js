// Files the screens wrote for the operator, as the snapshot lists them: a workbook comes as a
// download (at once, or from its note), a print document as a preview with page navigation and a
// button that opens the PDF for printing. The page's own layer, above the screens.
import { api } from "./api.js";

const layer = document.createElement("div");
layer.id = "files";
const sheet = document.createElement("link");
sheet.rel = "stylesheet";
sheet.href = "files.css";
document.head.append(sheet);
document.body.append(layer);

const started = new Set();   // downloads begun, so that a redraw starts none twice
const previewed = new Set(); // print documents whose preview was opened
const preview = { id: null, page: 1 };

function el(tag, attrs = {}, ...children) {
  const n = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (k.startsWith("on")) n.addEventListener(k.slice(2), v);
    else if (v !== undefined && v !== null) n.setAttribute(k, v);
  }
  n.append(...children);
  return n;
}

const fileUrl = (f, view) => `/api/file?id=${encodeURIComponent(f.id)}${view ? "&view=1" : ""}`;

function dismiss(id) {
  if (preview.id === id) {
    preview.id = null;
    // The preview's backdrop goes with it, or it would take the clicks until the next redraw.
    layer.querySelector(".file-backdrop")?.remove();
  }
  api.dismissFile(id).catch(() => {});
  layer.querySelector(`[data-file-id="${CSS.escape(id)}"]`)?.remove();
}

function note(f) {
  const download = el("a", { class: "file-link", href: fileUrl(f, false), download: f.name,
    onclick: () => { started.add(f.id); done.textContent = "已开始下载。"; } }, "下载");
  const done = el("span", { class: "file-state" }, started.has(f.id) || f.taken ? "已开始下载。" : "");
  const text = f.kind === "excel" ? `已导出“${f.name}”，共 ${f.rows} 行。` : `打印文件“${f.name}”共 ${f.pages} 页。`;
  const open = f.kind === "excel" ? (f.taken ? "" : download)
    : el("a", { class: "file-link", href: fileUrl(f, true), target: "_blank", rel: "noopener" }, "打开打印");
  const n = el("div", { class: "file-note", role: "status", "data-name": "FileNote", "data-file-id": f.id },
    el("span", {}, text), " ", open, " ", done,
    el("button", { type: "button", class: "file-close", onclick: () => dismiss(f.id) }, "关闭"));
  if (f.kind === "excel" && f.auto && !started.has(f.id)) {
    started.add(f.id);
    queueMicrotask(() => download.click());
  }
  return n;
}

function previewBox(f) {
  const page = Math.min(Math.max(preview.page, 1), Math.max(f.pages, 1));
  const go = (p) => { preview.page = Math.min(Math.max(p, 1), f.pages); redraw(); };
  const button = (caption, name, action, disabled) =>
    el("button", { type: "button", "data-name": name, onclick: action, disabled: disabled ? "" : null }, caption);
  const box = el("div", { class: "file-preview", role: "dialog", "aria-label": "打印预览", "data-name": "FilePreview",
      "data-file-id": f.id, tabindex: "-1",
      onkeydown: (e) => {
        // The preview is modal: no key goes on to the screens beneath it, and Tab stays among its buttons.
        e.stopPropagation();
        const keys = { Escape: () => dismiss(f.id), ArrowRight: () => go(page + 1), PageDown: () => go(page + 1),
          ArrowLeft: () => go(page - 1), PageUp: () => go(page - 1), Home: () => go(1), End: () => go(f.pages) };
        if (keys[e.key]) { e.preventDefault(); keys[e.key](); return; }
        if (e.key === "Tab") {
          const stops = [...e.currentTarget.querySelectorAll("button:not([disabled]), a[href]")];
          const at = stops.indexOf(document.activeElement);
          const next = e.shiftKey ? (at <= 0 ? stops.length - 1 : at - 1) : (at + 1) % stops.length;
          e.preventDefault();
          stops[next]?.focus();
        }
      } },
    el("div", { class: "file-title" }, `打印预览 - ${f.name}`),
    el("div", { class: "file-tools" },
      button("首页", "BtnFirstPage", () => go(1), page <= 1),
      button("上一页", "BtnPriorPage", () => go(page - 1), page <= 1),
      el("span", { class: "file-page", "data-name": "PageLabel" }, `第 ${page} 页 共 ${f.pages} 页`),
      button("下一页", "BtnNextPage", () => go(page + 1), page >= f.pages),
      button("末页", "BtnLastPage", () => go(f.pages), page >= f.pages),
      el("a", { class: "file-print", href: fileUrl(f, true), target: "_blank", rel: "noopener",
        "data-name": "BtnPrintPdf" }, "打印"),
      button("关闭", "BtnClosePreview", () => dismiss(f.id), false)),
    el("div", { class: "file-sheet" },
      el("img", { src: `/api/file/page?id=${encodeURIComponent(f.id)}&page=${page}`, alt: `第 ${page} 页` })));
  return box;
}

let lastFiles = [];

function redraw() {
  const files = lastFiles;
  // A new print document to preview opens its preview; it takes the place of an older one.
  for (const f of files)
    if (f.kind === "print" && f.auto && !previewed.has(f.id)) {
      previewed.add(f.id);
      preview.id = f.id;
      preview.page = 1;
    }
  const shown = files.find((f) => f.id === preview.id);
  if (!shown) preview.id = null;
  const hadFocus = layer.contains(document.activeElement);
  const out = files.filter((f) => f.kind === "excel" || !f.auto).map(note);
  if (shown) out.push(el("div", { class: "file-backdrop" }), previewBox(shown));
  layer.replaceChildren(...out);
  if (shown && !hadFocus) layer.querySelector(".file-preview")?.focus();
}

// Logging out hides the desktop: what it offered goes with it.
const desktop = document.getElementById("desktop");
if (desktop)
  new MutationObserver(() => {
    if (!desktop.hidden) return;
    lastFiles = [];
    preview.id = null;
    layer.replaceChildren();
  }).observe(desktop, { attributes: true, attributeFilter: ["hidden"] });

// Called with every snapshot the page draws.
// A redraw of the screens puts the focus back on their focused control; an open preview takes it again.
export function showFiles(snapshot) {
  const files = Array.isArray(snapshot?.files) ? snapshot.files : [];
  const key = (list) => list.map((f) => `${f.id}:${f.taken ? 1 : 0}`).join(",");
  if (key(files) === key(lastFiles) && layer.childElementCount) {
    lastFiles = files;
    if (preview.id && !layer.contains(document.activeElement)) layer.querySelector(".file-preview")?.focus();
    return;
  }
  lastFiles = files;
  redraw();
}
