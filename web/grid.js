// The grid: column titles, frozen columns, and a window of painted rows over a spacer. Only the rows
// in view are asked for. Chromium caps an element's height near 33.5 million pixels, so the spacer
// is at most MAX_SPACER high and scroll positions map linearly onto record numbers.
import { place } from "./morph.js";

const MAX_SPACER = 8_000_000;
// How near a title's right edge the pointer grips it for a resize, in pixels.
const EDGE_GRIP = 3;

export class GridView {
  constructor(c, deps) {
    this.deps = deps;
    this.id = c.id;
    this.window = null;  // {first, count, rows}
    this.drawn = new Map();  // recNo -> {key, row} of the rows on screen
    this.wanted = 0;     // first record the page wants drawn
    this.inflight = false;
    this.top = 0;
    this.left = 0;
    this.node = document.createElement("div");
    this.head = document.createElement("div");
    this.head.className = "g-head";
    this.scroll = document.createElement("div");
    this.scroll.className = "g-scroll";
    this.rows = document.createElement("div");
    this.rows.className = "g-rows";
    this.rows.setAttribute("role", "rowgroup");
    this.spacer = document.createElement("div");
    this.scroll.append(this.rows, this.spacer);
    this.node.append(this.head, this.scroll);
    this.scroll.addEventListener("scroll", () => this.onScroll());
    this.rows.addEventListener("mousedown", (e) => this.onRowMouse(e, "click"));
    this.rows.addEventListener("dblclick", (e) => this.onRowMouse(e, "dblclick"));
    // A right click moves to the row first, then shows the grid's context menu.
    this.node.addEventListener("contextmenu", (e) => {
      e.preventDefault();
      e.stopPropagation();
      this.deps.anchorPopup(e);
      if (!this.c.focused) this.deps.send({ type: "focus", id: this.id });
      if (!this.onRowMouse(e, "right")) this.deps.send({ type: "mouse", action: "right", id: this.id, x: 1, y: 1 });
    });
    this.head.addEventListener("click", (e) => this.onTitleClick(e));
    this.head.addEventListener("mousemove", (e) => {
      if (!this.drag) this.head.classList.toggle("resize-edge", this.edgeAt(e) >= 0);
    });
    this.head.addEventListener("mouseleave", () => this.head.classList.remove("resize-edge"));
    this.head.addEventListener("mousedown", (e) => this.onEdgeDown(e));
    this.node.addEventListener("mousedown", () => {
      if (!this.c.focused) this.deps.send({ type: "focus", id: this.id });
    });
  }

  update(c) {
    this.c = c;
    const g = c.grid;
    const attrs = this.deps.common(c, "");
    // The control's own classes; others the page adds to the node stay (class changes restyle every row).
    const classes = new Set(attrs.class.split(/\s+/));
    for (const k of this.classes || []) if (!classes.has(k)) this.node.classList.remove(k);
    for (const k of classes) this.node.classList.add(k);
    this.classes = classes;
    for (const k of ["data-id", "data-name", "data-class"]) this.node.setAttribute(k, attrs[k]);
    Object.assign(this.node.style, attrs.style);
    this.node.setAttribute("role", "grid");
    this.node.setAttribute("tabindex", "0");
    this.node.setAttribute("aria-rowcount", String(g.rowCount));
    this.node.setAttribute("aria-colcount", String(g.columns.length));
    this.node.dataset.currentRow = String(g.currentRow);
    this.layout(g);
    const view = this.viewRows();
    // Keep the current record in view when the screens moved it (keys, a locate).
    if (this.lastCurrent !== g.currentRow && g.currentRow > 0) {
      const first = this.firstVisible();
      if (g.currentRow < first || g.currentRow >= first + view) this.scrollToRow(Math.max(1, g.currentRow - view + 1 < first ? g.currentRow : g.currentRow - view + 1));
    }
    this.lastCurrent = g.currentRow;
    if (g.window && g.window.first === this.firstVisible()) this.window = g.window;
    this.wanted = this.firstVisible();
    this.drawRows();
    if (!this.window || this.window.first !== this.wanted || this.window.count < Math.min(view, g.rowCount - this.wanted + 1))
      this.fetch();
  }

