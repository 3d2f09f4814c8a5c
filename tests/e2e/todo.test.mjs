// The host's to-do list: the checker finds the maker's pending changes there, opens one, verifies it in
// the editor, and the list no longer holds it; the maker's own list is empty (he may not verify).
import { test, before, after } from "node:test";
import { openHost, closeHost, ctl, login, shot } from "./harness.mjs";
import { expect } from "./expect.mjs";

let host, browser, page;

before(async () => {
  ({ host, browser, page } = await openHost({ width: 1400, height: 860 }));
});

after(() => closeHost({ host, browser }));

const todo = () => ctl(page, "FrmTodo");
const rows = () => todo().locator('[data-name="GrdList"]').first().locator("[role=row][aria-rowindex]");
const editor = () => ctl(page, "FrmDwjzgsList_Edit");
async function openTodo() {
  await expect(ctl(page, "FrmMain")).toBeVisible();
  await ctl(page, "MnuFormula").click();
  await ctl(page, "MnuTodo").click();
  await expect(todo()).toBeVisible();
}

test("the checker opens a pending addition from the to-do list and verifies it", async () => {
  await login(page, host.url, "maker");
  await openTodo();
  await expect(rows()).toHaveCount(0);
  // Nothing to verify or to look at: the buttons that act on a row are off; the refresh is not.
  for (const name of ["BtnVerify", "BtnHistory"]) await expect(todo().locator(`[data-name="${name}"]`)).toHaveClass(/disabled/);
  await expect(todo().locator('[data-name="BtnRefresh"]')).not.toHaveClass(/disabled/);
  await page.click("#logout");

  await login(page, host.url, "checker");
  await openTodo();
  const count = await rows().count();
  if (count < 2) throw new Error(`the demo data's pending changes are missing: ${count} rows`);
  // The demo's pending addition of fund code 150002, made by the maker.
  const row = () => rows().filter({ has: page.locator("[role=gridcell]", { hasText: /^150002$/ }) });
  await expect(row()).toHaveCount(1);
  await expect(todo().locator('[data-name="BtnVerify"]')).not.toHaveClass(/disabled/);
  await expect(row().locator("[role=gridcell]", { hasText: /^新增$/ })).toHaveCount(1);
  await expect(row().locator("[role=gridcell]", { hasText: /^张制单$/ })).toHaveCount(1);
  await shot(page, "todo-checker");
  await row().locator("[role=gridcell]", { hasText: /^150002$/ }).dblclick();
  await expect(editor()).toBeVisible();
  await expect(ctl(page, "BBtnOK")).toHaveText("复核");
  await shot(page, "todo-checker-verify");
  await ctl(page, "BBtnOK").click();
  await expect(editor()).toHaveCount(0);
  // Verified: the list was read again without it.
  await expect(row()).toHaveCount(0);
  await expect(rows()).toHaveCount(count - 1);
  await shot(page, "todo-checker-verified");
});
