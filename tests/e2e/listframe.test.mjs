import { test, before, after } from "node:test";
import { isDeepStrictEqual as eq } from "node:util";
import assert from "node:assert/strict";
import { startServer, startBrowser, ctl, login, shot } from "./harness.mjs";
import { expect } from "./expect.mjs";

let server, browser, page;

before(async () => {
  server = await startServer({ rows: 100000 });
  browser = await startBrowser();
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: server.url });
  page = await context.newPage();
  page.on("pageerror", (e) => { throw e; });
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

const grid = () => ctl(page, "FrmListFrameSample").locator('[data-name="DBGridEh1"]');
const row = (n) => grid().locator(`[role=row][aria-rowindex="${n}"]`);
const cell = (n, col) => row(n).locator(`[role=gridcell][data-col="${col}"]`);
// The rows whose selection box the model paints ticked, among the rows drawn.
const ticked = () => grid().locator("[role=row]").evaluateAll((rows) => rows
  .filter((r) => r.querySelector('[data-col="1"] input[type=checkbox]')?.checked)
  .map((r) => Number(r.getAttribute("aria-rowindex"))));

test("the list frame selects with plain, Ctrl and Shift clicks and sorts by a title", async () => {
  await login(page, server.url);
  await expect(ctl(page, "FrmMain")).toBeVisible();
  await ctl(page, "BtnListSample").click();
  await expect(grid()).toHaveAttribute("aria-rowcount", "100000");
  await expect(cell(1, 3)).toHaveText("150001");

  await cell(3, 4).click();
  await expect.poll(ticked).toBe([3]);
  await cell(5, 4).click({ modifiers: ["Control"] });
  await expect.poll(ticked).toBe([3, 5]);
  await cell(8, 4).click({ modifiers: ["Shift"] });
  await expect.poll(ticked).toBe([5, 6, 7, 8]);
  await shot(page, "listframe-selected");

  const title = grid().locator('.g-title[data-name="VC_FJJJDM"]');
  await title.click();
  await expect(title).toHaveAttribute("aria-sort", "ascending");
  await expect(cell(1, 3)).toHaveText("150001");
  await title.click();
  await expect(title).toHaveAttribute("aria-sort", "descending");
  // The current record keeps its place in the new order; the top of the list is a scroll away.
  await grid().locator(".g-scroll").evaluate((s) => { s.scrollTop = 0; });
  await expect(cell(1, 3)).toHaveText("250000");
  await shot(page, "listframe-sorted");
});

test("the find dialog filters the list and F5 brings every row back", async () => {
  await cell(2, 4).click();
  await page.keyboard.press("Control+f");
  const dlg = page.locator('[role=dialog][aria-label="筛选条件设置"]');
  await expect(dlg).toBeVisible();
  await ctl(page, "zd1").click();
  await page.locator('[data-name="zd1.List"] li', { hasText: /^名称$/ }).click();
  await expect(ctl(page, "zd1").locator(".text")).toHaveText("名称");
  await ctl(page, "tj1").click();
  await page.locator('[data-name="tj1.List"] li', { hasText: /^包含$/ }).click();
  await expect(ctl(page, "tj1").locator(".text")).toHaveText("包含");
  await ctl(page, "Edit1").click();
  await page.keyboard.type("优先");
  await expect(ctl(page, "Edit1")).toHaveValue("优先");
  await shot(page, "listframe-find");
  // OK is the dialog's default button: Enter in the value runs the search.
  await page.keyboard.press("Enter");
  await expect(dlg).toHaveCount(0);

  // One name in five holds the word.
  await expect(grid()).toHaveAttribute("aria-rowcount", "20000");
  // The row count arrives with the snapshot, the rows with the next window fetch: wait for both.
  const names = () => grid().locator('[role=row] [data-col="4"]').allTextContents();
  await expect.poll(async () => {
    const n = await names();
    return n.length > 0 && n.every((x) => x.startsWith("优先份额"));
  }).toBe(true);
  await shot(page, "listframe-found");

  await cell(1, 4).click();
  await page.keyboard.press("F5");
  await expect(grid()).toHaveAttribute("aria-rowcount", "100000");
});

