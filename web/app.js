// The shell's page: draws the snapshot of the screens and sends every input to the UI thread. All
// behaviour stays in the screens; the page keeps only what it draws (open lists, the grid's window).
import { api, setCsrf, ApiError } from "./api.js";
import { icon, boxIcon } from "./icons.js";
import { virtualKey, shiftState, isCommandKey } from "./keys.js";
import { GridView } from "./grid.js";
import { showFiles } from "./files.js";

const $ = (sel) => document.querySelector(sel);
const desktop = $("#desktop");
const state = { snapshot: null, version: -1, polling: false, grids: new Map(), scrolls: new Map(), clipboard: "",
  pending: 0 };
let inputChain = Promise.resolve();

// ---------------------------------------------------------------------------------------------------
// Session

async function boot() {
  try {
    const s = await api.session();
    if (!s.operator) return showLogin(s.ended || "");
    setCsrf(s.csrf);
    startDesktop(s.operator);
  } catch (e) {
    showLogin(e.message);
  }
}

// switching: the desktop stays behind the form until the other operator's log-in replaces it.
function showLogin(message = "", switching = false) {
  $("#login").hidden = false;
  $("#login").classList.toggle("switching", switching);
  $("#login-back").hidden = !switching;
  $(".login-error").textContent = message;
  if (!switching) {
    $("#topbar").hidden = true;
    desktop.hidden = true;
    desktop.replaceChildren();
    state.grids.clear();
  }
  $("#login [name=code]").focus();
}

function hideLogin() {
  $("#login").hidden = true;
  $("#login").classList.remove("switching");
}

$("#login").addEventListener("submit", async (e) => {
  e.preventDefault();
  const f = e.target;
  const button = f.querySelector("button");
  button.disabled = true;
  $(".login-error").textContent = "";
  try {
    const s = await api.login(f.code.value, f.password.value);
    setCsrf(s.csrf);
    f.password.value = "";
    // Another operator's desktop starts from nothing the last one drew.
    desktop.replaceChildren();
    state.grids.clear();
    startDesktop(s.operator);
  } catch (err) {
    $(".login-error").textContent = err.message;
  } finally {
    button.disabled = false;
  }
});

$("#logout").addEventListener("click", async () => {
  try { await api.logout(); showLogin(); } catch (err) { alertShell(err); }
});
$("#switch-operator").addEventListener("click", () => showLogin("请以另一个操作员登录；本桌面在新的登录成功后关闭", true));
$("#login-back").addEventListener("click", () => hideLogin());

function startDesktop(op) {
  hideLogin();
  $("#topbar").hidden = false;
  $("#topbar .who").textContent = `${op.name}（${op.code}）`;
  desktop.hidden = false;
  state.version = -1;
  refresh();
  if (!state.polling) poll();
}

function alertShell(err) {
  if (err instanceof ApiError && err.status === 401) return showLogin(err.message || "会话已结束，请重新登录");
  console.warn(err);
}

// The change poll also tells the shell that the page is still open.
async function poll() {
  state.polling = true;
  while (!desktop.hidden) {
    try {
      const c = await api.changes(Math.max(state.version, 0));
      if (c.version !== state.version) await refresh();
    } catch (err) {
      if (err instanceof ApiError && err.status === 401) { showLogin(err.message || "会话已结束，请重新登录"); break; }
      await new Promise((r) => setTimeout(r, 1000));
    }
  }
  state.polling = false;
}

async function refresh() {
  try { show(await api.snapshot()); } catch (err) { alertShell(err); }
}

// Input goes out one event at a time, in the order the user made it; each answer is the snapshot
// after the event.
export function send(event) {
  state.pending++;
  const busyTimer = setTimeout(() => document.body.classList.add("busy"), 150);
  const run = async () => {
    try {
      show(await api.input(event));
    } catch (err) {
      if (err instanceof ApiError && err.status === 409) await refresh();
      else alertShell(err);
    } finally {
      clearTimeout(busyTimer);
      if (--state.pending === 0) updateBusy();
    }
  };
  inputChain = inputChain.then(run, run);
  return inputChain;
}
window.kxSend = send;

