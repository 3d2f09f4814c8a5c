// A maker-checker day in the settings browser of kxhost, with two operators in two browser contexts on
// one host (one desktop per host process: each logs out before the other logs in). The maker adds,
// edits and batch-creates settings of both kinds; the checker finds them in the to-do list, verifies one
// from there with both versions in view and batch-verifies the rest in the browser; the maker withdraws
// the change left pending; edit needs exactly one qualifying record while delete takes several.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startHost, startBrowser, ctl, login, shot } from "./harness.mjs";
import { expect } from "./expect.mjs";
import { settings, openBrowser } from "./settingsbrowser.mjs";

let host, browser, maker, checker;

async function newPage() {
  const page = await (await browser.newContext({ viewport: { width: 1400, height: 860 } })).newPage();
  page.on("pageerror", (e) => { throw e; });
  return page;
}

before(async () => {
  host = await startHost();
  browser = await startBrowser();
  maker = await newPage();
  checker = await newPage();
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

// The day's dates: the demo's settings are dated in the host's year (its accounting date is today), so
// the day's new settings start from this day next year.
const today = new Date();
const year = today.getFullYear();
const iso = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
const day = (offset) => iso(new Date(year + 1, today.getMonth(), today.getDate() + offset));
async function dated(page, from, to = from) {
  await ctl(page, "dtpBegin").locator("input[type=date]").fill(from);
  await ctl(page, "dtpEnd").locator("input[type=date]").fill(to);
}

// The list shown in the browser: the other entry's list stays behind it, drawn before it.
const grid = (page) => settings(page).locator('[data-name="DBGridEh1"]').last();
const rows = (page) => grid(page).locator("[role=row][aria-rowindex]");
const box = (page) => page.locator("[role=alertdialog]");
// The row of a setting by fund code and start date, and one of its cells by the column's title.
const rowOf = (page, code, start) => rows(page)
  .filter({ has: page.locator("[role=gridcell]", { hasText: new RegExp(`^${code}$`) }) })
  .filter({ has: page.locator("[role=gridcell]", { hasText: new RegExp(`^${start}$`) }) });
async function cellOf(page, row, title) {
  const col = await grid(page).locator(".g-title", { hasText: new RegExp(`^${title}$`) }).first().getAttribute("data-col");
  return row.locator(`[role=gridcell][data-col="${col}"]`);
}
const stateOf = async (page, code, start) => cellOf(page, rowOf(page, code, start), "状态");
const enabled = (page, name) => ctl(page, name).evaluate((n) => !n.classList.contains("disabled"));

async function answer(page, text, button = "确定") {
  await expect(box(page)).toBeVisible();
  await expect(box(page).locator(".text")).toHaveText(text);
  await box(page).locator("button", { hasText: button }).click();
  await expect(box(page)).toHaveCount(0);
}

async function choose(page, combo, item) {
  await combo.click();
  await page.locator(".droplist li", { hasText: item }).first().dispatchEvent("mousedown");
}

// Opens a list box of the specific editor and picks the item with the text.
async function pick(page, name, text) {
  await ctl(page, name).click();
  const item = page.locator(`[data-name="${name}.List"] li`, { hasText: text }).first();
  await expect(item).toBeVisible();
  await item.click();
  await expect.poll(async () => ((await ctl(page, name).textContent()) ?? "").includes(text)).toBe(true);
  // The list of a box of several values stays open for the next pick: Esc closes it.
  const list = page.locator(`[data-name="${name}.List"]`);
  if (await list.count()) await page.keyboard.press("Escape");
  await expect(list).toHaveCount(0);
}

async function replaceText(page, name, text) {
  await ctl(page, name).click();
  await page.keyboard.press("Home");
  await page.keyboard.press("Shift+End");
  await page.keyboard.type(text);
}

async function logIn(page, code) {
  await login(page, host.url, code);
  await expect(ctl(page, "FrmMain")).toBeVisible();
}

async function showEntry(page, caption) {
  const node = ctl(page, "tvYwlb").locator("[role=treeitem]", { hasText: new RegExp(`^${caption}$`) });
  await node.locator(".node").click();
  await expect(node).toHaveAttribute("aria-selected", "true");
}

const formulaEditor = (page) => ctl(page, "FrmDwjzgsList_Edit");
const specificEditor = (page) => ctl(page, "FrmTDDwjzgsList_Edit");
const tiers = (page) => ctl(page, "KxDwjzgsszJtfsForm");
const tierEditor = (page) => ctl(page, "KxDwjzgsszJtfs_setForm");

async function addTier(page, range, ratio) {
  await tiers(page).locator('[data-name="ToolButton1"]').click();
  await expect(tierEditor(page)).toBeVisible();
  const edit = tierEditor(page).locator('[data-name="edtTjfw"]');
  await edit.click();
  await page.keyboard.press("Control+a");
  await page.keyboard.press("Backspace");
  await page.keyboard.type(range);
  await page.keyboard.press("Tab");
  await expect(tierEditor(page).locator('[data-name="edtTcbl"]')).toBeFocused();
  await page.keyboard.type(ratio);
  await tierEditor(page).locator('[data-name="BBtnOK"]').click();
  await expect(tierEditor(page)).toHaveCount(0);
}

test("the maker adds, edits and batch-creates settings of both kinds in the browser", async () => {
  const page = maker;
  await logIn(page, "maker");
  await openBrowser(page);
  await expect(settings(page)).toHaveAttribute("aria-label", "单位净值公式设置浏览");
  await expect(ctl(page, "btnAdd")).toHaveText("新建 ▾");
  await expect.poll(() => enabled(page, "btnExcel")).toBe(true);
  await shot(page, "workday-maker-browser");

  // A setting with segmented accrual over two tiers.
  await ctl(page, "btnAdd").click({ position: { x: 12, y: 20 } });
  await expect(formulaEditor(page)).toHaveAttribute("aria-label", "单位净值公式设置记录－新增");
  await dated(page, day(0));
  await ctl(page, "btnJtfs").click();
  await expect(tiers(page)).toBeVisible();
  await addTier(page, "(D, 1000)", "10");
  await addTier(page, "[1000, X]", "20");
  await shot(page, "workday-maker-tiers");
  await tiers(page).locator('[data-name="ToolButton4"]').click();
  await expect(tiers(page)).toHaveCount(0);
  await replaceText(page, "edtJtts", "365");
  await expect(ctl(page, "edtJtts")).toHaveValue("365");
  await shot(page, "workday-maker-new");
  await ctl(page, "BBtnOK").click();
  await expect(formulaEditor(page)).toHaveCount(0);
  await expect(await stateOf(page, "150001", day(0))).toHaveText("新增");

  // Batch new from the add button's arrow: one custom-formula setting a day for three days.
  const add = ctl(page, "btnAdd");
  const width = (await add.boundingBox()).width;
  await add.click({ position: { x: width - 4, y: 20 } });
  await expect(ctl(page, "MIPlxj")).toBeVisible();
  await shot(page, "workday-maker-batch-menu");
  await ctl(page, "MIPlxj").click();
  await expect(formulaEditor(page)).toHaveAttribute("aria-label", "单位净值公式设置记录－批量新增");
  await choose(page, ctl(page, "cbbfjjjdm"), "150002");
  await dated(page, day(1), day(3));
  await choose(page, ctl(page, "cbbGslx"), "自定义公式");
  await expect(ctl(page, "FrmExpression")).toBeVisible();
  await ctl(page, "btnInsert").click();
  await ctl(page, "btnOK").click();
  await expect(ctl(page, "FrmExpression")).toHaveCount(0);
  await replaceText(page, "edtYqnhsyl", "3");
  await expect(ctl(page, "edtYqnhsyl")).toHaveValue("3");
  await shot(page, "workday-maker-batch");
  await ctl(page, "BBtnOK").click();
  await expect(formulaEditor(page)).toHaveCount(0);
  for (const d of [1, 2, 3]) await expect(await stateOf(page, "150002", day(d))).toHaveText("新增");

  // Edit a verified setting: its accrual days and its end date.
  await (await cellOf(page, rowOf(page, "150001", `${year}-07-01`), "分级基金代码")).click();
  await ctl(page, "btnEdit").click();
  await expect(formulaEditor(page)).toHaveAttribute("aria-label", "单位净值公式设置记录－编辑");
  await expect(ctl(page, "edtJtts")).toHaveValue("365");
  await replaceText(page, "edtJtts", "360");
  const end = ctl(page, "dtpEnd").locator("input.date-text");
  await end.click();
  await page.keyboard.press("Control+a");
  await page.keyboard.type(`${year}-12-30`);
  await page.keyboard.press("Tab");
  await expect(end).toHaveValue(`${year}-12-30`);
  await ctl(page, "BBtnOK").click();
  await expect(formulaEditor(page)).toHaveCount(0);
  await expect(await stateOf(page, "150001", `${year}-07-01`)).toHaveText("修改");
  await shot(page, "workday-maker-formula-done");

  // The specific settings: the add button is a plain button there.
  await showEntry(page, "特定单位净值公式");
  await expect(ctl(page, "btnAdd")).toHaveText("新建");
  await expect(ctl(page, "btnCopy")).toBeVisible();
  await ctl(page, "btnAdd").click();
  await expect(specificEditor(page)).toBeVisible();
  await dated(page, day(0));
  await page.locator('[data-name="tvCXLB"] .node', { hasText: "固定收益公式" }).click();
  await pick(page, "kx_1", "稳健分级基金");
  await ctl(page, "kx_2").click();
  await page.keyboard.type("2.5");
  await expect(ctl(page, "kx_2")).toHaveValue("2.5");
  await shot(page, "workday-maker-specific-new");
  await ctl(page, "BBtnOK").click();
  await expect(specificEditor(page)).toHaveCount(0);
  await expect(await stateOf(page, "150001", day(0))).toHaveText("新增");
  // The status bar counts the list shown, not the one behind it.
  await expect(ctl(page, "Status.rows")).toHaveText(`${await rows(page).count()} 行`);

  // Edit the verified specific setting: the linked formula's yield follows the editor's field.
  await (await cellOf(page, rowOf(page, "150001", `${year}-01-01`), "分级基金代码")).click();
  await ctl(page, "btnEdit").click();
  await expect(specificEditor(page)).toBeVisible();
  await expect(ctl(page, "kx_3")).toHaveValue("4.50");
  await replaceText(page, "edtYqnhsyl", "5");
  await expect(ctl(page, "edtYqnhsyl")).toHaveValue("5");
  await expect(ctl(page, "kx_3")).toHaveValue("5.00");
  await shot(page, "workday-maker-specific-edit");
  await ctl(page, "BBtnOK").click();
  await expect(specificEditor(page)).toHaveCount(0);
  await expect(await stateOf(page, "150001", `${year}-01-01`)).toHaveText("修改");
  await shot(page, "workday-maker-specific-done");
  await ctl(page, "LogOut").click();
  await expect(page.locator("#login")).toBeVisible();
});

const todo = (page) => ctl(page, "FrmTodo");
const todoRows = (page) => todo(page).locator('[data-name="GrdList"]').first().locator("[role=row][aria-rowindex]");
const todoRowOf = (page, code, start) => todoRows(page)
  .filter({ has: page.locator("[role=gridcell]", { hasText: new RegExp(`^${code}$`) }) })
  .filter({ has: page.locator("[role=gridcell]", { hasText: new RegExp(`^${start}$`) }) });
const red = (loc) => loc.evaluate((n) => getComputedStyle(n).color === "rgb(255, 0, 0)");

test("the checker verifies one change from the to-do list and the rest in the browser", async () => {
  const page = checker;
  await logIn(page, "checker");
  await ctl(page, "MnuFormula").click();
  await ctl(page, "MnuTodo").click();
  await expect(todo(page)).toBeVisible();
  // Every change of the maker's day is there, with its kind of change.
  for (const [code, start, change] of [["150001", day(0), "新增"], ["150002", day(1), "新增"], ["150002", day(3), "新增"],
    ["150001", `${year}-07-01`, "修改"], ["150001", `${year}-01-01`, "修改"]])
    await expect(todoRowOf(page, code, start).filter({ hasText: change }).first()).toBeVisible();
  await expect(todoRowOf(page, "150001", day(0))).toHaveCount(2);  // one of each kind
  await shot(page, "workday-checker-todo");

  // The edited setting opens in verify mode with both versions: the changed field is marked, and the
  // radio buttons switch between the prior and the changed values.
  const edited = todoRowOf(page, "150001", `${year}-07-01`).filter({ hasText: "单位净值公式设置" }).filter({ hasNotText: "特定" });
  await edited.locator("[role=gridcell]").first().dblclick();
  const editor = formulaEditor(page);
  await expect(editor).toHaveAttribute("aria-label", "单位净值公式设置－修改复核");
  await expect(ctl(page, "BBtnOK")).toHaveText("复核");
  await expect(ctl(page, "VerifyPanel")).toBeVisible();
  await expect(ctl(page, "edtJtts")).toHaveValue("360");
  await expect.poll(() => red(ctl(page, "edtJtts"))).toBe(true);
  // A changed date is red in its box, not only in its label.
  const dateText = (name) => ctl(page, name).locator("input.date-text");
  await expect(dateText("dtpEnd")).toHaveValue(`${year}-12-30`);
  await expect.poll(() => red(dateText("dtpEnd"))).toBe(true);
  assert.equal(await red(dateText("dtpBegin")), false, "an unchanged date keeps its colour");
  assert.equal(await red(ctl(page, "dtpBegin")), false, "an unchanged field keeps its colour");
  await shot(page, "workday-checker-verify-changed");
  await ctl(page, "RadioButton1").click();
  await expect(ctl(page, "edtJtts")).toHaveValue("365");
  await expect(dateText("dtpEnd")).toHaveValue(`${year}-12-31`);
  await shot(page, "workday-checker-verify-prior");
  await ctl(page, "RadioButton2").click();
  await expect(ctl(page, "edtJtts")).toHaveValue("360");
  await ctl(page, "BBtnOK").click();
  await expect(editor).toHaveCount(0);
  await expect(todoRowOf(page, "150001", `${year}-07-01`).filter({ hasNotText: "特定" })).toHaveCount(0);
  await shot(page, "workday-checker-todo-after");

  // In the browser: another operator's change can be verified, not withdrawn.
  await openBrowser(page);
  await expect(await stateOf(page, "150001", `${year}-07-01`)).toHaveText("复核");
  const first = await cellOf(page, rowOf(page, "150001", day(0)), "分级基金代码");
  await first.click();
  await expect.poll(() => enabled(page, "btnVerify")).toBe(true);
  assert.equal(await enabled(page, "btnUndo"), false, "another operator's change cannot be withdrawn");
  // The rest of the day's formula settings, by Ctrl+click: a batch verification after the question.
  for (const d of [1, 2, 3])
    await (await cellOf(page, rowOf(page, "150002", day(d)), "分级基金代码")).click({ modifiers: ["Control"] });
  await shot(page, "workday-checker-selected");
  await ctl(page, "btnVerify").click();
  await expect(box(page)).toHaveAttribute("aria-label", "批量复核");
  await shot(page, "workday-checker-batch-question");
  await answer(page, "当前选择的记录有4条可复核，请确认是否批量复核通过？");
  for (const [code, d] of [["150001", 0], ["150002", 1], ["150002", 2], ["150002", 3]])
    await expect(await stateOf(page, code, day(d))).toHaveText("复核");
  await shot(page, "workday-checker-batch-verified");

  // The new specific setting, verified alone through its editor; the maker's edit stays pending.
  await showEntry(page, "特定单位净值公式");
  await (await cellOf(page, rowOf(page, "150001", day(0)), "分级基金代码")).click();
  await ctl(page, "btnVerify").click();
  await expect(specificEditor(page)).toBeVisible();
  await expect(ctl(page, "BBtnOK")).toHaveText("复核");
  await shot(page, "workday-checker-specific-verify");
  await ctl(page, "BBtnOK").click();
  await expect(specificEditor(page)).toHaveCount(0);
  await expect(await stateOf(page, "150001", day(0))).toHaveText("复核");
  await expect(await stateOf(page, "150001", `${year}-01-01`)).toHaveText("修改");
  await ctl(page, "LogOut").click();
  await expect(page.locator("#login")).toBeVisible();
});

test("the maker withdraws the change left pending; edit needs one qualifying record, delete takes two", async () => {
  const page = maker;
  await logIn(page, "maker");
  await openBrowser(page);
  await showEntry(page, "特定单位净值公式");
  // His own change: withdrawn, not verified.
  await (await cellOf(page, rowOf(page, "150001", `${year}-01-01`), "分级基金代码")).click();
  await expect.poll(() => enabled(page, "btnUndo")).toBe(true);
  assert.equal(await enabled(page, "btnVerify"), false, "the maker cannot verify his own change");
  await ctl(page, "btnUndo").click();
  await expect(box(page)).toHaveAttribute("aria-label", "撤销编辑");
  await shot(page, "workday-maker-withdraw-question");
  await answer(page, "请确认是否撤销编辑当前所选的记录？");
  await expect(await stateOf(page, "150001", `${year}-01-01`)).toHaveText("复核");
  await expect(await cellOf(page, rowOf(page, "150001", `${year}-01-01`), "预期年化收益率")).toHaveText("4.500000");
  await shot(page, "workday-maker-withdrawn");

  // Two verified settings selected: both qualify for edit and delete, so edit is off and delete on.
  await showEntry(page, "单位净值公式");
  await (await cellOf(page, rowOf(page, "150002", day(1)), "分级基金代码")).click();
  await expect.poll(() => enabled(page, "btnEdit")).toBe(true);
  await (await cellOf(page, rowOf(page, "150002", day(2)), "分级基金代码")).click({ modifiers: ["Control"] });
  await expect.poll(() => enabled(page, "btnEdit")).toBe(false);
  assert.equal(await enabled(page, "btnDel"), true, "delete takes both");
  assert.equal(await enabled(page, "BtnOpen"), false, "view needs exactly one selected record");
  await shot(page, "workday-maker-two-selected");
  await ctl(page, "btnDel").click();
  await expect(box(page)).toHaveAttribute("aria-label", "批量删除确认");
  await answer(page, "当前选择的记录有2条可删除，请确认是否批量删除？", "取消");
  await expect(await stateOf(page, "150002", day(2))).toHaveText("复核");

  // Closing the browser takes its tree out of the main window's navigation area; opening it brings both.
  await ctl(page, "btnClose").click();
  await expect(settings(page)).toHaveCount(0);
  await expect(ctl(page, "tvYwlb")).not.toBeVisible();
  await ctl(page, "MnuFormula").click();
  await ctl(page, "MnuBrowser").click();
  await expect(settings(page)).toBeVisible();
  await expect(ctl(page, "PnlNavigation").locator('[data-name="tvYwlb"]')).toBeVisible();
  await expect(await stateOf(page, "150002", day(2))).toHaveText("复核");
});