  layout(g) {
    const ind = g.indicator ? 11 : 0;
    this.lefts = [];
    let x = ind;
    for (const col of g.columns) { this.lefts.push(x); if (col.visible) x += col.width; }
    this.totalWidth = x;
    this.frozenWidth = g.frozenCols > 0 ? this.lefts[Math.min(g.frozenCols, g.columns.length) - 1] + g.columns[g.frozenCols - 1].width : ind;
    this.head.style.height = `${g.titleHeight}px`;
    this.scroll.style.top = `${g.titleHeight}px`;
    const bodyH = this.c.height - g.titleHeight - 2;
    this.bodyHeight = bodyH;
    this.rows.style.height = `${bodyH}px`;
    // The row area is the scroller's client width: a vertical scroll bar takes its own width, and a
    // horizontal one shows only when the columns are wider.
    this.rows.style.width = "100%";
    const full = g.rowCount * g.rowHeight;
    this.spacerHeight = Math.min(full, MAX_SPACER);
    this.spacer.style.height = `${Math.max(this.spacerHeight - bodyH, 0)}px`;
    this.spacer.style.width = `${this.totalWidth}px`;
    this.drawTitles(g);
  }

  viewRows() {
    const g = this.c.grid;
    return Math.max(1, Math.ceil((this.c.height - g.titleHeight - 2) / g.rowHeight));
  }

  // The first record shown for the scroll position: pixel-exact while the spacer holds every row,
  // proportional beyond.
  firstVisible() {
    const g = this.c.grid;
    const view = this.viewRows();
    const maxFirst = Math.max(1, g.rowCount - view + 2);
    const range = this.spacerHeight - this.bodyHeight;
    if (g.rowCount * g.rowHeight <= MAX_SPACER || range <= 0)
      return Math.min(maxFirst, 1 + Math.floor(this.top / g.rowHeight));
    return Math.min(maxFirst, 1 + Math.round((this.top / range) * (maxFirst - 1)));
  }

  scrollToRow(recNo) {
    const g = this.c.grid;
    const view = this.viewRows();
    const maxFirst = Math.max(1, g.rowCount - view + 2);
    const range = this.spacerHeight - this.bodyHeight;
    if (g.rowCount * g.rowHeight <= MAX_SPACER || range <= 0) this.top = (recNo - 1) * g.rowHeight;
    else this.top = Math.round(((recNo - 1) / (maxFirst - 1)) * range);
    this.restoreScroll();
  }

  // The scroll offsets are this.top and this.left, kept by the scroll events: reading the node's own
  // would lay the page out in the middle of a redraw.
  drawTitles(g) {
    const sl = this.left;
    const key = `${sl}|${g.frozenCols}|${this.lefts}|${JSON.stringify(g.columns)}`;
    if (key === this.titlesKey) return;
    this.titlesKey = key;
    const titles = [];
    g.columns.forEach((col, i) => {
      if (!col.visible) return;
      const frozen = i < g.frozenCols;
      const t = document.createElement("div");
      t.className = `g-title${frozen ? " frozen" : ""}`;
      t.setAttribute("role", "columnheader");
      t.dataset.col = String(i);
      t.dataset.name = col.fieldName;
      t.style.left = `${this.lefts[i] - (frozen ? 0 : sl)}px`;
      t.style.width = `${col.width}px`;
      t.style.textAlign = col.titleAlignment === "right" || col.titleAlignment === "taRightJustify" ? "right"
        : col.titleAlignment === "center" || col.titleAlignment === "taCenter" ? "center" : "left";
      t.textContent = col.title;
      if (col.sortMarker && col.sortMarker !== "none" && col.sortMarker !== "smNoneEh") {
        const up = /up/i.test(col.sortMarker);
        t.setAttribute("aria-sort", up ? "ascending" : "descending");
        const m = document.createElement("span");
        m.className = "marker";
        m.textContent = up ? "▲" : "▼";
        t.append(m);
      }
      titles.push(t);
    });
    this.head.replaceChildren(...titles);
  }