function updateBusy() {
  const s = state.snapshot;
  document.body.classList.toggle("busy", state.pending > 0 || !!(s && (s.cursor === -11 || s.wait)));
}

// ---------------------------------------------------------------------------------------------------
// Drawing

function show(snapshot) {
  if (!snapshot || snapshot.version === undefined) return;
  if (snapshot.version < state.version) return;
  state.snapshot = snapshot;
  state.version = snapshot.version;
  draw(snapshot);
  showFiles(snapshot);
  document.body.dataset.version = String(snapshot.version);
  if (snapshot.clipboard !== undefined && snapshot.clipboard !== state.clipboard) {
    state.clipboard = snapshot.clipboard;
    navigator.clipboard?.writeText(snapshot.clipboard).catch(() => {});
  }
  updateBusy();
}

function draw(s) {
  const focusedId = findFocused(s);
  for (const view of state.grids.values()) view.saveScroll();
  const live = new Set();
  const out = [];
  const topModal = s.forms.length && s.forms[s.forms.length - 1].modal;
  s.forms.forEach((f, i) => {
    const below = topModal && i < s.forms.length - 1;
    if (topModal && i === s.forms.length - 1) out.push(el("div", { class: "backdrop" }));
    out.push(drawForm(f, s, below, live));
  });
  if (s.popup) out.push(drawPopup(s.popup));
  if (s.messageBox) out.push(el("div", { class: "overlay" }), drawMessageBox(s.messageBox));
  if (s.wait) out.push(el("div", { class: "waitbox", role: "status", "data-name": "WaitWindow" }, s.wait));
  // Open drop-down lists are the page's own; they stay open across redraws.
  const lists = [...desktop.querySelectorAll(".droplist")];
  desktop.replaceChildren(...out, ...lists);
  for (const id of [...state.grids.keys()]) {
    if (!live.has(id)) state.grids.delete(id);
    else state.grids.get(id).restoreScroll();
  }
  if (lists.length) lists[0].querySelector(".search")?.focus();
  else restoreFocus(s, focusedId);
}

function findFocused(s) {
  for (const f of s.forms) if (f.active && f.activeControl) return f.activeControl;
  return null;
}

function restoreFocus(s, id) {
  if (s.messageBox) {
    desktop.querySelector(".msgbox button.default")?.focus();
    return;
  }
  if (id == null) return;
  const node = desktop.querySelector(`[data-id="${id}"]`);
  const target = node?.matches("input,textarea,button,[tabindex]") ? node
    : node?.querySelector("input,textarea,button,[tabindex]");
  if (!target) return;
  if (document.activeElement !== target) target.focus({ preventScroll: true });
  const c = findControl(s, id);
  if (c && typeof c.selStart === "number" && target.setSelectionRange && target.type !== "date") {
    try { target.setSelectionRange(c.selStart, c.selStart + (c.selLength || 0)); } catch { /* not a text box */ }
  }
}

function findControl(s, id) {
  const walk = (c) => {
    if (c.id === id) return c;
    for (const k of c.children || []) { const hit = walk(k); if (hit) return hit; }
    return null;
  };
  for (const f of s.forms) { const hit = walk(f); if (hit) return hit; }
  return null;
}

function el(tag, attrs = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (v === undefined || v === null || v === false) continue;
    if (k === "style") Object.assign(e.style, v);
    else if (k.startsWith("on")) e.addEventListener(k.slice(2), v);
    else e.setAttribute(k, v === true ? "" : v);
  }
  for (const c of children) if (c !== null && c !== undefined) e.append(c);
  return e;
}

function fontStyle(c) {
  const f = c.font || {};
  const st = {};
  if (f.color && f.color !== "#000000") st.color = f.color;
  if (f.bold) st.fontWeight = "bold";
  if (f.italic) st.fontStyle = "italic";
  const deco = [f.underline && "underline", f.strikeOut && "line-through"].filter(Boolean).join(" ");
  if (deco) st.textDecoration = deco;
  if (f.height) st.fontSize = `${Math.abs(f.height)}px`;
  return st;
}

