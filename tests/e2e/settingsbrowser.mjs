// Steps in the module's settings browser shared by the browser tests.
import { ctl } from "./harness.mjs";
import { expect } from "./expect.mjs";

export const settings = (page) => ctl(page, "FrmDwjzgsSet");
export const editor = (page) => ctl(page, "FrmDwjzgsList_Edit");
export const rows = (page) =>
  settings(page).locator('[data-name="DBGridEh1"]').first().locator("[role=row][aria-rowindex]");

// Opens the browser from the main menu and takes all account sets in its picker (the first entry).
export async function openBrowser(page) {
  await expect(ctl(page, "FrmMain")).toBeVisible();
  await ctl(page, "MnuFormula").click();
  await ctl(page, "MnuBrowser").click();
  await expect(settings(page)).toBeVisible();
  // The navigation tree sits in the main window's navigation area.
  await expect(ctl(page, "PnlNavigation").locator('[data-name="tvYwlb"]')).toBeVisible();
  await ctl(page, "cbztbh").click();
  await page.locator(".droplist li").first().dispatchEvent("mousedown");
  await page.keyboard.press("Escape");
  await expect(ctl(page, "cbztbh").locator(".text")).toHaveText("稳健分级基金,双利分级基金");
  // The demo's settings in force today are listed at once (the list reads them on its own time); the
  // voided one of last year only once "show all" is ticked.
  const voided = () => rows(page).filter({ has: page.locator("[role=gridcell]", { hasText: /^作废$/ }) });
  await expect(rows(page).first()).toBeVisible();
  await expect(voided()).toHaveCount(0);
  await ctl(page, "chkshowall").click();
  await expect(voided().first()).toBeVisible();
}

// Adds a custom-formula setting in the open browser; answers the list's row count before and a locator
// of the new row (by its start date).
export async function addCustomSetting(page, beforeOk = async () => {}) {
  // Every row of the (short) list is drawn, not only a first window of it.
  const allDrawn = () => settings(page).locator('[data-name="DBGridEh1"]').first().evaluate((g) =>
    g.querySelectorAll("[role=row][aria-rowindex]").length === Number(g.getAttribute("aria-rowcount")));
  await expect.poll(allDrawn).toBe(true);
  const before = await rows(page).count();
  // A row's text without its serial number, which the new row moves for the rows after it.
  const text = (t) => t.replace(/^\s*\d+\s+/, "");
  const shown = (await rows(page).allInnerTexts()).map(text);
  const expression = () => ctl(page, "FrmExpression");
  await ctl(page, "btnAdd").click();
  await expect(editor(page)).toBeVisible();
  // The demo's settings take this year: the new one starts on this day next year.
  const now = new Date();
  const next = new Date(now.getFullYear() + 1, now.getMonth(), now.getDate());
  const day = `${next.getFullYear()}-${String(next.getMonth() + 1).padStart(2, "0")}-${String(next.getDate()).padStart(2, "0")}`;
  await ctl(page, "dtpBegin").locator("input[type=date]").fill(day);
  await ctl(page, "dtpEnd").locator("input[type=date]").fill(day);
  await page.locator('[data-name="cbbGslx"]').click();
  await page.locator(".droplist li", { hasText: "自定义公式" }).first().dispatchEvent("mousedown");
  await expect(expression()).toBeVisible();
  await ctl(page, "btnInsert").click();
  await ctl(page, "memExpression").click();
  await page.keyboard.press("End");
  await page.keyboard.type("*(1+0.02)");
  await ctl(page, "btnOK").click();
  await expect(expression()).toHaveCount(0);
  await setYield(page, "4.5");
  await beforeOk();
  await ctl(page, "BBtnOK").click();
  await expect(editor(page)).toHaveCount(0);
  await expect(rows(page)).toHaveCount(before + 1);
  await expect.poll(allDrawn).toBe(true);
  const added = (await rows(page).allInnerTexts()).map(text).find((t) => !shown.includes(t));
  const start = /\d{4}-\d{2}-\d{2}/.exec(added)[0];
  const row = () => rows(page).filter({ has: page.locator("[role=gridcell]", { hasText: start }) });
  await expect(row()).toHaveCount(1);
  await expect(row().locator("[role=gridcell]", { hasText: /^新增$/ })).toHaveCount(1);
  return { before, start, row };
}

// Verifies the setting that starts on start in the open browser of the checker's page.
export async function verifySetting(page, start, beforeOk = async () => {}) {
  const row = () => rows(page).filter({ has: page.locator("[role=gridcell]", { hasText: start }) });
  await row().locator("[role=gridcell]", { hasText: start }).first().click();
  await ctl(page, "btnVerify").click();
  await expect(editor(page)).toBeVisible();
  await expect(ctl(page, "BBtnOK")).toHaveText("复核");
  await beforeOk();
  await ctl(page, "BBtnOK").click();
  await expect(editor(page)).toHaveCount(0);
  await expect(row().locator("[role=gridcell]", { hasText: /^复核$/ })).toHaveCount(1);
  await expect(row().locator("[role=gridcell]", { hasText: /^李复核$/ })).toHaveCount(1);
}

// Types the editor's expected annual yield over what it holds.
export async function setYield(page, value) {
  await ctl(page, "edtYqnhsyl").click();
  await page.keyboard.press("Home");
  await page.keyboard.press("Shift+End");
  await page.keyboard.type(value);
}
