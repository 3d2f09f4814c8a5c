// The shell's page: draws the snapshot of the screens and sends every input to the UI thread. All
// behaviour stays in the screens; the page keeps only what it draws (open lists, the grid's window).
import { api, setCsrf, ApiError } from "./api.js";
import { icon, glyph, boxIcon } from "./icons.js";
import { virtualKey, shiftState, isCommandKey } from "./keys.js";
import { GridView } from "./grid.js";
import { showFiles } from "./files.js";
import { makeMovable, sizeable, childWindows, nextWindow } from "./workspace.js";
import { on, own, keep, reconcile } from "./morph.js";

const $ = (sel) => document.querySelector(sel);
const desktop = $("#desktop");
const sessionButtons = { switchOperator: $("#switch-operator"), logout: $("#logout") };
for (const b of Object.values(sessionButtons)) { b.classList.add("session"); b.tabIndex = -1; }
const state = { snapshot: null, version: -1, drawn: -1, polling: false, grids: new Map(), scrolls: new Map(), clipboard: "",
  pending: 0, pointerDown: false, deferred: null, openMenu: null, sentViewport: "", popupAnchor: null,
  sent: 0, answered: 0, popupClosed: 0, keysAhead: 0 };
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
  state.drawn = -1;
  refresh(true);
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
      // A change made by input in flight comes with that input's answer.
      if (c.version > state.version && state.pending)
        await Promise.race([inputChain, new Promise((r) => setTimeout(r, 500))]);
      if (c.version > state.version) await refresh();
      // The next wait starts after the frame that shows what was drawn: asking goes before the paint
      // otherwise. A hidden page has no frames (and its timers may wait long): it asks at once.
      if (document.visibilityState === "visible") await new Promise((r) => { requestAnimationFrame(r); setTimeout(r, 50); });
    } catch (err) {
      if (err instanceof ApiError && err.status === 401) { showLogin(err.message || "会话已结束，请重新登录"); break; }
      await new Promise((r) => setTimeout(r, 1000));
    }
  }
  state.polling = false;
}

// again: draw the snapshot even when its version is the one on screen (what the page shows may have
// moved on without the screens: a refused input's drag or typing).
async function refresh(again = false) {
  try { show(await api.snapshot(), again); } catch (err) { alertShell(err); }
}