function box(c, extra = {}) {
  return { left: `${c.left}px`, top: `${c.top}px`, width: `${c.width}px`, height: `${c.height}px`, ...extra };
}

function common(c, cls, more = {}) {
  return {
    class: `ctl ${c.class} ${cls || ""} ${c.enabled ? "" : "disabled"}`.trim(),
    "data-id": c.id, "data-name": c.name, "data-class": c.class,
    title: c.showHint && c.hint ? c.hint : undefined,
    style: { ...box(c), ...fontStyle(c) },
    oncontextmenu: (e) => { e.preventDefault(); e.stopPropagation(); send(mouse(c, "right", e)); },
    ...more,
  };
}

function mouse(c, action, e, extra = {}) {
  const r = e.currentTarget?.getBoundingClientRect?.();
  const x = r ? Math.round(e.clientX - r.left) : 1, y = r ? Math.round(e.clientY - r.top) : 1;
  return { type: "mouse", action, id: c.id, x: Math.max(x, 0), y: Math.max(y, 0), button: e.button === 2 ? 1 : 0,
    shift: shiftState(e), ...extra };
}

function drawForm(f, s, inert, live) {
  const client = el("div", { class: "client" });
  for (const c of f.children) client.append(drawControl(c, s, live));
  const title = el("div", { class: "caption" },
    el("span", { class: "title" }, f.caption),
    el("button", { class: "close", "aria-label": "关闭", tabindex: "-1",
      onclick: () => send({ type: "close", id: f.id }) }, "×"));
  const parts = [title];
  if (f.menu && f.menu.length) parts.push(drawMenuBar(f));
  parts.push(client);
  const node = el("section", {
    class: `form ${f.class} ${f.active ? "active" : "inactive"}`,
    "data-id": f.id, "data-name": f.name, "data-class": f.class,
    role: f.modal ? "dialog" : "region", "aria-modal": f.modal ? "true" : undefined, "aria-label": f.caption,
    style: { left: `${f.left}px`, top: `${f.top}px`, width: `${f.width}px`, height: `${f.height + 23}px`,
      background: f.color },
  }, ...parts);
  if (inert) node.inert = true;
  node.addEventListener("mousedown", () => { if (!f.active && !inert) send({ type: "focus", id: f.id }).catch(() => {}); });
  return node;
}

// ---------------------------------------------------------------------------------------------------
// Menus

function drawMenuItems(items, onChoose, path = []) {
  const list = el("ul", { class: "menu", role: "menu" });
  items.forEach((it, i) => {
    if (!it.visible) return;
    if (it.line || it.caption === "-") { list.append(el("li", { class: "sep", role: "separator" })); return; }
    const cls = [it.default && "default", it.checked && "checked", !it.enabled && "disabled",
      it.items.length && "sub"].filter(Boolean).join(" ");
    const li = el("li", { class: cls, role: "menuitem", "data-name": it.name, "aria-disabled": !it.enabled || undefined,
      "aria-checked": it.checked ? "true" : undefined },
      it.imageIndex >= 0 ? icon(it.imageIndex) : null, it.caption.replace(/&(.)/g, "$1"),
      it.shortCut ? el("span", { class: "shortcut" }, it.shortCut) : null);
    if (it.items.length) li.append(drawMenuItems(it.items, onChoose, [...path, i]));
    else if (it.enabled) li.addEventListener("click", (e) => { e.stopPropagation(); onChoose([...path, i]); });
    list.append(li);
  });
  return list;
}

function drawMenuBar(f) {
  const bar = el("nav", { class: "menubar", role: "menubar", "data-name": f.menu.name || "MainMenu" });
  f.menu.forEach((top, i) => {
    if (!top.visible) return;
    const item = el("div", { class: "top", role: "menuitem", "data-name": top.name, tabindex: "-1" },
      top.caption.replace(/&(.)/g, "$1"));
    item.addEventListener("click", (e) => {
      e.stopPropagation();
      if (!top.items.length) return send({ type: "menu", form: f.id, path: [i] });
      const open = item.classList.toggle("open");
      item.querySelector(".menu")?.remove();
      if (open) {
        const m = drawMenuItems(top.items, (p) => { closeMenus(); send({ type: "menu", form: f.id, path: [i, ...p] }); });
        m.style.left = "0"; m.style.top = "20px";
        item.append(m);
      }
    });
    bar.append(item);
  });
  return bar;
}

