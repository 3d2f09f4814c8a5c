import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startServer, startBrowser, ctl, login, shot } from "./harness.mjs";
import { expect } from "./expect.mjs";

let server, browser, context, page;

before(async () => {
  server = await startServer({ rows: 2000 });
  browser = await startBrowser();
  context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: server.url });
  page = await context.newPage();
  page.on("pageerror", (e) => { throw e; });
  await login(page, server.url);
  await expect(ctl(page, "FrmMain")).toBeVisible();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

const form = (name) => ctl(page, name);
// Every answer redraws the windows: a node measured while it is being replaced has no box yet.
async function box(loc) {
  for (let i = 0; i < 50; i++) {
    const b = await loc.boundingBox().catch(() => null);
    if (b) return b;
    await new Promise((r) => setTimeout(r, 50));
  }
  return loc.boundingBox();
}

test("the main window fills the browser window at any size, with nothing cut off", async () => {
  await ctl(page, "BtnListSample").click();
  await expect(form("FrmListFrameSample")).toBeVisible();
  await form("FrmListFrameSample").locator(".caption .max").click();
  await expect(form("FrmListFrameSample")).toHaveClass(/maximized/);
  for (const [width, height] of [[1024, 600], [1920, 1080], [1280, 800]]) {
    await page.setViewportSize({ width, height });
    await expect.poll(async () => { const b = await box(form("FrmMain")); return [b.width, b.height]; }).toBe([width, height]);
    const status = await box(page.locator(".statusbar"));
    assert.ok(status.y + status.height <= height, `status bar at ${status.y}`);
    // The maximised list fills the work area: its grid's last pixel row is on screen.
    const client = await box(form("FrmMain").locator(":scope > .client"));
    await expect.poll(async () => {
      const g = await box(form("FrmListFrameSample").locator('[data-name="DBGridEh1"]'));
      return g.y + g.height <= client.y + client.height + 1 && g.x + g.width <= client.x + client.width + 1 &&
        g.y + g.height > client.y + client.height - 40;
    }).toBe(true);
    await shot(page, `desktop-${width}x${height}`);
  }
  await expect(page.locator(".statusbar [data-name='Status.rows']")).toHaveText("2000 行");
  await expect(page.locator(".statusbar [data-name='Status.operator']")).toHaveText("操作员：张制单");
  await form("FrmListFrameSample").locator(".caption .max").click();
  await expect(form("FrmListFrameSample")).not.toHaveClass(/maximized/);
});

test("two windows: a click activates and raises, the window list and Ctrl+Tab switch, the caption moves", async () => {
  await ctl(page, "BtnSample").click();
  await expect(form("FrmSample")).toHaveClass(/ active/);
  await expect(form("FrmListFrameSample")).toHaveClass(/inactive/);
  // The list window's caption to the right of the sample window.
  const list = await box(form("FrmListFrameSample"));
  const sample = await box(form("FrmSample"));
  assert.ok(list && sample && list.x + list.width > sample.x + sample.width + 40, JSON.stringify([list, sample]));
  await page.mouse.click(list.x + list.width - 60, list.y + 10);
  await expect(form("FrmListFrameSample")).toHaveClass(/ active/);
  await expect(form("FrmSample")).toHaveClass(/inactive/);
  const order = () => page.locator(".form.main > .client > .form").evaluateAll((n) => n.map((x) => x.dataset.name));
  await expect.poll(order).toBe(["FrmSample", "FrmListFrameSample"]);

  await ctl(page, "MnuWindowList").click();
  await expect(page.locator(".menubar .menu [role=menuitem]")).toHaveText(["控件示例", "列表示例"]);
  await shot(page, "window-list");
  await page.locator(".menubar .menu [role=menuitem]", { hasText: "控件示例" }).click();
  await expect(form("FrmSample")).toHaveClass(/ active/);
  await page.keyboard.press("Control+Tab");
  await expect(form("FrmListFrameSample")).toHaveClass(/ active/);

  const before = await box(form("FrmListFrameSample"));
  const caption = form("FrmListFrameSample").locator(".caption .title");
  const c = await box(caption);
  await page.mouse.move(c.x + 20, c.y + 8);
  await page.mouse.down();
  await page.mouse.move(c.x + 80, c.y + 48, { steps: 4 });
  await page.mouse.up();
  await expect.poll(async () => { const b = await box(form("FrmListFrameSample")); return [b.x - before.x, b.y - before.y]; }).toBe([60, 40]);
  // The right edge resizes, and the grid inside follows.
  await expect(form("FrmListFrameSample")).toBeVisible();
  const after = await box(form("FrmListFrameSample"));
  await page.mouse.move(after.x + after.width + 2, after.y + 200);
  await page.mouse.down();
  await page.mouse.move(after.x + after.width - 98, after.y + 200, { steps: 4 });
  await page.mouse.up();
  await expect.poll(async () => Math.round((await box(form("FrmListFrameSample"))).width)).toBe(Math.round(after.width) - 100);
  await shot(page, "two-windows");
});

