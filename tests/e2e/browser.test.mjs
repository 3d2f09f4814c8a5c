// The settings browser in kxhost: the maker adds a setting in the browser and logs out; the checker
// logs in, finds it in the browser's list and verifies it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { openHost, closeHost, ctl, login, shot } from "./harness.mjs";
import { expect } from "./expect.mjs";
import { addCustomSetting, openBrowser as openSettingsBrowser, verifySetting } from "./settingsbrowser.mjs";

let host, browser, page;

before(async () => {
  ({ host, browser, page } = await openHost({ width: 1400, height: 860 }));
});

after(() => closeHost({ host, browser }));

const settings = () => ctl(page, "FrmDwjzgsSet");
const grid = () => settings().locator('[data-name="DBGridEh1"]').first();
const rows = () => grid().locator("[role=row][aria-rowindex]");
const openBrowser = () => openSettingsBrowser(page);

test("maker adds a setting in the browser; the checker finds and verifies it", async () => {
  await login(page, host.url, "maker");
  await openBrowser();
  await shot(page, "browser-maker");
  const { before, start, row } = await addCustomSetting(page);
  await shot(page, "browser-maker-added");
  await page.click("#logout");

  await login(page, host.url, "checker");
  await openBrowser();
  await expect(rows()).toHaveCount(before + 1);
  // The new setting, made by the maker: a click selects it alone.
  await row().locator("[role=gridcell]", { hasText: start }).first().click();
  await shot(page, "browser-checker");
  await verifySetting(page, start);
  await shot(page, "browser-checker-verified");
});

test("the main window's account set follows into the open settings browser", async () => {
  // A fresh desktop: the checker of the test before may still be at work.
  if (await page.locator("#logout").isVisible()) await page.click("#logout");
  await login(page, host.url, "maker");
  await openBrowser();
  await expect(rows().filter({ hasText: "1001_稳健分级基金" }).first()).toBeVisible();
  // The settings browser is the active window; a choice in the main window's picker activates the
  // main window and goes on to the browser.
  await expect(settings()).toHaveClass(/\bactive\b/);
  const picker = ctl(page, "CbAccountSet");
  await picker.click();
  await page.locator(".droplist li", { hasText: "1002 双利分级基金" }).dispatchEvent("mousedown");
  await expect(picker.locator(".text")).toHaveText("1002 双利分级基金");
  await expect(ctl(page, "cbztbh").locator(".text")).toHaveText("双利分级基金");
  await expect(rows().filter({ hasText: "1001_稳健分级基金" })).toHaveCount(0);
  await expect(rows().filter({ hasText: "1002_双利分级基金" }).first()).toBeVisible();
  await shot(page, "browser-main-account-set");
  // Back in the browser, a choice made with the keys alone (no press activates the main window first)
  // still takes.
  await settings().locator('[data-name="DBGridEh1"]').click({ position: { x: 5, y: 5 } });
  await expect(settings()).toHaveClass(/\bactive\b/);
  await expect(ctl(page, "FrmMain")).toHaveClass(/\binactive\b/);
  // A redraw may take the page's focus from the picker before the key: focus it again then.
  for (let i = 0; i < 10 && !(await page.locator(".droplist").count()); ++i) {
    await picker.focus();
    await page.keyboard.press("Alt+ArrowDown");
  }
  await expect(page.locator(".droplist")).toBeVisible();
  await page.keyboard.type("1001");
  await page.keyboard.press("Enter");
  await expect(picker.locator(".text")).toHaveText("1001 稳健分级基金");
  await expect(ctl(page, "cbztbh").locator(".text")).toHaveText("稳健分级基金");
  await expect(rows().filter({ hasText: "1002_双利分级基金" })).toHaveCount(0);
  await expect(rows().filter({ hasText: "1001_稳健分级基金" }).first()).toBeVisible();
});

test("an operator with the use right alone picks his account set and looks at its settings", async () => {
  if (await page.locator("#logout").isVisible()) await page.click("#logout");
  await login(page, host.url, "viewer");
  // The main window's picker starts on the account set the status bar names.
  await expect(ctl(page, "CbAccountSet").locator(".text")).toHaveText("1001 稳健分级基金");
  await ctl(page, "MnuFormula").click();
  await ctl(page, "MnuBrowser").click();
  await expect(settings()).toBeVisible();
  // The browser opens on the main window's account set.
  const picker = ctl(page, "cbztbh");
  await expect(picker.locator(".text")).toHaveText("稳健分级基金");
  await ctl(page, "chkshowall").click();
  await expect(rows().filter({ hasText: "1001_稳健分级基金" }).first()).toBeVisible();
  // Picked by hand: the first click takes it off, the second puts it back.
  await picker.click();
  await shot(page, "browser-viewer-list");
  const item = page.locator(".droplist li").nth(1);  // after "(全部)"
  await item.dispatchEvent("mousedown");
  await expect(picker.locator(".text")).toHaveText("");
  if (!(await page.locator(".droplist").count())) await picker.click();
  await item.dispatchEvent("mousedown");
  await page.keyboard.press("Escape");
  await expect(picker.locator(".text")).toHaveText("稳健分级基金");
  await expect(rows().filter({ hasText: "1001_稳健分级基金" }).first()).toBeVisible();
  const enabled = (name) => ctl(page, name).evaluate((n) => !n.classList.contains("disabled"));
  await rows().first().locator("[role=gridcell]").nth(2).click();
  for (const name of ["btnAdd", "btnEdit", "btnDel", "btnVerify", "btnUndo"])
    await expect.poll(() => enabled(name)).toBe(false);
  await expect.poll(() => enabled("btnRefresh")).toBe(true);
  await shot(page, "browser-viewer");
});