// Input goes out one event at a time, in the order the user made it; each answer is the snapshot
// after the event.
export function send(event) {
  state.pending++;
  const seq = ++state.sent;
  const busyTimer = setTimeout(() => document.body.classList.add("busy"), 150);
  const run = async () => {
    try {
      const answer = await api.input(event);
      state.answered = seq;
      show(answer, true);
    } catch (err) {
      state.answered = seq;
      if (err instanceof ApiError && err.status === 409) await refresh(true);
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

// Draws a snapshot unless a newer one is known; one of the version already drawn only when again.
function show(snapshot, again = false) {
  if (!snapshot || snapshot.version === undefined) return;
  if (snapshot.version < state.version) return;
  if (!again && snapshot.version === state.drawn && !state.deferred) return;
  state.snapshot = snapshot;
  state.version = snapshot.version;
  // A redraw under a pressed button would take the pressed element away before its click.
  if (state.pointerDown) { state.deferred = snapshot; return; }
  state.deferred = null;
  state.drawn = snapshot.version;
  draw(snapshot);
  showFiles(snapshot);
  sendViewport();
  document.body.dataset.version = String(snapshot.version);
  if (snapshot.clipboard !== undefined && snapshot.clipboard !== state.clipboard) {
    state.clipboard = snapshot.clipboard;
    navigator.clipboard?.writeText(snapshot.clipboard).catch(() => {});
  }
  updateBusy();
}

function draw(s) {
  // A drawing of a state older than the input already sent (an earlier answer, a change notice) must
  // not take the keys from the box the user has since moved to: the keys typed next would go to the
  // control focused back then. The box keeps them until the server has seen everything sent.
  const a0 = document.activeElement;
  const ahead = state.sent > state.answered && a0?.matches?.("input.ctl, input.text, textarea, input.date-text")
    ? Number(a0.dataset.id || a0.dataset.dateOf) || null : null;
  const focusedId = ahead ?? findFocused(s);
  // A menu the keys are in keeps its focused item across the redraw.
  const inMenu = document.activeElement?.closest?.(".menubar, .menu") ? document.activeElement : null;
  const menuFocus = inMenu && { name: inMenu.dataset.name, form: inMenu.closest(".menubar")?.dataset.form,
    keyboard: !!inMenu.closest(".menubar.keyboard") };
  for (const view of state.grids.values()) view.saveScroll();
  // A date being typed survives the redraw, and so does its mark of a wrong date.
  const a = document.activeElement;
  const typing = a?.matches?.("input.date-text") && a.value !== a.defaultValue
    ? { id: a.dataset.dateOf, value: a.value, start: a.selectionStart, end: a.selectionEnd,
        invalid: a.classList.contains("invalid") } : null;
  const live = new Set();
  const out = [];
  const last = s.forms.length - 1;
  const topModal = s.forms.length && s.forms[last].modal;
  const main = s.forms.find((f) => f.id === s.mainForm);
  // The windows' area: the work area as laid out now, before anything is drawn into the page, less
  // what the screens keep for the main window's navigation area.
  const work = desktop.querySelector(".form.main > .client");
  const wa = s.windowsArea?.width > 0 ? s.windowsArea : { left: 0, top: 0, width: Infinity, height: Infinity };
  const area = work && { left: wa.left, top: wa.top, width: Math.min(wa.width, work.clientWidth - wa.left),
    height: Math.min(wa.height, work.clientHeight - wa.top) };
  const windows = [];
  s.forms.forEach((f, i) => {
    if (f === main) return;
    if (topModal && i === last) windows.push(el("div", { class: "backdrop" }));
    windows.push(drawForm(f, s, topModal && i < last, live, { area }));
  });
  if (main) {
    const node = drawForm(main, s, topModal, live, { main: true });
    const client = node.querySelector(":scope > .client");
    client.append(...windows);
    if (topModal) node.inert = false, markInert(node, client);
    out.push(node);
  } else {
    out.push(...windows);
  }
  // Message boxes and the wait window cover the work area; the main window's caption (its session
  // buttons) stays usable.
  const boxes = [];
  if (s.messageBox) boxes.push(el("div", { class: "overlay" }), drawMessageBox(s.messageBox));
  if (s.wait) boxes.push(el("div", { class: "waitbox", role: "status", "data-name": "WaitWindow" }, s.wait));
  if (main) out[0].querySelector(":scope > .client").append(...boxes);
  else out.push(...boxes);
  // Answers to input sent before the user closed the screens' popup menu still show it.
  const popup = state.answered < state.popupClosed ? null : s.popup;
  if (popup) out.push(drawPopup(popup));
  // Open drop-down lists are the page's own; they stay open across redraws, their checks as drawn.
  const lists = [...desktop.querySelectorAll(".droplist")];
  for (const l of lists) {
    const checks = findControl(s, Number(l.dataset.of))?.checkItems;
    if (Array.isArray(checks))
      l.querySelectorAll("li").forEach((li, i) => li.setAttribute("aria-checked", String(!!checks[i]?.checked)));
  }
  reconcile(desktop, [...out, ...lists.map(keep)]);
  $("#topbar").hidden = !!main;
  if (!main) $("#topbar").append(sessionButtons.switchOperator, sessionButtons.logout);
  for (const id of [...state.grids.keys()]) {
    if (!live.has(id)) state.grids.delete(id);
    else state.grids.get(id).restoreScroll();
  }
  reopenMenu();
  if (menuFocus?.name) {
    const bar = desktop.querySelector(`.menubar[data-form="${menuFocus.form}"]`);
    const again = (bar || desktop).querySelector(`[data-name="${CSS.escape(menuFocus.name)}"]`);
    if (again) {
      if (menuFocus.keyboard) bar?.classList.add("keyboard");
      again.focus({ preventScroll: true });
    }
  }
  // An open menu keeps the keys.
  if (popup) placePopup();
  else if (lists.length) lists[0].querySelector(".search")?.focus();
  else if (!desktop.querySelector(".menubar .top.open, .menubar.keyboard") && !document.activeElement?.closest?.(".menu"))
    restoreFocus(s, focusedId);
  const again = typing && desktop.querySelector(`input.date-text[data-date-of="${typing.id}"]`);
  if (again) {
    again.value = typing.value;
    again.classList.toggle("invalid", typing.invalid);
    again.focus({ preventScroll: true });
    again.setSelectionRange(typing.start, typing.end);
  }
}

// Under a modal form the main window's own controls and menu take no input; its session buttons do.
function markInert(node, client) {
  for (const part of node.querySelectorAll(":scope > .menubar, :scope > .statusbar")) part.inert = true;
  for (const c of client.children) if (!c.matches(".form, .backdrop")) c.inert = true;
}

// The main window fills the browser window; its work area is what maximised windows fill.
function sendViewport() {
  const s = state.snapshot;
  const main = s && desktop.querySelector(`.form.main[data-id="${s.mainForm}"]`);
  if (!main) return;
  const client = main.querySelector(":scope > .client");
  // A form's height is its client area's (the page draws the caption, menu and status bar around it).
  const v = { type: "viewport", width: main.clientWidth, height: client.clientHeight,
    workWidth: client.clientWidth, workHeight: client.clientHeight };
  const key = `${s.mainForm}:${v.width}x${v.height}:${v.workWidth}x${v.workHeight}`;
  if (key === state.sentViewport || v.workWidth < 100 || v.workHeight < 50) return;
  state.sentViewport = key;
  send(v);
}
let resizeTimer = 0;
window.addEventListener("resize", () => { clearTimeout(resizeTimer); resizeTimer = setTimeout(sendViewport, 100); });

// A release outside the browser window never arrives: a press defers redraws for a moment at most
// (a drag of a window, a splitter or a column does not depend on redraws).
let pressTimer = 0;
const released = () => {
  clearTimeout(pressTimer);
  state.pointerDown = false;
  // After the click that follows this release.
  setTimeout(() => { if (!state.pointerDown && state.deferred) show(state.deferred, true); }, 0);
};
document.addEventListener("mousedown", (e) => {
  if (!e.isTrusted) return;
  state.pointerDown = true;
  clearTimeout(pressTimer);
  pressTimer = setTimeout(released, 700);
}, true);
window.addEventListener("mouseup", released, true);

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
    : node?.querySelector("input.date-text") || node?.querySelector("input,textarea,button,[tabindex]");
  if (!target) return;
  if (document.activeElement !== target) target.focus({ preventScroll: true });
  // A selection the user made and the edit has not yet taken stays on screen.
  const moved = state.selMoved;
  if (moved?.id === Number(target.dataset.id) && target.setSelectionRange && target.value === moved.text) {
    try { target.setSelectionRange(moved.start, moved.end); return; } catch { /* not a text box */ }
  }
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
    else if (k.startsWith("on")) on(e, k.slice(2), v);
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
    oncontextmenu: (e) => { e.preventDefault(); e.stopPropagation(); anchorPopup(e); send(mouse(c, "right", e)); },
    ...more,
  };
}

export function anchorPopup(e) { state.popupAnchor = { x: e.clientX, y: e.clientY, time: Date.now() }; }

function mouse(c, action, e, extra = {}) {
  const r = e.currentTarget?.getBoundingClientRect?.();
  const x = r ? Math.round(e.clientX - r.left) : 1, y = r ? Math.round(e.clientY - r.top) : 1;
  return { type: "mouse", action, id: c.id, x: Math.max(x, 0), y: Math.max(y, 0), button: e.button === 2 ? 1 : 0,
    shift: shiftState(e), ...extra };
}

function drawForm(f, s, inert, live, { main = false, area = null } = {}) {
  const client = el("div", { class: "client" });
  for (const c of f.children) client.append(drawControl(c, s, live));
  const maximised = (f.props || {}).WindowState === "wsMaximized";
  const buttons = [];
  if (main) {
    // The session buttons move into the main window's caption, left of its close button.
    buttons.push(el("span", { class: "who" }, s.operator || ""), keep(sessionButtons.switchOperator), keep(sessionButtons.logout));
  } else if (sizeable(f)) {
    buttons.push(el("button", { class: "max", "aria-label": maximised ? "还原" : "最大化", tabindex: "-1",
      onclick: () => send({ type: "windowState", id: f.id, state: maximised ? "normal" : "maximized" }) },
    maximised ? "❐" : "□"));
  }
  buttons.push(el("button", { class: "close", "aria-label": "关闭", tabindex: "-1",
    onclick: () => (main ? confirmLogout() : send({ type: "close", id: f.id })) }, "×"));
  const title = el("div", { class: "caption" }, el("span", { class: "title" }, f.caption), ...buttons);
  const parts = [title];
  if ((f.menu && f.menu.length) || main) parts.push(drawMenuBar(f, s, main));
  parts.push(client);
  if (main) parts.push(drawStatusBar(s));
  const clamp = (v, lo, hi) => Math.max(lo, Math.min(v, hi));
  // A window larger than the windows' area (a dialog that cannot shrink, a window that would cut off
  // its controls) fills it and scrolls its client.
  const wide = !main && area && f.width > area.width, tall = !main && area && f.height + 23 > area.height;
  const style = main ? { background: f.color } : {
    left: `${wide ? area.left : area ? clamp(f.left, 40 - f.width, Math.max(0, area.left + area.width - 40)) : f.left}px`,
    top: `${tall ? area.top : area ? clamp(f.top, 0, Math.max(0, area.top + area.height - 24)) : f.top}px`,
    width: `${wide ? area.width : f.width}px`, height: `${tall ? area.height : f.height + 23}px`, background: f.color };
  const node = el("section", {
    class: `form ${f.class} ${f.active ? "active" : "inactive"}${main ? " main" : ""}${maximised ? " maximized" : ""}${wide || tall ? " scrolled" : ""}`,
    "data-id": f.id, "data-name": f.name, "data-class": f.class,
    role: f.modal ? "dialog" : main ? "application" : "region", "aria-modal": f.modal ? "true" : undefined,
    "aria-label": f.caption, style,
  }, ...parts);
  if (inert) node.inert = true;
  if (!main) {
    makeMovable(node, f, title, send);
    on(title, "dblclick", (e) => {
      if (!e.target.closest("button") && sizeable(f))
        send({ type: "windowState", id: f.id, state: maximised ? "normal" : "maximized" });
    });
  }
  // A press anywhere in a window activates it first (the main window: only its own area).
  on(node, "mousedown", (e) => {
    if (f.active || inert || e.target.closest(".form") !== e.currentTarget) return;
    e.currentTarget.classList.replace("inactive", "active");
    send({ type: "activate", id: f.id });
  }, true);
  return node;
}

function drawStatusBar(s) {
  const st = s.status || {};
  const part = (name, label, text) => el("span", { class: `panel ${name}`, "data-name": `Status.${name}` },
    label ? `${label}：${text ?? ""}` : text ?? "");
  const rows = st.rows === undefined || st.rows === null ? "" : `${st.rows} 行${st.filtered ? "（已筛选）" : ""}`;
  return el("footer", { class: "statusbar", role: "status" },
    part("operator", "操作员", s.operator), part("accountSet", "账套", st.accountSet),
    part("accountDate", "会计日期", (st.accountDate || "").replace(/^(\d{4})(\d{2})(\d{2})$/, "$1-$2-$3")),
    part("rows", "", rows));
}

function confirmLogout() {
  pageConfirm("退出登录并关闭桌面上的所有窗口吗？").then((yes) => { if (yes) sessionButtons.logout.click(); });
}

// A question of the page itself, drawn like a message box.
function pageConfirm(text) {
  return new Promise((resolve) => {
    const done = (answer) => { overlay.remove(); box.remove(); resolve(answer); };
    const overlay = el("div", { class: "overlay" });
    const ok = el("button", { type: "button", class: "default", onclick: () => done(true) }, "确定");
    const cancel = el("button", { type: "button", onclick: () => done(false) }, "取消");
    const box = el("div", { class: "msgbox", role: "alertdialog", "aria-modal": "true", "aria-label": "提示",
      "data-name": "PageConfirm", style: { left: "50%", top: "35%", transform: "translate(-50%, -50%)" },
      onkeydown: (e) => {
        e.stopPropagation();
        if (e.key === "Escape") { e.preventDefault(); done(false); }
      } },
    el("div", { class: "caption" }, "提示"),
    el("div", { class: "body" }, boxIcon("question"), el("div", { class: "text" }, text)),
    el("div", { class: "buttons" }, ok, cancel));
    document.body.append(overlay, box);
    ok.focus();
  });
}

// ---------------------------------------------------------------------------------------------------
// Menus

const plain = (t) => (t || "").replace(/&(.)/g, "$1");
// The accelerator of a caption ("&F" in "文件(&F)"), upper case, or "".
const accel = (t) => { const m = /&([^&])/.exec(t || ""); return m ? m[1].toUpperCase() : ""; };

function drawMenuItems(items, onChoose, path = []) {
  const list = el("ul", { class: "menu", role: "menu" });
  items.forEach((it, i) => {
    if (!it.visible) return;
    if (it.line || it.caption === "-") { list.append(el("li", { class: "sep", role: "separator" })); return; }
    const cls = [it.default && "default", it.checked && "checked", !it.enabled && "disabled",
      it.items.length && "sub"].filter(Boolean).join(" ");
    const li = el("li", { class: cls, role: "menuitem", "data-name": it.name, "aria-disabled": !it.enabled || undefined,
      "aria-checked": it.checked ? "true" : undefined, "aria-haspopup": it.items.length ? "menu" : undefined,
      tabindex: "-1", "data-accel": accel(it.caption) || undefined },
    el("span", { class: "mi-icon" }, it.imageIndex >= 0 ? icon(it.imageIndex) : null),
    el("span", { class: "mi-text" }, plain(it.caption)),
    it.shortCut ? el("span", { class: "shortcut" }, it.shortCut) : null);
    if (it.items.length) li.append(drawMenuItems(it.items, onChoose, [...path, i]));
    else if (it.enabled) on(li, "click", (e) => { e.stopPropagation(); onChoose([...path, i]); });
    on(li, "mouseenter", (e) => e.currentTarget.focus({ preventScroll: true }));
    list.append(li);
  });
  on(list, "keydown", menuKeys);
  return list;
}

// The window list: every child window, the active one ticked.
function windowMenu(s) {
  const list = childWindows(s);
  return { name: "MnuWindowList", caption: "窗口(&W)", visible: true, enabled: true, page: true,
    items: list.length ? list.map((f) => ({ name: `Window.${f.name}`, caption: f.caption || f.name, visible: true,
      enabled: true, checked: f.active, imageIndex: -1, items: [], activate: f.id }))
      : [{ name: "Window.None", caption: "（没有打开的窗口）", visible: true, enabled: false, imageIndex: -1, items: [] }] };
}

function drawMenuBar(f, s, main) {
  const bar = el("nav", { class: "menubar", role: "menubar", "data-name": f.menu.name || "MainMenu", "data-form": f.id });
  const tops = [...f.menu];
  if (main) tops.push(windowMenu(s));
  tops.forEach((top, i) => {
    if (!top.visible) return;
    const item = el("div", { class: "top", role: "menuitem", "data-name": top.name, "data-index": i, tabindex: "-1",
      "data-accel": accel(top.caption) || undefined, "aria-haspopup": top.items.length ? "menu" : undefined },
    top.caption.replace(/&(.)/g, "$1"));
    on(item, "click", (e) => {
      e.stopPropagation();
      if (!top.items.length) { closeMenus(); return send({ type: "menu", form: f.id, path: [i] }); }
      if (e.currentTarget.classList.contains("open")) closeMenus();
      else openTop(e.currentTarget, top, f);
    });
    on(item, "mouseenter", (e) => {
      const it = e.currentTarget;
      if (it.parentElement.querySelector(".top.open") && !it.classList.contains("open") && top.items.length) openTop(it, top, f);
    });
    own(item).menu = top;
    bar.append(item);
  });
  on(bar, "keydown", menuKeys);
  return bar;
}

function openTop(item, top, f, focusFirst = false) {
  closeMenus();
  item.classList.add("open");
  const choose = (p) => {
    closeMenus();
    if (top.page) {
      const it = p.reduce((m, k) => m.items[k], top);
      if (it.activate) send({ type: "activate", id: it.activate });
    } else {
      send({ type: "menu", form: f.id, path: [Number(item.dataset.index), ...p] });
    }
  };
  const m = drawMenuItems(top.items, choose);
  m.style.left = "0"; m.style.top = "100%";
  item.append(m);
  keepOnScreen(m);
  state.openMenu = { form: f.id, index: Number(item.dataset.index) };
  (focusFirst ? m.querySelector(":scope > li:not(.sep):not(.disabled)") : item)?.focus({ preventScroll: true });
}

function reopenMenu() {
  const o = state.openMenu;
  if (!o) return;
  const item = desktop.querySelector(`.menubar[data-form="${o.form}"] > .top[data-index="${o.index}"]`);
  state.openMenu = null;
  const top = item?.kx?.menu;
  if (top?.items.length) openTop(item, top, { id: o.form });
}

function closeMenus() {
  state.openMenu = null;
  for (const m of desktop.querySelectorAll(".menubar .top.open")) { m.classList.remove("open"); m.querySelector(".menu")?.remove(); }
  for (const l of desktop.querySelectorAll(".droplist")) l.remove();
}

// A menu or sub-menu moves left or up when it would run off the browser window.
function keepOnScreen(m) {
  m.style.visibility = "hidden";
  const r = m.getBoundingClientRect();
  const dx = Math.min(0, window.innerWidth - r.right - 2), dy = Math.min(0, window.innerHeight - r.bottom - 2);
  if (dx) m.style.left = `${(parseFloat(getComputedStyle(m).left) || 0) + Math.max(dx, -r.left)}px`;
  if (dy) m.style.top = `${(parseFloat(getComputedStyle(m).top) || 0) + Math.max(dy, -r.top)}px`;
  m.style.visibility = "";
}

// Keys of an open menu: arrows move, Enter or Space chooses, Right opens a sub-menu, Left and Esc
// close one level, an accelerator letter chooses its item.
function menuKeys(e) {
  const li = e.target.closest("li, .top");
  if (!li) return;
  e.stopPropagation();
  const inBar = li.classList.contains("top");
  const list = inBar ? li.parentElement : li.parentElement;
  const items = [...list.children].filter((x) => !x.classList.contains("sep") && !x.classList.contains("disabled"));
  const at = items.indexOf(li);
  const go = (k) => { if (items.length) items[(at + k + items.length) % items.length].focus({ preventScroll: true }); };
  const openSub = (x) => {
    if (x.classList.contains("top")) { x.click(); x.querySelector(".menu > li:not(.sep):not(.disabled)")?.focus(); return true; }
    const sub = x.querySelector(":scope > .menu");
    if (!sub) return false;
    x.classList.add("subopen");
    keepOnScreen(sub);
    sub.querySelector(":scope > li:not(.sep):not(.disabled)")?.focus();
    return true;
  };
  const key = e.key;
  if (inBar && key === "Escape") { e.preventDefault(); leaveMenuBar(); return; }
  if (key === "Escape" || (key === "Left" || key === "ArrowLeft") && !inBar && li.closest(".menu").parentElement?.matches("li")) {
    e.preventDefault();
    const parent = li.closest(".menu").parentElement;
    if (parent?.matches("li")) { parent.classList.remove("subopen"); parent.focus(); return; }
    if (parent?.matches(".top")) { closeMenus(); parent.focus(); if (key === "Escape") leaveMenuBar(); return; }
    if (state.snapshot?.popup) { closePopup(); restoreFocusSoon(); }
    leaveMenuBar();
    return;
  }
  e.preventDefault();
  if (inBar) {
    if (key === "ArrowLeft") go(-1);
    else if (key === "ArrowRight") go(1);
    else if (key === "ArrowDown" || key === "Enter" || key === " ") openSub(li);
    else if (key === "Tab") leaveMenuBar();
    else if (key.length === 1) items.find((x) => x.dataset.accel === key.toUpperCase())?.click();
    return;
  }
  if (key === "ArrowDown") go(1);
  else if (key === "ArrowUp") go(-1);
  else if (key === "ArrowRight") {
    if (!openSub(li)) {
      const top = li.closest(".top");
      if (top) { const tops = [...top.parentElement.children]; const n = tops[(tops.indexOf(top) + 1) % tops.length]; openSub(n); }
    }
  } else if (key === "ArrowLeft") {
    const top = li.closest(".top");
    if (top) { const tops = [...top.parentElement.children]; const n = tops[(tops.indexOf(top) - 1 + tops.length) % tops.length]; openSub(n); }
  } else if (key === "Enter" || key === " ") {
    if (!openSub(li)) li.click();
  } else if (key.length === 1) {
    const hit = items.find((x) => x.dataset.accel === key.toUpperCase());
    if (hit && !openSub(hit)) hit.click();
  }
}

// Alt or F10 alone puts the focus on the active window's menu bar (the main window's when it has none).
function enterMenuBar() {
  const s = state.snapshot;
  if (!s) return false;
  const active = s.forms.find((f) => f.active);
  const bar = desktop.querySelector(`.menubar[data-form="${active?.id}"]`) || desktop.querySelector(".form.main > .menubar");
  const first = bar?.querySelector(".top");
  if (!first) return false;
  state.menuReturn = document.activeElement;
  first.focus({ preventScroll: true });
  bar.classList.add("keyboard");
  return true;
}

function leaveMenuBar() {
  closeMenus();
  for (const b of desktop.querySelectorAll(".menubar.keyboard")) b.classList.remove("keyboard");
  const back = state.menuReturn;
  state.menuReturn = null;
  if (back?.isConnected) back.focus({ preventScroll: true });
  else restoreFocus(state.snapshot, findFocused(state.snapshot));
}

function restoreFocusSoon() {
  setTimeout(() => restoreFocus(state.snapshot, findFocused(state.snapshot)), 0);
}

// Alt+letter opens the top menu with that accelerator.
function openByAccelerator(letter) {
  const s = state.snapshot;
  const active = s?.forms.find((f) => f.active);
  const bars = [desktop.querySelector(`.menubar[data-form="${active?.id}"]`), desktop.querySelector(".form.main > .menubar")];
  for (const bar of bars) {
    const top = bar && [...bar.querySelectorAll(":scope > .top")].find((t) => t.dataset.accel === letter);
    if (top) { state.menuReturn = document.activeElement; top.click(); top.querySelector(".menu > li:not(.sep):not(.disabled)")?.focus(); return true; }
  }
  return false;
}

function drawPopup(p) {
  const m = drawMenuItems(p.items, (path) => send({ type: "menu", path }));
  m.dataset.name = p.name;
  m.classList.add("popup");
  const a = state.popupAnchor;
  // Where the user asked for it (the pointer, or the focused control for a key); else the menu's own point.
  const at = a && Date.now() - a.time < 5000 ? a : { x: p.x, y: p.y + 43, screens: true };
  m.style.left = `${at.x}px`;
  m.style.top = `${at.y}px`;
  if (at.screens) m.dataset.screenX = p.x, m.dataset.screenY = p.y;
  if (at.screens && p.control !== undefined) Object.assign(m.dataset, { control: p.control, controlX: p.controlX, controlY: p.controlY });
  return m;
}

// A point of the screens on the page. The screens count a window's points from its client area and
// know nothing of the captions the page draws: a point inside a window (the topmost that holds it) is
// placed by where that window's client area is drawn; any other by the main window's.
function screenToPage(s, x, y) {
  for (let i = s.forms.length - 1; i >= 0; --i) {
    const f = s.forms[i];
    if (f.id === s.mainForm || x < f.left || x >= f.left + f.width || y < f.top || y > f.top + f.height) continue;
    const client = desktop.querySelector(`.form[data-id="${f.id}"] > .client`);
    if (!client) break;
    const r = client.getBoundingClientRect();
    return { x: r.left + x - f.left, y: r.top + y - f.top };
  }
  const main = desktop.querySelector(`.form.main[data-id="${s.mainForm}"] > .client`);
  const r = main ? main.getBoundingClientRect() : { left: 0, top: 43 };
  return { x: r.left + x, y: r.top + y };
}

function closePopup() {
  send({ type: "closePopup" });
  state.popupClosed = state.sent;
}

function placePopup() {
  const m = desktop.querySelector(".menu.popup");
  if (!m) return;
  if (m.dataset.screenX !== undefined) {
    // On the control it opened for as the page draws that control, else where the screens put it.
    const control = m.dataset.control !== undefined ? desktop.querySelector(`[data-id="${m.dataset.control}"]`) : null;
    const r = (control?.matches(".form") ? control.querySelector(":scope > .client") : control)?.getBoundingClientRect();
    const at = r?.width ? { x: r.left + Number(m.dataset.controlX), y: r.top + Number(m.dataset.controlY) }
      : screenToPage(state.snapshot, Number(m.dataset.screenX), Number(m.dataset.screenY));
    const d = desktop.getBoundingClientRect();
    m.style.left = `${at.x - d.left}px`;
    m.style.top = `${at.y - d.top}px`;
  }
  keepOnScreen(m);
  if (!m.contains(document.activeElement)) m.querySelector(":scope > li:not(.sep):not(.disabled)")?.focus({ preventScroll: true });
}

document.addEventListener("mousedown", (e) => {
  if (!e.target.closest(".menu, .menubar, .droplist")) {
    // A menu a left press opens (a button's) goes where its control says, not to an earlier right click.
    if (e.button === 0) state.popupAnchor = null;
    closeMenus();
    if (state.snapshot?.popup) closePopup();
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

// A class is drawn by its own drawer or its nearest ancestor's, and styled as that one too.
function drawControl(c, s, live) {
  if (!c.visible) return el("span", { hidden: true, "data-id": c.id, "data-name": c.name, "data-class": c.class });
  const found = [c.class, ...(c.bases || [])].find((k) => DRAW[k] || ALIAS[k]);
  const known = (found && (DRAW[found] ? found : ALIAS[found])) || baseClass(c.class);
  const node = (DRAW[known] || drawGeneric)(c, s, live);
  if (known && known !== c.class) (node.kept || node).classList.add(known);
  return node;
}

// The framework's abstract classes, drawn as their usual descendants.
const ALIAS = { TCustomComboBox: "TComboBox", TCustomEdit: "TEdit", TCustomMemo: "TMemo", TCustomLabel: "TLabel",
  TCustomPanel: "TPanel", TCustomCheckBox: "TCheckBox", TCustomTreeView: "TTreeView", TCustomGroupBox: "TGroupBox",
  TButtonControl: "TButton", TCustomDBGridEh: "TDBGridEh" };

function baseClass(cls) {
  if (/DateTimePicker$|DatePicker$/.test(cls)) return "TDateTimePicker";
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
    const bevel = p.BevelOuter === "bvNone" ? "" : p.BevelOuter === "bvLowered" ? "lowered" : "raised";
    const node = el("div", common(c, bevel, { style: { ...box(c), background: c.color } }),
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
    // The glyph of the button's kind, or of what it answers (OK, Cancel); none for the others.
    const p = c.props || {};
    const cancel = p.Kind === "bkCancel" || p.Kind === "bkNo" || p.Kind === "bkAbort" || p.ModalResult === "mrCancel" ||
      p.ModalResult === 2 || (p.Cancel && !p.Default);
    const ok = p.Kind === "bkOK" || p.Kind === "bkYes" || p.ModalResult === "mrOk" || p.ModalResult === 1 || p.Default;
    if (cancel || ok) n.prepend(glyph(cancel ? "delete" : "verify"));
    return n;
  },
  // Opens the browser's file chooser; the chosen file goes to the button as base64, or only its size
  // when it is larger than the button takes.
  TFileButton(c) {
    const input = el("input", { type: "file", accept: c.accept || undefined, hidden: true, tabindex: "-1" });
    on(input, "change", (e) => {
      const file = e.currentTarget.files?.[0];
      if (!file) return;
      if (file.size > c.maxBytes) { send({ type: "file", id: c.id, name: file.name, size: file.size }); return; }
      const reader = new FileReader();
      reader.onload = () => {
        const url = String(reader.result);
        send({ type: "file", id: c.id, name: file.name, data: url.slice(url.indexOf(",") + 1) });
      };
      reader.onerror = () => alertShell(new Error(`无法读取文件“${file.name}”`));
      reader.readAsDataURL(file);
    });
    const choose = (e) => {
      e.preventDefault();
      e.stopPropagation();
      const chooser = e.currentTarget.parentElement.querySelector("input[type=file]");
      chooser.value = "";
      chooser.click();
    };
    // Enter and Space open the chooser here: the desktop would send them to the server, which has none.
    const b = el("button", common(c, "", { type: "button", disabled: !c.enabled, tabindex: c.tabStop ? "0" : "-1",
      onclick: choose, onkeydown: (e) => { if (e.key === "Enter" || e.key === " ") choose(e); } }), caption(c.caption));
    return el("span", { class: "filebutton" }, b, input);
  },
  TSpeedButton(c) {
    const n = el("button", common(c, (c.props || {}).Down ? "down" : "", { type: "button", tabindex: "-1",
      onclick: clickable(c), "aria-pressed": (c.props || {}).Down ? "true" : undefined }), glyph("refresh"));
    if (c.caption) n.append(caption(c.caption));
    return n;
  },
  TEdit(c) {
    const p = c.props || {};
    const masked = !!p.PasswordChar;
    // A number edit keeps its digits to the right, as its Alignment says.
    const align = p.Alignment === "taRightJustify" ? "right" : p.Alignment === "taCenter" ? "center" : undefined;
    return el("input", common(c, "", { style: { ...box(c), ...fontStyle(c), textAlign: align },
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
    // A read-only box shows its choice greyed and opens no list: the screens would refuse the pick.
    const locked = !!c.readOnly;
    const node = el("div", common(c, locked ? "readonly" : "", { role: "combobox", "aria-expanded": "false",
      "aria-haspopup": "listbox", "aria-readonly": locked ? "true" : undefined, tabindex: c.tabStop ? "0" : "-1" }));
    const text = list ? el("span", { class: "text" }, c.caption)
      : el("input", { class: "text", value: c.caption, "data-id": c.id, spellcheck: "false", autocomplete: "off",
        readonly: locked || undefined });
    const open = (node) => {
      closeMenus();
      const r = node.getBoundingClientRect(), d = desktop.getBoundingClientRect();
      const ul = el("ul", { role: "listbox" });
      // Typed search: a search box the list keeps focused; the first item starting with its text.
      const search = el("input", { class: "search", "aria-label": "查找", autocomplete: "off" });
      const wrap = el("div", { class: "droplist", "data-name": `${c.name}.List`, "data-of": c.id,
        style: { left: `${r.left - d.left}px`, top: `${r.bottom - d.top}px`, width: `${Math.max(r.width, c.listWidth || 0)}px` } },
      search, ul);
      const select = (sel) => {
        [...ul.children].forEach((li, i) => li.setAttribute("aria-selected", String(i === sel)));
        ul.children[sel]?.scrollIntoView({ block: "nearest" });
      };
      const selected = () => [...ul.children].findIndex((li) => li.getAttribute("aria-selected") === "true");
      // A box of several values (a check combo box, an account-set picker of several books) shows each
      // item's check; a click or Space toggles it and the list stays open for the next one; Enter closes
      // it (toggling the highlighted item when nothing was toggled yet). Each drawing sets the checks.
      const checks = Array.isArray(c.checkItems) ? c.checkItems.map((k) => !!k.checked) : null;
      let toggled = false;
      const pick = (i) => {
        if (checks) {
          toggled = true;
          const li = ul.children[i];
          li.setAttribute("aria-checked", String(li.getAttribute("aria-checked") !== "true"));
          select(i);
        } else wrap.remove();
        send({ type: "choose", id: c.id, index: i });
      };
      items.forEach((t, i) => ul.append(el("li", { role: "option", "aria-selected": String(i === p.ItemIndex),
        "aria-checked": checks ? String(checks[i]) : undefined,
        onmousedown: (e) => { e.preventDefault(); pick(i); } }, t)));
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
          if (sel >= 0 && !(checks && toggled)) pick(sel);
          wrap.remove();
          if (checks) node.focus();
          return;
        }
        if (e.key === " " && checks) {
          e.preventDefault();
          const sel = selected();
          if (sel >= 0) pick(sel);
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
    on(node, "mousedown", (e) => {
      if (!c.enabled || e.button !== 0) return;
      if (locked || (!list && e.target.matches("input.text"))) return send(mouse(c, "down", e));
      e.preventDefault();
      if (!c.focused) send({ type: "focus", id: c.id });
      open(e.currentTarget);
    });
    on(node, "keydown", (e) => {
      if (e.altKey && e.key === "ArrowDown") { e.preventDefault(); e.stopPropagation(); if (!locked) open(e.currentTarget); }
    });
    return node;
  },
  // The date as the screens show it (yyyy-mm-dd), typed in place or picked from the browser's calendar
  // under the button; the screens take it once typed (Enter, Tab, leaving the box) or picked.
  TDateTimePicker(c) {
    const iso = (c.dateTime || "").slice(0, 10);
    const shown = c.displayText ?? iso;
    const nullValue = c.checked === false;
    // A read-only picker takes neither typing nor the calendar, and shows so.
    const locked = !!c.readOnly;
    const n = el("div", common(c, [nullValue ? "null" : "", locked ? "readonly" : ""].join(" ")));
    if ((c.props || {}).ShowCheckbox)
      n.append(el("input", { type: "checkbox", checked: !nullValue, "aria-label": "有日期", tabindex: "-1",
        onclick: (e) => { e.preventDefault(); send({ type: "check", id: c.id, checked: nullValue }); } }));
    const text = el("input", { type: "text", class: "date-text", value: shown, disabled: !c.enabled, spellcheck: "false",
      autocomplete: "off", "aria-label": "日期", tabindex: c.tabStop ? "0" : "-1", "data-date-of": c.id,
      readonly: locked || undefined });
    const calendar = el("input", { type: "date", class: "calendar", value: iso, tabindex: "-1", "aria-label": "日历",
      disabled: !c.enabled || locked });
    const sendDate = (y, m, d) => send({ type: "date", id: c.id, year: y, month: m, day: d });
    // True when the box t holds a date the screens can take (or the one they show).
    const commit = (t) => {
      if (t.value.trim() === shown) return true;
      const m = /^\s*(\d{4})\s*[-/.年]?\s*(\d{1,2})\s*[-/.月]?\s*(\d{1,2})\s*日?\s*$/.exec(t.value);
      const [y, mo, d] = m ? [+m[1], +m[2], +m[3]] : [];
      const valid = m && mo >= 1 && mo <= 12 && d >= 1 && d <= new Date(y, mo, 0).getDate();
      t.classList.toggle("invalid", !valid);
      if (valid) sendDate(y, mo, d);
      return !!valid;
    };
    own(text).commit = commit;
    on(text, "change", (e) => commit(e.currentTarget));
    on(text, "input", (e) => e.currentTarget.classList.remove("invalid"));
    on(text, "mousedown", () => { if (!c.focused) send({ type: "focus", id: c.id }); });
    on(calendar, "change", (e) => {
      const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(e.currentTarget.value);
      if (m) sendDate(+m[1], +m[2], +m[3]);
    });
    const button = el("button", { type: "button", class: "pick", tabindex: "-1", "aria-label": "选择日期", disabled: !c.enabled || locked,
      onclick: (e) => {
        e.preventDefault();
        const picker = e.currentTarget.parentElement.querySelector("input.calendar");
        try { picker.showPicker(); } catch { picker.focus(); }
      } }, "▾");
    n.append(text, calendar, button);
    return n;
  },
  TTreeView(c) {
    const n = el("div", common(c, "", { role: "tree", tabindex: c.tabStop ? "0" : "-1" }));
    const drawNodes = (nodes) => {
      const ul = el("ul", { role: "group" });
      for (const nd of nodes) {
        const toggle = el("span", { class: "toggle", "aria-hidden": "true" }, nd.hasChildren ? (nd.expanded ? "▾" : "▸") : "");
        on(toggle, "click", (e) => { e.stopPropagation();
          send({ type: "tree", id: c.id, node: nd.id, action: nd.expanded ? "collapse" : "expand" }); });
        const label = el("span", { class: "label" }, nd.text);
        const row = el("div", { class: `node ${nd.selected ? "selected" : ""}` }, toggle,
          nd.imageIndex >= 0 ? icon(nd.selected && nd.selectedIndex >= 0 ? nd.selectedIndex : nd.imageIndex) : null, label);
        on(row, "click", () => send({ type: "tree", id: c.id, node: nd.id, action: "select" }));
        on(row, "dblclick", () => send({ type: "tree", id: c.id, node: nd.id, action: nd.expanded ? "collapse" : "expand" }));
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
    on(n, "mousedown", (e) => dragSplitter(e, e.currentTarget, c, across));
    return n;
  },
  TScrollBox(c, s, live) {
    const n = el("div", common(c, "", { style: { ...box(c), background: c.color } }));
    const content = el("div", { class: "content", style: { width: `${c.contentWidth || 0}px`, height: `${c.contentHeight || 0}px` } });
    n.append(content);
    drawChildren(content, c, s, live);
    // A box drawn anew goes back to where the user scrolled it once it is shown; every redraw brings
    // the focused control into view.
    requestAnimationFrame(() => {
      const n = desktop.querySelector(`[data-id="${c.id}"]`);
      if (!n) return;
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
    on(n, "scroll", (e) => state.scrolls.set(c.id, [e.currentTarget.scrollLeft, e.currentTarget.scrollTop]));
    return n;
  },
  TDBGridEh(c, s, live) {
    live.add(c.id);
    let view = state.grids.get(c.id);
    if (!view) { view = new GridView(c, { send, api, common, anchorPopup }); state.grids.set(c.id, view); }
    view.update(c);
    return keep(view.node);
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

// Keys the page itself answers: the menu bar (Alt, F10, Alt+letter), context menus (Shift+F10, the
// menu key), window switching (Ctrl+Tab, Ctrl+F6). True when handled.
function pageKey(e) {
  const s = state.snapshot;
  if (e.key === "F10" && !e.shiftKey && !e.ctrlKey && !e.altKey) return enterMenuBar();
  if ((e.key === "F10" && e.shiftKey) || e.key === "ContextMenu") {
    const r = document.activeElement?.closest?.("[data-id]")?.getBoundingClientRect();
    state.popupAnchor = r ? { x: r.left + 4, y: r.top + Math.min(r.height, 24), time: Date.now() } : null;
    send({ type: "contextMenu" });
    return true;
  }
  if (e.ctrlKey && !e.altKey && (e.key === "Tab" || e.key === "F6")) {
    if (s?.forms.some((f) => f.modal)) return true;
    const next = nextWindow(s, e.shiftKey);
    if (next) send({ type: "activate", id: next.id });
    return true;
  }
  if (e.altKey && !e.ctrlKey && /^Key[A-Z]$/.test(e.code) && !s?.forms.some((f) => f.modal))
    return openByAccelerator(e.code.slice(3));
  return false;
}

let altAlone = false;
document.addEventListener("keydown", (e) => {
  altAlone = e.key === "Alt" && !e.repeat;
  if (desktop.hidden || e.defaultPrevented) return;
  if (e.target.closest?.(".droplist, .msgbox, .login, .menu, .menubar")) return;
  if (state.snapshot?.messageBox) return;
  if (e.key === "Escape" && state.snapshot?.popup) { e.preventDefault(); closePopup(); return; }
  if (e.key === "Escape" && desktop.querySelector(".menubar .top.open")) { e.preventDefault(); leaveMenuBar(); return; }
  if (pageKey(e)) { e.preventDefault(); return; }
  if (e.target.matches?.("input.date-text") && dateKey(e)) return;
  const inText = e.target.matches?.("input[type=text], input[type=password], input.text, textarea");
  // In a text box the browser moves the caret and the selection and copies; the edit learns the
  // selection with the next change.
  if (inText && textKeyStaysHere(e)) return;
  if (isCommandKey(e) || (!inText && e.key === " ")) {
    e.preventDefault();
    sendToFocus({ type: "key", action: "stroke", key: virtualKey(e), shift: shiftState(e), ...selectionOf(e.target) });
  } else if (!inText && e.key.length === 1 && !e.ctrlKey && !e.altKey) {
    e.preventDefault();
    sendToFocus({ type: "keypress", char: e.key });
  }
});

// Keys go to the control the screens have focused when they get there. Until the screens have answered
// such a key (Enter or Tab may move the focus), the box shown focused may no longer be theirs: text typed
// meanwhile follows the keys as key presses, not into the box it was typed in.
function sendToFocus(event) {
  send(event);
  state.keysAhead = state.sent;
}
const keysAhead = () => state.answered < state.keysAhead;

// A date box edits its text in the browser; Enter and Tab hand the typed date to the screens before
// the key itself goes on (a dialog's default button, the next control), Esc puts the shown date back.
// True when the key stays in the box.
function dateKey(e) {
  const t = e.target;
  if (e.key === "Escape") {
    const shown = t.defaultValue;
    if (t.value !== shown) { e.preventDefault(); t.value = shown; t.classList.remove("invalid"); return true; }
    return false;
  }
  if (e.key === "Enter" || e.key === "Tab") {
    if (!t.kx.commit(t)) { e.preventDefault(); return true; }
    t.defaultValue = t.value;
    return false;
  }
  if (e.altKey && e.key === "ArrowDown") { e.preventDefault(); t.parentElement.querySelector(".pick")?.click(); return true; }
  return !(e.ctrlKey && ["Tab", "F6"].includes(e.key)) && !/^F([1-9]|1[0-2])$/.test(e.key) && !e.altKey;
}

// Alt pressed and released alone enters the menu bar.
document.addEventListener("keyup", (e) => {
  if (e.key === "Alt" && altAlone && !desktop.hidden && !state.snapshot?.messageBox) {
    e.preventDefault();
    if (!desktop.querySelector(".menubar.keyboard")) enterMenuBar();
  }
  altAlone = false;
});

// The caret keys go to the edit, which moves its own caret in its own text in order with the typing;
// the browser copies what is selected and selects all, and a paste or a cut arrives as its event.
function textKeyStaysHere(e) {
  const ctrl = e.ctrlKey || e.metaKey;
  const k = e.key.toLowerCase();
  if (!ctrl || e.altKey) return false;
  if (k === "a") {
    e.preventDefault();
    e.target.select();
    markSelection(e);
    return true;
  }
  return ["c", "v", "x"].includes(k);
}

// The browser's selection in a text box, for the edit to take before a change, once the user has
// placed the caret or selected there with the mouse or Ctrl+A; otherwise the edit's own selection
// stands (the box shows it after each redraw).
function selectionOf(t) {
  if (!t?.matches?.("input.ctl, input.text, textarea") || typeof t.selectionStart !== "number") return {};
  const id = Number(t.dataset.id);
  const moved = state.selMoved;
  if (!id || moved?.id !== id) return {};
  state.selMoved = null;
  // The box may have been drawn again since: the selection is the one the user made.
  const text = moved.text, memo = moved.memo;
  if (moved.all) return { selId: id, selStart: 0, selLength: 100000000 };
  return { selId: id, selStart: utf16ToChars(text, moved.start, memo),
    selLength: utf16ToChars(text, moved.end, memo) - utf16ToChars(text, moved.start, memo) };
}

// The edit counts characters (code points), a memo's line breaks as two; the browser counts UTF-16
// units and one per line break.
function utf16ToChars(text, units, memo) {
  const part = text.slice(0, units);
  return [...part].length + (memo ? (part.match(/\n/g) || []).length : 0);
}

const markSelection = (e) => {
  const t = e.target;
  if (t.matches?.("input.ctl, input.text, textarea") && Number(t.dataset.id))
    state.selMoved = { id: Number(t.dataset.id), start: t.selectionStart, end: t.selectionEnd, text: t.value,
      memo: t.tagName === "TEXTAREA", all: e.type === "keydown" };
};
// A click, a drag or a double click places the caret or selects in the box itself.
desktop.addEventListener("mouseup", markSelection);

desktop.addEventListener("beforeinput", (e) => {
  if (e.target.matches?.("input.date-text")) return;
  const id = Number(e.target.dataset?.id || e.target.closest?.("[data-id]")?.dataset.id);
  if (!id) return;
  if (e.inputType === "insertText" || e.inputType === "insertCompositionText" && !e.isComposing) {
    e.preventDefault();
    if (e.data && keysAhead()) for (const ch of e.data) sendToFocus({ type: "keypress", char: ch });
    else if (e.data) send({ type: "text", id, text: e.data, ...selectionOf(e.target) });
  } else if (e.inputType === "insertLineBreak" || e.inputType === "insertParagraph") {
    e.preventDefault();
  } else if (e.inputType.startsWith("delete") || e.inputType === "historyUndo") {
    e.preventDefault();
  }
});

desktop.addEventListener("compositionend", (e) => {
  const id = Number(e.target.dataset?.id);
  if (id && e.data && keysAhead()) for (const ch of e.data) sendToFocus({ type: "keypress", char: ch });
  else if (id && e.data) send({ type: "text", id, text: e.data, ...selectionOf(e.target) });
});

desktop.addEventListener("paste", (e) => {
  if (e.target.matches?.("input.date-text")) return;
  const id = Number(e.target.dataset?.id || e.target.closest?.("[data-id]")?.dataset.id);
  if (!id) return;
  e.preventDefault();
  send({ type: "paste", id, text: e.clipboardData.getData("text/plain"), ...selectionOf(e.target) });
});

desktop.addEventListener("cut", (e) => {
  const id = Number(e.target.dataset?.id);
  if (!id) return;
  e.preventDefault();
  send({ type: "cut", id, ...selectionOf(e.target) });
});

boot();
