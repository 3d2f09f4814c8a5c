// Data entry in the formula editor as a quick typist meets it: keys typed ahead of the screens' answers
// land in the control the focus moved to; read-only boxes look read-only and cannot be opened; a
// disabled button reads grey; the print preview keeps the keys while it is open; a button's menu opens
// under the button; the main window's list of account sets is not cut in a small window.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { openHost, closeHost, ctl, login, shot } from "./harness.mjs";
import { expect } from "./expect.mjs";
import { openBrowser } from "./settingsbrowser.mjs";

let host, browser, page;

before(async () => {
  // The desktop starts in a large browser window (the last test makes it small).
  ({ host, browser, page } = await openHost({ width: 1400, height: 860 }));
  await login(page, host.url);
  await expect(ctl(page, "FrmMain")).toBeVisible();
  await ctl(page, "MnuFormula").click();
  await ctl(page, "MnuDwjzgs").click();
});

after(() => closeHost({ host, browser }));

const editor = () => ctl(page, "FrmDwjzgsList_Edit");
const tiers = () => ctl(page, "KxDwjzgsszJtfsForm");
const tierEditor = () => ctl(page, "KxDwjzgsszJtfs_setForm");

// Every redraw draws the controls anew: a control's place is read in one step.
const rect = (selector) => page.evaluate((sel) => {
  const r = document.querySelector(sel)?.getBoundingClientRect();
  return r && { x: r.x, y: r.y, width: r.width, height: r.height };
}, selector);

async function openNew() {
  await ctl(page, "DBGridEh1").first().click();
  await page.keyboard.press("Insert");
  await expect(editor()).toBeVisible();
}

test("text typed right after Enter or Tab goes to the next control, not over the one left", async () => {
  await openNew();
  await editor().locator('[data-name="btnJtfs"]').click();
  await expect(tiers()).toBeVisible();
  for (const key of ["Enter", "Tab"]) {
    await tiers().locator('[data-name="ToolButton1"]').click();
    await expect(tierEditor()).toBeVisible();
    const range = tierEditor().locator('[data-name="edtTjfw"]');
    await expect(range).toBeFocused();
    // No waiting between the keys: the range, the key that moves on, the ratio.
    await page.keyboard.type("(D, 1000)");
    await page.keyboard.press(key);
    await page.keyboard.type("0.5");
    await expect(tierEditor().locator('[data-name="edtTcbl"]')).toBeFocused();
    await expect(range).toHaveValue("(D, 1000)");
    await expect(tierEditor().locator('[data-name="edtTcbl"]')).toHaveValue("0.5");
    await shot(page, `entry-typed-ahead-${key}`);
    await tierEditor().locator('[data-name="BBtnCancel"]').click();
    await expect(tierEditor()).toHaveCount(0);
  }
  await tiers().locator('[data-name="ToolButton4"]').click();
  await expect(tiers()).toHaveCount(0);
  await editor().locator('[data-name="BBtnCancel"]').click();
  await expect(editor()).toHaveCount(0);
});

test("a date box clicked while an edit's keys are still being answered keeps the focus and the date typed", async () => {
  await openNew();
  // Every answer comes late: drawings of states from before the click arrive after it.
  let slow = true;
  await page.route("**/api/input", async (route) => {
    const answer = await route.fetch();
    if (slow) await new Promise((resolve) => setTimeout(resolve, 250));
    await route.fulfill({ response: answer });
  });
  const days = editor().locator('[data-name="edtJtts"]');
  await days.click();
  await page.keyboard.press("Home");
  await page.keyboard.press("Shift+End");
  await page.keyboard.type("360");
  const end = editor().locator('[data-name="dtpEnd"] input.date-text');
  // A drawing of a state from before the click (the edit focused) comes in before the first digit.
  const older = page.waitForResponse("**/api/input");
  await end.click();
  await older;
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await page.keyboard.press("Control+a");
  await page.keyboard.type("2026-12-30");
  await page.keyboard.press("Tab");
  await expect(editor().locator('[data-name="cbbGslx"]')).toBeFocused();
  slow = false;
  await expect(end).toHaveValue("2026-12-30");
  await expect(days).toHaveValue("360");
  await shot(page, "entry-date-typed-ahead");
  await page.unroute("**/api/input");
  await editor().locator('[data-name="BBtnCancel"]').click();
  await expect(editor()).toHaveCount(0);
});