  // Rows whose record, cells, place and current-row mark are as last drawn keep their elements.
  drawRows() {
    const g = this.c.grid;
    const w = this.window;
    const sl = this.left;
    const layout = `${sl}|${g.rowHeight}|${g.indicator}|${g.frozenCols}|${this.lefts}|${g.columns.map((col) => col.width)}`;
    const drawn = new Map();
    const rows = (w ? w.rows : []).map((r, i) => {
      const key = `${layout}|${i}|${r.recNo === g.currentRow}|${JSON.stringify(r)}`;
      const old = this.drawn.get(r.recNo);
      const row = old && old.key === key ? old.row : this.drawRow(r, i, g, sl);
      drawn.set(r.recNo, { key, row });
      return row;
    });
    this.drawn = drawn;
    place(this.rows, rows);
  }

  drawRow(r, i, g, sl) {
    const row = document.createElement("div");
    row.className = "g-row";
    row.setAttribute("role", "row");
    row.setAttribute("aria-rowindex", String(r.recNo));
    row.dataset.recNo = String(r.recNo);
    if (r.recNo === g.currentRow) row.setAttribute("aria-current", "true");
    row.style.top = `${i * g.rowHeight}px`;
    row.style.height = `${g.rowHeight}px`;
    if (g.indicator) {
      const ind = document.createElement("div");
      ind.className = "g-ind";
      ind.style.width = "11px";
      ind.textContent = r.recNo === g.currentRow ? "▶" : "";
      row.append(ind);
    }
    for (const cell of r.cells) {
      const col = g.columns[cell.col];
      if (!col) continue;
      const frozen = cell.col < g.frozenCols;
      const d = document.createElement("div");
      d.className = `g-cell${frozen ? " frozen" : ""}${cell.alignment === "right" || cell.alignment === "taRightJustify" ? " right" : cell.alignment === "center" || cell.alignment === "taCenter" ? " center" : ""}`;
      d.setAttribute("role", "gridcell");
      d.dataset.col = String(cell.col);
      d.style.left = `${this.lefts[cell.col] - (frozen ? 0 : sl)}px`;
      d.style.width = `${col.width}px`;
      d.style.background = cell.background;
      if (cell.check) {
        const box = document.createElement("input");
        box.type = "checkbox";
        box.tabIndex = -1;
        box.checked = cell.check.state === "checked" || cell.check.state === "cbChecked";
        box.indeterminate = /grayed/i.test(cell.check.state);
        box.disabled = !cell.check.enabled;
        box.addEventListener("click", (e) => e.preventDefault());
        d.style.textAlign = "center";
        d.append(box);
      } else {
        d.textContent = cell.text;
        if (cell.color) d.style.color = cell.color;
        if (cell.bold) d.style.fontWeight = "bold";
        if (cell.italic) d.style.fontStyle = "italic";
        if (cell.wordWrap) d.style.whiteSpace = "normal";
      }
      row.append(d);
    }
    return row;
  }

  saveScroll() {
    if (!this.scroll.isConnected) return;
    this.top = this.scroll.scrollTop;
    this.left = this.scroll.scrollLeft;
  }

  // A node taken out of the page and put back loses its scroll offsets.
  restoreScroll() {
    if (this.scroll.scrollTop !== this.top) this.scroll.scrollTop = this.top;
    if (this.scroll.scrollLeft !== this.left) this.scroll.scrollLeft = this.left;
  }

  onScroll() {
    if (!this.scroll.isConnected) return;
    this.top = this.scroll.scrollTop;
    this.left = this.scroll.scrollLeft;
    const first = this.firstVisible();
    this.drawTitles(this.c.grid);
    if (first !== this.wanted) {
      this.wanted = first;
      this.fetch();
    } else {
      this.drawRows();
    }
  }

  // One request at a time; when it lands, the newest wanted window is asked for if it moved on.
  async fetch() {
    if (this.inflight) return;
    this.inflight = true;
    try {
      for (;;) {
        const first = this.wanted;
        const w = await this.deps.api.grid(this.id, first, this.viewRows());
        this.c.grid.columns = w.columns;
        this.c.grid.rowCount = w.rowCount;
        this.c.grid.currentRow = w.currentRow;
        this.window = w.window;
        if (this.wanted === first) break;
      }
      this.drawRows();
      this.node.dataset.windowFirst = String(this.window.first);
      this.node.dispatchEvent(new CustomEvent("gridwindow", { bubbles: true }));
    } catch (err) {
      console.warn(err);
    } finally {
      this.inflight = false;
    }
  }