function closeMenus() {
  for (const m of desktop.querySelectorAll(".menubar .top.open")) { m.classList.remove("open"); m.querySelector(".menu")?.remove(); }
  for (const l of desktop.querySelectorAll(".droplist")) l.remove();
}

function drawPopup(p) {
  const m = drawMenuItems(p.items, (path) => send({ type: "menu", path }));
  m.dataset.name = p.name;
  m.style.left = `${p.x}px`;
  m.style.top = `${p.y}px`;
  return m;
}

document.addEventListener("mousedown", (e) => {
  if (!e.target.closest(".menu, .menubar, .droplist")) {
    closeMenus();
    if (state.snapshot?.popup) send({ type: "closePopup" });
  }
}, true);

// ---------------------------------------------------------------------------------------------------
// Message boxes

function drawMessageBox(m) {
  const answer = (id) => send({ type: "message", id: m.id, answer: id });
  const buttons = m.buttons.map((b) => el("button", {
    type: "button", class: b.id === m.default ? "default" : undefined, "data-answer": b.id,
    onclick: () => answer(b.id) }, b.caption));
  const dlg = el("div", { class: "msgbox", role: "alertdialog", "aria-modal": "true", "aria-label": m.title,
    "data-name": "MessageBox", "data-flags": m.flags,
    style: { left: "50%", top: "35%", transform: "translate(-50%, -50%)" },
    onkeydown: (e) => {
      if (e.key === "Escape" && m.cancel) { e.preventDefault(); answer(m.cancel); }
      if (e.key === "Enter" && e.target.tagName !== "BUTTON") { e.preventDefault(); answer(m.default); }
      e.stopPropagation();
    } },
    el("div", { class: "caption" }, m.title),
    el("div", { class: "body" }, boxIcon(m.icon), el("div", { class: "text" }, m.text)),
    el("div", { class: "buttons" }, ...buttons));
  return dlg;
}

// ---------------------------------------------------------------------------------------------------
// Controls

function drawChildren(node, c, s, live) {
  for (const k of c.children || []) node.append(drawControl(k, s, live));
  return node;
}

function drawControl(c, s, live) {
  if (!c.visible) return el("span", { hidden: true, "data-id": c.id, "data-name": c.name, "data-class": c.class });
  const draw = DRAW[c.class] || DRAW[baseClass(c.class)] || drawGeneric;
  return draw(c, s, live);
}

function baseClass(cls) {
  if (/Label$/.test(cls)) return "TLabel";
  if (/Edit$/.test(cls)) return "TEdit";
  if (/Combo/.test(cls)) return "TComboBox";
  if (/Panel$/.test(cls)) return "TPanel";
  if (/Grid/.test(cls)) return "TDBGridEh";
  if (/DateTimePicker$/.test(cls)) return "TDateTimePicker";
  return "";
}

function drawGeneric(c, s, live) {
  const node = el("div", common(c, "", { style: { ...box(c), background: c.color } }));
  return drawChildren(node, c, s, live);
}

const clickable = (c) => (e) => { e.stopPropagation(); send(mouse(c, "click", e)); };
const caption = (t) => (t || "").replace(/&(.)/g, "$1");