test("read-only boxes are grey and open no list or calendar; a disabled button reads grey", async () => {
  await openNew();
  // The frequency box is read-only outside batch new; the custom formula button is off for accrual.
  const frequency = editor().locator('[data-name="cbbpl"]');
  await expect(frequency).toHaveAttribute("aria-readonly", "true");
  await frequency.click();
  await expect(page.locator(".droplist")).toHaveCount(0);
  const grey = (loc) => loc.evaluate((n) => getComputedStyle(n).backgroundColor);
  await expect.poll(() => grey(frequency)).toBe("rgb(240, 240, 240)");
  await expect.poll(() => grey(editor().locator('[data-name="cbbGslx"]'))).toBe("rgb(255, 255, 255)");
  // Its arrow reads grey too, as a read-only date box's button does; an editable box's stays black.
  const arrowColour = (name) => editor().locator(`[data-name="${name}"] .arrow`).evaluate((n) => getComputedStyle(n).color);
  await expect.poll(() => arrowColour("cbbpl")).toBe("rgb(141, 141, 141)");
  assert.notEqual(await arrowColour("cbbGslx"), "rgb(141, 141, 141)");
  const textColour = (name) => editor().locator(`[data-name="${name}"]`).evaluate((n) => getComputedStyle(n).color);
  await expect.poll(() => textColour("btnzdygs")).toBe("rgb(141, 141, 141)");
  await expect.poll(() => textColour("btnJtfs")).toBe("rgb(51, 51, 51)");
  await shot(page, "entry-read-only-new");
  await editor().locator('[data-name="BBtnCancel"]').click();
  await expect(editor()).toHaveCount(0);

  // View mode: every box read-only, the dates neither typed nor picked.
  await ctl(page, "DBGridEh1").first().locator("[role=row][aria-rowindex]").first().locator("[role=gridcell]").nth(3).dblclick();
  await expect(editor()).toBeVisible();
  await expect(editor().locator('[data-name="BBtnCancel"]')).toHaveText("关闭");
  for (const name of ["cbZt", "cbbGslx", "cbbfjjjdm"])
    await expect(editor().locator(`[data-name="${name}"]`)).toHaveAttribute("aria-readonly", "true");
  const start = editor().locator('[data-name="dtpBegin"]');
  await expect(start).toHaveClass(/readonly/);
  await expect(start.locator("input.date-text")).toHaveAttribute("readonly", "");
  await expect(start.locator("button.pick")).toHaveAttribute("disabled", "");
  await editor().locator('[data-name="cbbGslx"]').click();
  await expect(page.locator(".droplist")).toHaveCount(0);
  await shot(page, "entry-read-only-view");
  await editor().locator('[data-name="BBtnCancel"]').click();
  await expect(editor()).toHaveCount(0);
});

test("the print preview keeps the focus and the keys until it is closed", async () => {
  await openBrowser(page);
  const code = ctl(page, "edtJjdm");
  await code.click();
  await expect(code).toBeFocused();
  await ctl(page, "btnPrint").click();
  const preview = ctl(page, "FilePreview");
  await expect(preview).toBeVisible();
  // Any answer of the screens redraws them, which puts the focus back on their focused control.
  const id = Number(await code.getAttribute("data-id"));
  await page.evaluate((n) => window.kxSend({ type: "focus", id: n }), id);
  await expect.poll(() => page.evaluate(() => !!document.activeElement?.closest('[data-name="FilePreview"]'))).toBe(true);
  await page.keyboard.type("15");
  await page.keyboard.press("Tab");
  await expect.poll(() => page.evaluate(() => !!document.activeElement?.closest('[data-name="FilePreview"]'))).toBe(true);
  await shot(page, "entry-print-preview");
  await page.keyboard.press("Escape");
  await expect(preview).toHaveCount(0);
  await expect(code).toHaveValue("");
});