  rowAt(e) {
    const row = e.target.closest(".g-row");
    return row ? Number(row.dataset.recNo) : 0;
  }

  // Row clicks go to the grid in its own coordinates, with the page's top row as the grid's.
  onRowMouse(e, action) {
    if ((e.button !== 0 && action !== "right") || !this.window || !this.rowAt(e)) return false;
    const g = this.c.grid;
    const r = this.rows.getBoundingClientRect();
    const yIn = e.clientY - r.top;
    const index = Math.floor(yIn / g.rowHeight);
    const cell = e.target.closest(".g-cell");
    const colIndex = cell ? Number(cell.dataset.col) : 0;
    const frozen = colIndex < g.frozenCols;
    const x = this.lefts[colIndex] + 2 - (frozen ? 0 : 0);
    const y = g.titleHeight + index * g.rowHeight + Math.floor(g.rowHeight / 2);
    e.preventDefault();
    this.node.focus({ preventScroll: true });
    this.deps.send({ type: "mouse", action, id: this.id, x: Math.max(x, 0) + (frozen ? 0 : this.scroll.scrollLeft * 0),
      y, topRow: this.window.first, shift: (e.shiftKey ? 1 : 0) | (e.ctrlKey || e.metaKey ? 4 : 0) });
    return true;
  }

  // The column whose right edge is within a few pixels of the pointer in the title row, or -1.
  edgeAt(e) {
    const g = this.c?.grid;
    if (!g) return -1;
    const x = e.clientX - this.head.getBoundingClientRect().left;
    const sl = this.scroll.scrollLeft;
    let best = -1;
    let bestGap = EDGE_GRIP + 1;
    g.columns.forEach((col, i) => {
      if (!col.visible) return;
      const right = this.lefts[i] - (i < g.frozenCols ? 0 : sl) + col.width;
      const gap = Math.abs(x - right);
      if (gap < bestGap) { best = i; bestGap = gap; }
    });
    return best;
  }

  // Dragging a title's right edge shows a guide; the release sends the width and the grid decides
  // (its resize option and the column's limits), so the page redraws from the answer.
  onEdgeDown(e) {
    if (e.button !== 0) return;
    const col = this.edgeAt(e);
    if (col < 0) return;
    e.preventDefault();
    e.stopPropagation();
    const g = this.c.grid;
    const startX = e.clientX;
    const startWidth = g.columns[col].width;
    const left = this.lefts[col] - (col < g.frozenCols ? 0 : this.scroll.scrollLeft);
    const guide = document.createElement("div");
    guide.className = "g-guide";
    guide.style.left = `${left + startWidth}px`;
    this.node.append(guide);
    this.drag = { col };
    const width = (ev) => Math.max(1, startWidth + ev.clientX - startX);
    const move = (ev) => { guide.style.left = `${left + width(ev)}px`; };
    const up = (ev) => {
      document.removeEventListener("mousemove", move, true);
      document.removeEventListener("mouseup", up, true);
      guide.remove();
      this.drag = null;
      this.head.classList.remove("resize-edge");
      // The click that follows the release is the end of the drag, not a sort.
      const eat = (c) => c.stopPropagation();
      window.addEventListener("click", eat, true);
      setTimeout(() => window.removeEventListener("click", eat, true), 0);
      const w = width(ev);
      if (w !== startWidth) this.deps.send({ type: "columnResize", id: this.id, column: col, width: w });
    };
    document.addEventListener("mousemove", move, true);
    document.addEventListener("mouseup", up, true);
  }

  onTitleClick(e) {
    const t = e.target.closest(".g-title");
    if (!t) return;
    const col = Number(t.dataset.col);
    this.deps.send({ type: "mouse", action: "click", id: this.id, x: this.lefts[col] + 3, y: 2 });
  }
}
