import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startServer, startBrowser, ctl, login, shot } from "./harness.mjs";
import { expect } from "./expect.mjs";

// Redraws in place: what the user works with stays the element it was, and the handlers it carries are
// the latest drawing's.
let server, browser, page;

before(async () => {
  server = await startServer({ rows: 2000 });
  browser = await startBrowser();
  page = await (await browser.newContext({ viewport: { width: 1280, height: 800 } })).newPage();
  page.on("pageerror", (e) => { throw e; });
  await login(page, server.url);
  await ctl(page, "BtnSample").click();
  await expect(ctl(page, "FrmSample")).toBeVisible();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// The same element as when marked.
const same = (name) => page.evaluate((n) => document.querySelector(`[data-name="${n}"]`) === window.marked?.[n], name);
const mark = (...names) => page.evaluate((ns) => {
  window.marked = Object.fromEntries(ns.map((n) => [n, document.querySelector(`[data-name="${n}"]`)]));
}, names);

// A click on the tool bar's toggle that the user did not make (tool buttons take no focus): its answer
// redraws the page while the keys stay where they are. Resolves with the pressed state it waits for.
async function toggleFromElsewhere() {
  const button = ctl(page, "TbToggle");
  const pressed = await button.getAttribute("aria-pressed") !== "true";
  await button.evaluate((b) => window.kxSend({ type: "mouse", action: "click", id: Number(b.dataset.id), x: 1, y: 1, button: 0, shift: 0 }));
  await expect(button).toHaveAttribute("aria-pressed", String(pressed));
}

test("a check box clicked again and again sends what the latest drawing shows, once per click", async () => {
  await mark("ChkActive", "LblCheck");
  for (const label of ["已启用", "未启用", "已启用", "未启用"]) {
    await ctl(page, "ChkActive").click();
    await expect(ctl(page, "LblCheck")).toHaveText(label);
    const box = expect(ctl(page, "ChkActive").locator("input"));
    await (label === "已启用" ? box.toBeChecked() : box.not.toBeChecked());
  }
  assert.ok(await same("ChkActive") && await same("LblCheck"), "the redraws replaced the check box or its label");
});

test("a focused edit keeps its caret, and a date being typed its text, across a redraw from elsewhere", async () => {
  const edit = ctl(page, "EdtName");
  await edit.click();
  await page.keyboard.type("abcdef");
  await expect(ctl(page, "LblEcho")).toHaveText("abcdef");
  await page.keyboard.press("Home");
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("ArrowRight");
  const caret = () => edit.evaluate((e) => [document.activeElement === e, e.selectionStart, e.selectionEnd]);
  await expect.poll(caret).toBe([true, 2, 2]);
  await mark("EdtName");
  await toggleFromElsewhere();
  assert.deepEqual(await caret(), [true, 2, 2]);
  assert.ok(await same("EdtName"));
  // Typing goes on at the caret.
  await page.keyboard.type("X");
  await expect(edit).toHaveValue("abXcdef");

  const date = ctl(page, "DtpStart").locator("input.date-text");
  await date.click();
  await page.keyboard.press("Control+A");
  await page.keyboard.type("2027-01-05");
  await toggleFromElsewhere();
  assert.deepEqual(await date.evaluate((e) => [document.activeElement === e, e.value, e.selectionStart]),
    [true, "2027-01-05", 10]);
  // Enter hands the typed date to the picker (through the handler the latest drawing gave the box).
  await page.keyboard.press("Enter");
  await expect(date).toHaveValue("2027-01-05");
  await expect.poll(() => date.evaluate((e) => e.defaultValue)).toBe("2027-01-05");
  await shot(page, "redraw-sample");
});

test("a scrolled grid keeps its rows and scroll position when its window is raised and redrawn", async () => {
  await ctl(page, "BtnGrid").click();
  const grid = ctl(page, "GrdFunds");
  await grid.locator("[role=row]").first().waitFor();
  const scroll = grid.locator(".g-scroll");
  await scroll.evaluate((s) => { s.scrollTop = 600 * 20; });
  const firstRow = () => grid.locator("[role=row]").first().getAttribute("aria-rowindex");
  await expect.poll(async () => Number(await firstRow()) > 500).toBe(true);
  const top = await scroll.evaluate((s) => s.scrollTop);
  const first = await firstRow();
  // The sample window comes to the front, then the grid's again (Ctrl+Tab raises the backmost).
  const order = () => page.locator(".form.main > .client > .form").evaluateAll((n) => n.map((x) => x.dataset.name));
  await ctl(page, "FrmSample").locator(".caption .title").click();
  await expect.poll(order).toBe(["FrmGrid", "FrmSample"]);
  await page.keyboard.press("Control+Tab");
  await expect.poll(order).toBe(["FrmSample", "FrmGrid"]);
  await expect(ctl(page, "FrmGrid")).toHaveClass(/ active/);
  assert.equal(await scroll.evaluate((s) => s.scrollTop), top);
  assert.equal(await firstRow(), first);
  // A click on a row there makes it current without moving the grid.
  const row = grid.locator("[role=row]").nth(3);
  const recNo = await row.getAttribute("aria-rowindex");
  await row.click();
  await expect(grid.locator(`[role=row][aria-rowindex="${recNo}"]`)).toHaveAttribute("aria-current", "true");
  assert.equal(await scroll.evaluate((s) => s.scrollTop), top);
  assert.equal(await firstRow(), first);
  await shot(page, "redraw-grid");
});