const DRAW = {
  TLabel(c) {
    const p = c.props || {};
    const align = p.Alignment === "taRightJustify" ? "right" : p.Alignment === "taCenter" ? "center" : "left";
    return el("div", common(c, "clickable", {
      style: { ...box(c), ...fontStyle(c), textAlign: align, whiteSpace: p.WordWrap ? "normal" : "nowrap",
        background: p.Transparent ? "transparent" : undefined },
      onclick: clickable(c), ondblclick: (e) => send(mouse(c, "dblclick", e)) }), caption(c.displayText ?? c.caption));
  },
  TPanel(c, s, live) {
    const p = c.props || {};
    const node = el("div", common(c, "", { style: { ...box(c), background: c.color,
      borderStyle: p.BevelOuter === "bvNone" ? "none" : "solid",
      borderColor: p.BevelOuter === "bvLowered" ? "#696969 #fff #fff #696969" : undefined } }),
      c.caption ? el("span", { class: "pcaption" }, c.caption) : null);
    return drawChildren(node, c, s, live);
  },
  TBevel(c) {
    const shape = (c.props || {}).Shape || "bsBox";
    const st = box(c);
    if (/Line$/.test(shape)) Object.assign(st, { border: 0, [`border${{ bsTopLine: "Top", bsBottomLine: "Bottom", bsLeftLine: "Left", bsRightLine: "Right" }[shape]}`]: "2px groove #fff" });
    return el("div", common(c, "", { style: st, "aria-hidden": "true" }));
  },
  TImage(c) {
    const n = el("div", common(c, "", { role: "img", "aria-label": c.name }));
    n.append(icon(c.props?.Tag || 0));
    return n;
  },
  TButton(c) {
    const p = c.props || {};
    return el("button", common(c, p.Default ? "default" : "", {
      type: "button", disabled: !c.enabled, tabindex: c.tabStop ? "0" : "-1",
      onclick: clickable(c) }), caption(c.caption));
  },
  TBitBtn(c) {
    const n = DRAW.TButton(c);
    n.prepend(icon(c.props?.Kind === "bkCancel" ? 5 : 9));
    return n;
  },
  TSpeedButton(c) {
    const n = el("button", common(c, (c.props || {}).Down ? "down" : "", { type: "button", tabindex: "-1",
      onclick: clickable(c), "aria-pressed": (c.props || {}).Down ? "true" : undefined }), icon(6));
    if (c.caption) n.append(caption(c.caption));
    return n;
  },
  TEdit(c) {
    const p = c.props || {};
    const masked = !!p.PasswordChar;
    return el("input", common(c, "", {
      type: masked ? "password" : "text", value: c.displayText ?? c.caption, readonly: !!c.readOnly || undefined,
      disabled: !c.enabled, tabindex: c.tabStop ? "0" : "-1", spellcheck: "false", autocomplete: "off",
      onmousedown: (e) => { if (!c.focused) send(mouse(c, "down", e)); },
      onmouseup: (e) => { if (!c.focused) send(mouse(c, "up", e)); },
    }));
  },
  TMemo(c) {
    const t = el("textarea", common(c, "", { readonly: !!c.readOnly || undefined, disabled: !c.enabled,
      spellcheck: "false", tabindex: c.tabStop ? "0" : "-1",
      onmousedown: (e) => { if (!c.focused) send(mouse(c, "down", e)); } }));
    t.value = (c.caption || "").replace(/\r\n/g, "\n");
    return t;
  },
  TCheckBox(c) {
    const checked = (c.props || {}).State === "cbChecked" || (c.props || {}).Checked === true;
    const n = el("label", common(c, "check", { onclick: (e) => { e.preventDefault(); e.stopPropagation();
      if (c.enabled) send({ type: "check", id: c.id, checked: !checked }); } }),
    el("input", { type: "checkbox", checked, disabled: !c.enabled, tabindex: c.tabStop ? "0" : "-1",
      "aria-checked": (c.props || {}).State === "cbGrayed" ? "mixed" : String(checked) }), caption(c.caption));
    return n;
  },
  TRadioButton(c) {
    const checked = !!(c.props || {}).Checked;
    return el("label", common(c, "check", { onclick: (e) => { e.preventDefault(); e.stopPropagation();
      if (c.enabled && !checked) send({ type: "check", id: c.id, checked: true }); } }),
    el("input", { type: "radio", checked, disabled: !c.enabled, tabindex: c.tabStop ? "0" : "-1" }), caption(c.caption));
  },
  TGroupBox(c, s, live) {
    const n = el("fieldset", common(c, "", { style: { ...box(c), background: c.color } }),
      el("legend", {}, caption(c.caption)));
    return drawChildren(n, c, s, live);
  },
  TComboBox(c) {
    const p = c.props || {};
    const items = p.Items || [];
    const list = p.Style === "csDropDownList" || p.Style === "csOwnerDrawFixed" || p.Style === "csOwnerDrawVariable";
    const node = el("div", common(c, "", { role: "combobox", "aria-expanded": "false", "aria-haspopup": "listbox",
      tabindex: c.tabStop ? "0" : "-1" }));
    const text = list ? el("span", { class: "text" }, c.caption)
      : el("input", { class: "text", value: c.caption, "data-id": c.id, spellcheck: "false", autocomplete: "off" });
    const open = () => {
      closeMenus();
      const r = node.getBoundingClientRect(), d = desktop.getBoundingClientRect();
      const ul = el("ul", { role: "listbox" });
      // Typed search: a search box the list keeps focused; the first item starting with its text.
      const search = el("input", { class: "search", "aria-label": "查找", autocomplete: "off" });
      const wrap = el("div", { class: "droplist", "data-name": `${c.name}.List`,
        style: { left: `${r.left - d.left}px`, top: `${r.bottom - d.top}px`, width: `${Math.max(r.width, c.listWidth || 0)}px` } },
      search, ul);
      const select = (sel) => {
        [...ul.children].forEach((li, i) => li.setAttribute("aria-selected", String(i === sel)));
        ul.children[sel]?.scrollIntoView({ block: "nearest" });
      };
      const selected = () => [...ul.children].findIndex((li) => li.getAttribute("aria-selected") === "true");
      items.forEach((t, i) => ul.append(el("li", { role: "option", "aria-selected": String(i === p.ItemIndex),
        onmousedown: (e) => { e.preventDefault(); wrap.remove(); send({ type: "choose", id: c.id, index: i }); } }, t)));
      search.addEventListener("input", () => {
        const typed = search.value.toLowerCase();
        const hit = items.findIndex((t) => t.toLowerCase().startsWith(typed));
        if (hit >= 0) select(hit);
      });
      search.addEventListener("keydown", (e) => {
        e.stopPropagation();
        if (e.key === "Escape") { e.preventDefault(); wrap.remove(); node.focus(); return; }
        if (e.key === "Enter") {
          e.preventDefault();
          const sel = selected();
          wrap.remove();
          if (sel >= 0) send({ type: "choose", id: c.id, index: sel });
          return;
        }
        if (e.key === "ArrowDown" || e.key === "ArrowUp") {
          e.preventDefault();
          select(Math.min(items.length - 1, Math.max(0, selected() + (e.key === "ArrowDown" ? 1 : -1))));
        }
      });
      desktop.append(wrap);
      node.setAttribute("aria-expanded", "true");
      search.focus();
    };
    node.append(text, el("span", { class: "arrow", "aria-hidden": "true" }, "▾"));
    node.addEventListener("mousedown", (e) => {
      if (!c.enabled || e.button !== 0) return;
      if (!list && e.target === text) return send(mouse(c, "down", e));
      e.preventDefault();
      if (!c.focused) send({ type: "focus", id: c.id });
      open();
    });
    node.addEventListener("keydown", (e) => {
      if (e.altKey && e.key === "ArrowDown") { e.preventDefault(); e.stopPropagation(); open(); }
    });
    return node;
  },
  TDateTimePicker(c) {
    const iso = (c.dateTime || "").slice(0, 10);
    const nullValue = c.checked === false;
    const n = el("div", common(c, nullValue ? "null" : ""));
    if ((c.props || {}).ShowCheckbox)
      n.append(el("input", { type: "checkbox", checked: !nullValue, "aria-label": "有日期",
        onclick: (e) => { e.preventDefault(); send({ type: "check", id: c.id, checked: nullValue }); } }));
    const date = el("input", { type: "date", value: iso, disabled: !c.enabled, "data-id": c.id });
    date.addEventListener("change", () => {
      const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date.value);
      if (m) send({ type: "date", id: c.id, year: +m[1], month: +m[2], day: +m[3] });
    });
    n.append(date);
    return n;
  },
  TTreeView(c) {
    const n = el("div", common(c, "", { role: "tree", tabindex: c.tabStop ? "0" : "-1" }));
    const drawNodes = (nodes) => {
      const ul = el("ul", { role: "group" });
      for (const nd of nodes) {
        const toggle = el("span", { class: "toggle", "aria-hidden": "true" }, nd.hasChildren ? (nd.expanded ? "▾" : "▸") : "");
        toggle.addEventListener("click", (e) => { e.stopPropagation();
          send({ type: "tree", id: c.id, node: nd.id, action: nd.expanded ? "collapse" : "expand" }); });
        const label = el("span", { class: "label" }, nd.text);
        const row = el("div", { class: `node ${nd.selected ? "selected" : ""}` }, toggle,
          nd.imageIndex >= 0 ? icon(nd.selected && nd.selectedIndex >= 0 ? nd.selectedIndex : nd.imageIndex) : null, label);
        row.addEventListener("click", () => send({ type: "tree", id: c.id, node: nd.id, action: "select" }));
        row.addEventListener("dblclick", () => send({ type: "tree", id: c.id, node: nd.id, action: nd.expanded ? "collapse" : "expand" }));
        const li = el("li", { role: "treeitem", "data-node": nd.id, "aria-selected": String(!!nd.selected),
          "aria-expanded": nd.hasChildren ? String(!!nd.expanded) : undefined }, row);
        if (nd.expanded && nd.children.length) li.append(drawNodes(nd.children));
        ul.append(li);
      }
      return ul;
    };
    n.append(drawNodes(c.nodes || []));
    n.firstChild.setAttribute("role", "none");
    return n;
  },
  TToolBar(c, s, live) {
    const n = el("div", common(c, "", { role: "toolbar", style: { ...box(c), background: c.color } }));
    // The buttons flow in their places on the bar, whatever order the resource created them in.
    const buttons = [...(c.children || [])].sort((a, b) => a.top - b.top || a.left - b.left);
    for (const b of buttons) n.append(drawControl(b, s, live));
    return n;
  },
  TToolButton(c) {
    if (c.style === "tbsSeparator" || c.style === "tbsDivider")
      return el("span", common(c, "sep", { role: "separator", style: { ...box(c) } }));
    const n = el("button", common(c, c.down ? "down" : "", { type: "button", tabindex: "-1",
      "aria-pressed": c.style === "tbsCheck" ? String(!!c.down) : undefined,
      onclick: clickable(c), style: { ...box(c), width: "auto", minWidth: `${c.width}px` } }));
    if (c.imageIndex >= 0) n.append(icon(c.imageIndex));
    n.append(caption(c.caption));
    if (c.style === "tbsDropDown") n.append(el("span", { "aria-hidden": "true" }, " ▾"));
    return n;
  },
  TSplitter(c) {
    const across = c.width < c.height;
    const n = el("div", common(c, "", { role: "separator", "aria-orientation": across ? "vertical" : "horizontal" }));
    n.addEventListener("mousedown", (e) => dragSplitter(e, n, c, across));
    return n;
  },
  TScrollBox(c, s, live) {
    const n = el("div", common(c, "", { style: { ...box(c), background: c.color } }));
    const content = el("div", { class: "content", style: { width: `${c.contentWidth || 0}px`, height: `${c.contentHeight || 0}px` } });
    n.append(content);
    drawChildren(content, c, s, live);
    // Every redraw builds the box anew: once it is shown it goes back to where the user scrolled it, and
    // brings the focused control into view.
    requestAnimationFrame(() => {
      const kept = state.scrolls.get(c.id);
      if (kept) [n.scrollLeft, n.scrollTop] = kept;
      const f = document.activeElement;
      if (f && f !== n && n.contains(f)) {
        const outer = n.getBoundingClientRect(), inner = f.getBoundingClientRect();
        if (inner.bottom > outer.bottom) n.scrollTop += inner.bottom - outer.bottom;
        else if (inner.top < outer.top) n.scrollTop -= outer.top - inner.top;
      }
      state.scrolls.set(c.id, [n.scrollLeft, n.scrollTop]);
    });
    n.addEventListener("scroll", () => state.scrolls.set(c.id, [n.scrollLeft, n.scrollTop]));
    return n;
  },
  TDBGridEh(c, s, live) {
    live.add(c.id);
    let view = state.grids.get(c.id);
    if (!view) { view = new GridView(c, { send, api, common, mouse }); state.grids.set(c.id, view); }
    view.update(c);
    return view.node;
  },
};