test("menus: readable drop-downs, Esc, F10 and arrows, and the grid's context menu by right click and Shift+F10", async () => {
  await ctl(page, "MnuFile").click();
  const item = page.locator('.menubar .menu [data-name="MnuSample"]');
  await expect(item).toBeVisible();
  // Dark text on the light menu (not the bar's white on blue), until the pointer or the keys pick it.
  await expect.poll(() => item.evaluate((e) => getComputedStyle(e.querySelector(".mi-text")).color)).toBe("rgb(0, 0, 0)");
  await page.keyboard.press("Escape");
  await expect(item).toHaveCount(0);

  await page.keyboard.press("F10");
  await expect(ctl(page, "MnuFile")).toBeFocused();
  await page.keyboard.press("ArrowDown");
  await expect(item).toBeFocused();
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  await expect(form("FrmListFrameSample")).toHaveClass(/ active/);

  const grid = form("FrmListFrameSample").locator('[data-name="DBGridEh1"]');
  // One right click is one right click on the server: it moves to the row and opens the menu once.
  const rights = [];
  const onRequest = (r) => {
    if (r.url().endsWith("/api/input")) rights.push(...[r.postDataJSON()].flat().filter((e) => e.action === "right"));
  };
  page.on("request", onRequest);
  await grid.locator('[role=row][aria-rowindex="4"] [role=gridcell][data-col="3"]').click({ button: "right" });
  const popup = page.locator('.menu.popup[data-name="PopupMenu1"]');
  await expect(popup).toBeVisible();
  await expect(grid).toHaveAttribute("data-current-row", "4");
  page.off("request", onRequest);
  assert.equal(rights.length, 1, JSON.stringify(rights));
  // 16-pixel glyphs of each item's own image: 查看 17 (find), 新建 15 (add), 刷新 20 (refresh).
  const measure = () => popup.locator(":scope > li > .mi-icon > svg").evaluateAll((n) => n.map((s) =>
    [s.closest("li").dataset.name, s.getBoundingClientRect().width, s.dataset.glyph]));
  await expect.poll(async () => { const m = await measure(); return m.length > 0 && m.every(([, w]) => w === 16); }).toBe(true);
  const icons = await measure();
  const glyphOf = Object.fromEntries(icons.map(([name, , g]) => [name, g]));
  assert.equal(glyphOf.NacOpen, "find");
  assert.equal(glyphOf.NacAdd, "add");
  const p = await box(popup);
  assert.ok(p.x + p.width <= 1280 && p.y + p.height <= 800);
  await shot(page, "grid-context-menu");
  await page.keyboard.press("Escape");
  await expect(popup).toHaveCount(0);

  await grid.focus();
  await page.keyboard.press("Shift+F10");
  await expect(popup).toBeVisible();
  await page.keyboard.press("Escape");
  await expect(popup).toHaveCount(0);

  // A right click near the bottom right keeps the menu on screen.
  const g = await box(grid);
  await page.mouse.click(g.x + g.width - 30, g.y + g.height - 10, { button: "right" });
  await expect(popup).toBeVisible();
  const q = await box(popup);
  assert.ok(q.x + q.width <= 1280 && q.y + q.height <= 800, JSON.stringify(q));
  await page.keyboard.press("Escape");
});

test("edits: a click or the keys place the caret, Ctrl+A selects, typing replaces the selection, Ctrl+C copies", async () => {
  await page.keyboard.press("Control+Tab");
  await expect(form("FrmSample")).toHaveClass(/ active/);
  const edit = ctl(page, "EdtName");
  await edit.click();
  await page.keyboard.type("abc");
  await expect(edit).toHaveValue("abc");
  await page.keyboard.press("Home");
  await page.keyboard.type("X");
  await page.keyboard.press("End");
  await page.keyboard.press("Shift+ArrowLeft");
  await page.keyboard.press("Shift+ArrowLeft");
  await page.keyboard.type("Y");
  await expect(edit).toHaveValue("XaY");
  await edit.click({ position: { x: 3, y: 8 } });
  await page.keyboard.type("0");
  await expect(edit).toHaveValue("0XaY");
  await page.keyboard.press("Control+a");
  await page.keyboard.press("Control+c");
  await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toBe("0XaY");
  await page.keyboard.type("新");
  await expect(edit).toHaveValue("新");
  await edit.dblclick();
  await page.keyboard.press("Backspace");
  await expect(edit).toHaveValue("");
  // Shift+Home and Shift+End select to the line's start and end.
  await page.keyboard.type("abcd");
  await page.keyboard.press("ArrowLeft");
  await page.keyboard.press("Shift+Home");
  await page.keyboard.type("Z");
  await expect(edit).toHaveValue("Zd");
  await page.keyboard.press("Home");
  await page.keyboard.press("Shift+End");
  await page.keyboard.type("Q");
  await expect(edit).toHaveValue("Q");
});