test("the find dialog's date condition shows the date and takes it typed or picked", async () => {
  await cell(2, 4).click();
  await page.keyboard.press("Control+f");
  const dlg = page.locator('[role=dialog][aria-label="筛选条件设置"]');
  await expect(dlg).toBeVisible();
  // The status bar keeps counting the list beneath the dialog.
  await expect(page.locator(".statusbar [data-name='Status.rows']")).toHaveText("100000 行");
  // A number condition is typed into a number edit, right-aligned with its two decimals.
  await ctl(page, "zd1").click();
  await page.locator('[data-name="zd1.List"] li', { hasText: /^预期年化收益率$/ }).click();
  await expect(ctl(page, "cEdit1")).toHaveValue("0.00");
  assert.equal(await ctl(page, "cEdit1").evaluate((e) => getComputedStyle(e).textAlign), "right");
  await ctl(page, "zd1").click();
  await page.locator('[data-name="zd1.List"] li', { hasText: /^开始日期$/ }).click();
  const date = ctl(page, "dEdit1").locator("input.date-text");
  await expect(date).toBeVisible();
  await expect.poll(async () => /^\d{4}-\d{2}-\d{2}$/.test(await date.inputValue())).toBe(true);
  // A wrong date stays in the box, marked, and the dialog stays open.
  await date.click();
  await page.keyboard.press("Control+a");
  await page.keyboard.type("2023-02-30");
  await page.keyboard.press("Enter");
  await expect(date).toHaveClass(/invalid/);
  await expect(dlg).toBeVisible();
  // Moving the dialog redraws it; the wrong date and its mark stay while the box keeps the focus.
  const moved = await dlg.evaluate((d) => {
    const b = d.getBoundingClientRect(), p = d.offsetParent.getBoundingClientRect();
    window.kxSend({ type: "bounds", id: Number(d.dataset.id), left: Math.round(b.left - p.left) + 8,
      top: Math.round(b.top - p.top) + 8, width: Math.round(b.width), height: Math.round(b.height) });
    return Math.round(b.left) + 8;
  });
  await expect.poll(async () => Math.round((await dlg.boundingBox()).x)).toBe(moved);
  await expect(date).toBeFocused();
  await expect(date).toHaveValue("2023-02-30");
  await expect(date).toHaveClass(/invalid/);
  await page.keyboard.press("Control+a");
  await page.keyboard.type("2023-01-05");
  await expect(date).toHaveValue("2023-01-05");
  await shot(page, "listframe-find-date");
  // Enter takes the date, then runs the search with it.
  await page.keyboard.press("Enter");
  await expect(dlg).toHaveCount(0);
  // 2023-01-01 plus the row number modulo 730 days: rows 4, 734, 1464, ...
  await expect(grid()).toHaveAttribute("aria-rowcount", String(Math.ceil((100000 - 4 + 1) / 730)));
  await expect.poll(async () => {
    const d = await grid().locator('[role=row] [data-col="5"]').allTextContents();
    return d.length > 0 && d.every((x) => x === "2023-01-05");
  }).toBe(true);

  // The calendar's pick goes in as well (on every row again: the dialog finds among the rows shown).
  await page.keyboard.press("F5");
  await expect(grid()).toHaveAttribute("aria-rowcount", "100000");
  await page.keyboard.press("Control+f");
  await expect(dlg).toBeVisible();
  await ctl(page, "zd1").click();
  await page.locator('[data-name="zd1.List"] li', { hasText: /^开始日期$/ }).click();
  await ctl(page, "dEdit1").locator("input.calendar").fill("2023-01-06");
  await expect(date).toHaveValue("2023-01-06");
  await ctl(page, "BBtnOK").click();
  await expect(dlg).toHaveCount(0);
  await expect.poll(async () => {
    const d = await grid().locator('[role=row] [data-col="5"]').allTextContents();
    return d.length > 0 && d.every((x) => x === "2023-01-06");
  }).toBe(true);
  await page.keyboard.press("F5");
  await expect(grid()).toHaveAttribute("aria-rowcount", "100000");
});

test("the keyboard extends and toggles the selection, selects all and copies rows as TSV", async () => {
  // The list is still open from the tests above, with every row.
  await expect(grid()).toHaveAttribute("aria-rowcount", "100000");
  await grid().locator(".g-scroll").evaluate((s) => { s.scrollTop = 0; });
  await cell(2, 4).click();
  await expect.poll(ticked).toBe([2]);
  await page.keyboard.press("Shift+ArrowDown");
  await page.keyboard.press("Shift+ArrowDown");
  await expect.poll(ticked).toBe([2, 3, 4]);
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Space");
  await expect.poll(ticked).toBe([2, 3, 4, 5]);
  await page.keyboard.press("Space");
  await expect.poll(ticked).toBe([2, 3, 4]);
  await shot(page, "listframe-keyboard-selected");

  await page.keyboard.press("Control+Shift+C");
  const tsv = () => page.evaluate(() => navigator.clipboard.readText());
  await expect.poll(async () => (await tsv()).split("\r\n").length).toBe(5);
  const lines = (await tsv()).split("\r\n");
  assert.equal(lines[4], "");
  const titles = lines[0].split("\t");
  assert.ok(titles.length > 2, lines[0]);
  for (const [i, n] of [[1, 2], [2, 3], [3, 4]]) {
    const cells = lines[i].split("\t");
    assert.equal(cells.length, titles.length);
    assert.ok(cells.includes(await cell(n, 3).innerText()), lines[i]);
  }

  const drawn = () => grid().locator("[role=row][aria-rowindex]").evaluateAll((rows) =>
    rows.map((r) => Number(r.getAttribute("aria-rowindex"))).filter((n) => n > 0));
  // Shift+End and Shift+Home extend from the anchor (row 5, where Space was) to the last and the first row.
  await page.keyboard.press("Shift+End");
  await expect(grid()).toHaveAttribute("data-current-row", "100000");
  await expect.poll(async () => { const t = await ticked(); return t.includes(100000) && eq(t, await drawn()); }).toBe(true);
  // The serial column shows six-digit row numbers whole, the current row's in bold too.
  const serials = await grid().locator('[role=row][aria-rowindex] [role=gridcell][data-col="0"]').evaluateAll((cells) =>
    cells.map((c) => [c.textContent, c.scrollWidth <= c.clientWidth]));
  assert.ok(serials.some(([t]) => t === "100000"), JSON.stringify(serials));
  assert.deepEqual(serials.filter(([, whole]) => !whole), []);
  await page.keyboard.press("Shift+Home");
  await expect(grid()).toHaveAttribute("data-current-row", "1");
  await expect.poll(ticked).toBe([1, 2, 3, 4, 5]);

  await page.keyboard.press("Control+A");
  await expect.poll(async () => { const t = await ticked(); return t.length > 10 && eq(t, await drawn()); }).toBe(true);
  await shot(page, "listframe-keyboard-all");
});