// The splitter follows the pointer while dragged; the release sends the whole move and the splitter
// itself decides how far its neighbour may go.
function dragSplitter(e, node, c, across) {
  if (e.button !== 0 || !c.enabled) return;
  e.preventDefault();
  e.stopPropagation();
  const start = across ? e.clientX : e.clientY;
  const delta = (ev) => (across ? ev.clientX : ev.clientY) - start;
  node.classList.add("dragging");
  const move = (ev) => { node.style.transform = across ? `translateX(${delta(ev)}px)` : `translateY(${delta(ev)}px)`; };
  const up = (ev) => {
    document.removeEventListener("mousemove", move, true);
    document.removeEventListener("mouseup", up, true);
    node.classList.remove("dragging");
    node.style.transform = "";
    const d = delta(ev);
    if (d !== 0) send({ type: "splitter", id: c.id, delta: d });
  };
  document.addEventListener("mousemove", move, true);
  document.addEventListener("mouseup", up, true);
}

// ---------------------------------------------------------------------------------------------------
// Keyboard: text goes in as typed text, command keys as key strokes, both to the focused control.

document.addEventListener("keydown", (e) => {
  if (desktop.hidden || e.defaultPrevented) return;
  if (e.target.closest?.(".droplist, .msgbox, .login")) return;
  if (state.snapshot?.messageBox) return;
  const inText = e.target.matches?.("input[type=text], input[type=password], input.text, textarea");
  if (inText && (e.ctrlKey || e.metaKey) && ["c", "v", "x", "a"].includes(e.key.toLowerCase())) {
    if (e.key.toLowerCase() !== "c" && e.key.toLowerCase() !== "a") return;  // paste and cut arrive as events
  }
  if (isCommandKey(e) || (!inText && e.key === " ")) {
    e.preventDefault();
    send({ type: "key", action: "stroke", key: virtualKey(e), shift: shiftState(e) });
  } else if (!inText && e.key.length === 1 && !e.ctrlKey && !e.altKey) {
    e.preventDefault();
    send({ type: "keypress", char: e.key });
  }
});

desktop.addEventListener("beforeinput", (e) => {
  const id = Number(e.target.dataset?.id || e.target.closest?.("[data-id]")?.dataset.id);
  if (!id) return;
  if (e.inputType === "insertText" || e.inputType === "insertCompositionText" && !e.isComposing) {
    e.preventDefault();
    if (e.data) send({ type: "text", id, text: e.data });
  } else if (e.inputType === "insertLineBreak" || e.inputType === "insertParagraph") {
    e.preventDefault();
  } else if (e.inputType.startsWith("delete") || e.inputType === "historyUndo") {
    e.preventDefault();
  }
});

desktop.addEventListener("compositionend", (e) => {
  const id = Number(e.target.dataset?.id);
  if (id && e.data) send({ type: "text", id, text: e.data });
});

desktop.addEventListener("paste", (e) => {
  const id = Number(e.target.dataset?.id || e.target.closest?.("[data-id]")?.dataset.id);
  if (!id) return;
  e.preventDefault();
  send({ type: "paste", id, text: e.clipboardData.getData("text/plain") });
});

desktop.addEventListener("cut", (e) => {
  const id = Number(e.target.dataset?.id);
  if (!id) return;
  e.preventDefault();
  send({ type: "cut", id });
});

boot();