test("the menus of a window's buttons open under the button, not over it", async () => {
  // The settings browser is open from the test before.
  // The last: just after a right click's menu elsewhere, which opened where the pointer was.
  for (const [button, menu, afterRightClick] of [["btnSelect", "pmZT"], ["btnAdd", "pmPlxj"], ["btnAdd", "pmPlxj", true]]) {
    if (afterRightClick) {
      const rows = ctl(page, "FrmDwjzgsSet").locator('[data-name="DBGridEh1"] [role=row][aria-rowindex]');
      await rows.first().locator("[role=gridcell]").nth(3).click({ button: "right" });
      await expect(page.locator(".menu.popup")).toBeVisible();
      await page.keyboard.press("Escape");
      await expect(page.locator(".menu.popup")).toHaveCount(0);
    }
    const b = ctl(page, button);
    await expect(b).toBeVisible();
    // The add button's arrow part opens its menu; the click finds the button where it is drawn then.
    const box = await b.boundingBox();
    await b.click({ position: { x: box.width - 4, y: box.height / 2 } });
    const m = page.locator(`.menu.popup[data-name="${menu}"]`);
    await expect(m).toBeVisible();
    // Both places from one layout: a redraw in between may have moved the window.
    const { r, at } = await page.evaluate(([btn, mn]) => {
      const place = (sel) => { const q = document.querySelector(sel).getBoundingClientRect(); return { x: q.x, y: q.y, bottom: q.bottom }; };
      return { r: place(`.menu.popup[data-name="${mn}"]`), at: place(`[data-name="${btn}"]`) };
    }, [button, menu]);
    assert.ok(Math.abs(r.y - at.bottom) <= 3, `${menu} top ${r.y}, ${button} bottom ${at.bottom}`);
    assert.ok(Math.abs(r.x - at.x) <= 3, `${menu} left ${r.x}, ${button} left ${at.x}`);
    await shot(page, `entry-menu-${menu}${afterRightClick ? "-after-right-click" : ""}`);
    await page.keyboard.press("Escape");
    await expect(m).toHaveCount(0);
  }
});

test("the main window's account sets are shown whole beside the picker in a small window", async () => {
  // The desktop started in a large browser window, then made small and large again.
  const layout = () => page.evaluate(() => {
    const label = document.querySelector('[data-name="LblAccountSets"]');
    const picker = document.querySelector('[data-name="CbAccountSet"]');
    if (!label?.offsetParent || !picker?.offsetParent) return null;
    return { right: picker.getBoundingClientRect().right, pickerLeft: picker.getBoundingClientRect().left,
      labelRight: label.getBoundingClientRect().right, text: label.scrollWidth, shown: label.clientWidth };
  });
  for (const viewport of [{ width: 1024, height: 700 }, { width: 1600, height: 900 }]) {
    await page.setViewportSize(viewport);
    // The picker keeps to the window's right edge once the screens have taken the new size.
    await expect.poll(async () => {
      const l = await layout();
      return !!l && l.right > viewport.width - 120 && l.right <= viewport.width;
    }).toBe(true);
    const l = await layout();
    assert.ok(l.text <= l.shown, `the label shows ${l.shown} of ${l.text} pixels`);
    assert.ok(l.labelRight <= l.pickerLeft, `label ends at ${l.labelRight}, picker starts at ${l.pickerLeft}`);
    await shot(page, `entry-account-sets-${viewport.width}`);
  }
});