test("the navigation tree is in the browser's tab cycle and its arrows show the other list", async () => {
  if (await page.locator("#logout").isVisible()) await page.click("#logout");
  await login(page, host.url, "maker");
  await openBrowser();
  // Where the keys are: the focused control's name and its window's.
  const focus = () => page.evaluate(() => {
    const a = document.activeElement;
    return `${a?.closest("[data-name]")?.dataset.name}@${a?.closest(".form")?.dataset.name}`;
  });
  const tree = "tvYwlb@FrmMain";
  await ctl(page, "edtJjdm").click();
  await expect.poll(focus).toBe("edtJjdm@FrmDwjzgsSet");
  // Shift+Tab goes back through the browser's first controls to its tree in the main window.
  for (let i = 0; i < 6 && (await focus()) !== tree; ++i) {
    const before = await focus();
    await page.keyboard.press("Shift+Tab");
    await expect.poll(async () => (await focus()) !== before).toBe(true);
  }
  await expect.poll(focus).toBe(tree);
  await expect(ctl(page, "FrmMain")).toHaveClass(/\bactive\b/);
  const selected = () => ctl(page, "tvYwlb").locator("[role=treeitem][aria-selected=true] > .node .label");
  await expect(selected()).toHaveText("单位净值公式");
  // The arrows move the selected node, and the browser shows that node's list.
  await page.keyboard.press("ArrowDown");
  await expect(selected()).toHaveText("特定单位净值公式");
  await expect(settings().locator('[data-class="TFrmTDDwjzgsList"]')).toBeVisible();
  await shot(page, "browser-tree-keys");
  await page.keyboard.press("ArrowUp");
  await expect(selected()).toHaveText("单位净值公式");
  // Tab from the tree comes back into the browser, which takes the keys again; Shift+Tab returns.
  await page.keyboard.press("Tab");
  await expect.poll(async () => (await focus()).endsWith("@FrmDwjzgsSet")).toBe(true);
  await expect(settings()).toHaveClass(/\bactive\b/);
  await page.keyboard.press("Shift+Tab");
  await expect.poll(focus).toBe(tree);
});

test("in a small browser window the browser keeps clear of the navigation tree and grows back after", async () => {
  // The browser is open from the test before, in the large window it opened in.
  await expect(settings()).toBeVisible();
  const place = () => page.evaluate(() => {
    const box = (n) => n.getBoundingClientRect();
    const set = box(document.querySelector('[data-name="FrmDwjzgsSet"]'));
    const nav = box(document.querySelector('[data-name="PnlNavigation"]'));
    // The tree's second node is the one drawn at its place, not a window over it.
    const node = box(document.querySelectorAll('[data-name="tvYwlb"] .node')[1]);
    const hit = document.elementFromPoint(node.x + node.width / 2, node.y + node.height / 2);
    return { left: Math.round(set.left), right: Math.round(set.right), bottom: Math.round(set.bottom),
      width: Math.round(set.width), navRight: Math.round(nav.right), treeShown: !!hit?.closest('[data-name="tvYwlb"]') };
  });
  const large = await place();
  for (const [width, height] of [[1024, 700], [1400, 860]]) {
    await page.setViewportSize({ width, height });
    if (width === 1400) await expect.poll(async () => (await place()).width).toBe(large.width);
    else await expect.poll(async () => (await place()).right <= width).toBe(true);
    const p = await place();
    assert.ok(p.left >= p.navRight, `the browser starts at ${p.left}, the navigation area ends at ${p.navRight}`);
    assert.ok(p.treeShown, "a window covers the navigation tree");
    assert.ok(p.bottom <= height, `the browser ends at ${p.bottom} of ${height}`);
    await shot(page, `browser-window-${width}`);
  }
  assert.deepEqual(await place(), large);
});

test("a right click on a row of either list of the browser makes it current before its menu opens", async () => {
  // The browser is open from the tests before.
  await expect(settings()).toBeVisible();
  for (const node of ["单位净值公式", "特定单位净值公式"]) {
    await ctl(page, "tvYwlb").locator(".node", { hasText: new RegExp(`^${node}$`) }).click();
    const list = settings().locator(node === "单位净值公式" ? '[data-class="TFrmDwjzgsList"]' : '[data-class="TFrmTDDwjzgsList"]');
    const g = list.locator('[data-name="DBGridEh1"]');
    await expect(g.locator("[role=row][aria-rowindex]").first()).toBeVisible();
    const count = await g.locator("[role=row][aria-rowindex]").count();
    assert.ok(count >= 2, `${node}: ${count} rows`);
    // The last row and then the first, whichever was current.
    for (const n of [count, 1]) {
      await g.locator(`[role=row][aria-rowindex="${n}"] [role=gridcell]`).nth(3).click({ button: "right" });
      await expect(page.locator(".menu.popup")).toBeVisible();
      await expect(g).toHaveAttribute("data-current-row", String(n));
      await page.keyboard.press("Escape");
      await expect(page.locator(".menu.popup")).toHaveCount(0);
    }
  }
});
