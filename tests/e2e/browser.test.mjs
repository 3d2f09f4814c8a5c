// The settings browser in kxhost: the maker adds a setting in the browser and logs out; the checker
// logs in, finds it in the browser's list and verifies it.
import { test, before, after } from "node:test";
import { openHost, closeHost, ctl, login, shot } from "./harness.mjs";
import { expect } from "./expect.mjs";

let host, browser, page;

before(async () => {
  ({ host, browser, page } = await openHost({ width: 1400, height: 860 }));
});

after(() => closeHost({ host, browser }));

const settings = () => ctl(page, "FrmDwjzgsSet");
const editor = () => ctl(page, "FrmDwjzgsList_Edit");
const expression = () => ctl(page, "FrmExpression");
const grid = () => settings().locator('[data-name="DBGridEh1"]').first();
const rows = () => grid().locator("[role=row][aria-rowindex]");
async function choose(combo, index = 0) {
  await combo.click();
  await page.locator(".droplist li").nth(index).dispatchEvent("mousedown");
}
// Opens the browser from the main menu and takes all account sets in its picker (the first entry).
async function openBrowser() {
  await expect(ctl(page, "FrmMain")).toBeVisible();
  await ctl(page, "MnuFormula").click();
  await ctl(page, "MnuBrowser").click();
  await expect(settings()).toBeVisible();
  // The navigation tree sits in the main window's navigation area.
  await expect(ctl(page, "PnlNavigation").locator('[data-name="tvYwlb"]')).toBeVisible();
  await ctl(page, "cbztbh").click();
  await page.locator(".droplist li").first().dispatchEvent("mousedown");
  await page.keyboard.press("Escape");
  await expect(ctl(page, "cbztbh").locator(".text")).toHaveText("稳健分级基金,双利分级基金");
  await ctl(page, "chkshowall").click();
}

test("maker adds a setting in the browser; the checker finds and verifies it", async () => {
  await login(page, host.url, "maker");
  await openBrowser();
  await shot(page, "browser-maker");
  const before = await rows().count();
  const shown = await rows().allInnerTexts();

  await ctl(page, "btnAdd").click();
  await expect(editor()).toBeVisible();
  await page.locator('[data-name="cbbGslx"]').click();
  await page.locator(".droplist li", { hasText: "自定义公式" }).first().dispatchEvent("mousedown");
  await expect(expression()).toBeVisible();
  await ctl(page, "btnInsert").click();
  await ctl(page, "memExpression").click();
  await page.keyboard.press("End");
  await page.keyboard.type("*(1+0.02)");
  await ctl(page, "btnOK").click();
  await expect(expression()).toHaveCount(0);
  await ctl(page, "edtYqnhsyl").click();
  await page.keyboard.press("Home");
  await page.keyboard.press("Shift+End");
  await page.keyboard.type("4.5");
  await ctl(page, "BBtnOK").click();
  await expect(editor()).toHaveCount(0);
  await expect(rows()).toHaveCount(before + 1);
  const added = (await rows().allInnerTexts()).find((t) => !shown.includes(t));
  const start = /\d{4}-\d{2}-\d{2}/.exec(added)[0];
  const row = () => rows().filter({ has: page.locator("[role=gridcell]", { hasText: start }) });
  await expect(row()).toHaveCount(1);
  await expect(row().locator("[role=gridcell]", { hasText: /^新增$/ })).toHaveCount(1);
  await shot(page, "browser-maker-added");
  await page.click("#logout");

  await login(page, host.url, "checker");
  await openBrowser();
  await expect(rows()).toHaveCount(before + 1);
  // The new setting, made by the maker: a click selects it alone.
  await row().locator("[role=gridcell]", { hasText: start }).first().click();
  await shot(page, "browser-checker");
  await ctl(page, "btnVerify").click();
  await expect(editor()).toBeVisible();
  await expect(ctl(page, "BBtnOK")).toHaveText("复核");
  await shot(page, "browser-checker-verify");
  await ctl(page, "BBtnOK").click();
  await expect(editor()).toHaveCount(0);
  await expect(row().locator("[role=gridcell]", { hasText: /^复核$/ })).toHaveCount(1);
  await expect(row().locator("[role=gridcell]", { hasText: /^李复核$/ })).toHaveCount(1);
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
