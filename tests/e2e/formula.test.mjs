// The unit NAV formula settings list and editor in kxhost: the maker adds a setting with a custom
// formula written in the expression editor, edits it and views it.
import { test, before, after } from "node:test";
import { openHost, closeHost, ctl, login, shot } from "./harness.mjs";
import { expect } from "./expect.mjs";

let host, browser, page;

before(async () => {
  ({ host, browser, page } = await openHost());
});

after(() => closeHost({ host, browser }));

const editor = () => ctl(page, "FrmDwjzgsList_Edit");
const expression = () => ctl(page, "FrmExpression");
const grid = () => page.locator('[data-name="DBGridEh1"]');
const rows = () => grid().locator("[role=row][aria-rowindex]");
const box = () => page.locator("[role=alertdialog]");
// A column's cell of the new setting's row (fund code 150002, which the demo leaves free this year), by
// the column's title.
const newRow = () => rows().filter({ has: page.locator("[role=gridcell]", { hasText: /^150002$/ }) });
async function newRowCell(title) {
  const col = await grid().locator(".g-title", { hasText: title }).first().getAttribute("data-col");
  return newRow().locator(`[role=gridcell][data-col="${col}"]`);
}
async function choose(combo, item) {
  await combo.click();
  await page.locator(".droplist li", { hasText: item }).first().dispatchEvent("mousedown");
}

test("the maker adds a custom formula through the expression editor, edits it and views it", async () => {
  await login(page, host.url);
  await expect(ctl(page, "FrmMain")).toBeVisible();
  await ctl(page, "MnuFormula").click();
  await ctl(page, "MnuDwjzgs").click();
  await expect(grid()).toBeVisible();
  // A fresh demo's settings of this year, the host's period, are listed at once.
  await expect(rows()).toHaveCount(4);

  // New, from the grid's context menu.
  await grid().click({ button: "right", position: { x: 300, y: 200 } });
  await page.locator('[data-name="NacAdd"]').click();
  await expect(editor()).toBeVisible();
  await expect(editor()).toHaveAttribute("aria-label", "单位净值公式设置记录－新增");
  await shot(page, "formula-new");

  await choose(ctl(page, "cbbfjjjdm"), "150002");
  // Choosing the custom formula opens the expression editor at once.
  await choose(ctl(page, "cbbGslx"), "自定义公式");
  await expect(expression()).toBeVisible();
  await ctl(page, "btnInsert").click();
  await ctl(page, "memExpression").click();
  await page.keyboard.press("End");
  await page.keyboard.type("*(1+");
  await ctl(page, "btnOK").click();
  // An unbalanced expression is refused with its position; the dialog stays.
  await expect(box()).toBeVisible();
  await expect(box()).toHaveAttribute("aria-label", "公式检查");
  await expect(box().locator(".text")).toHaveText("第14个字符处缺少数值、名称或函数");
  await shot(page, "formula-expression-fault");
  await box().locator("button", { hasText: "确定" }).click();
  await expect(expression()).toBeVisible();
  await ctl(page, "memExpression").click();
  await page.keyboard.press("End");
  await page.keyboard.type("0.02)");
  await expect(ctl(page, "memExpression")).toHaveValue("[母基金单位净值]*(1+0.02)");
  await shot(page, "formula-expression");
  await ctl(page, "btnOK").click();
  await expect(expression()).toHaveCount(0);

  // The yield, then OK saves the setting and the list shows it.
  await ctl(page, "edtYqnhsyl").click();
  await page.keyboard.press("Home");
  await page.keyboard.press("Shift+End");
  await page.keyboard.type("4.5");
  await ctl(page, "BBtnOK").click();
  await expect(editor()).toHaveCount(0);
  await expect(rows()).toHaveCount(5);
  await expect(newRow()).toHaveCount(1);
  await expect(await newRowCell("预期年化收益率")).toHaveText("4.500000");
  await shot(page, "formula-list");

  // Edit: the stored expression comes back; the yield changes.
  await (await newRowCell("分级基金代码")).click();
  await page.keyboard.press("F2");
  await expect(editor()).toBeVisible();
  await expect(ctl(page, "edtYqnhsyl")).toHaveValue("4.5000");
  await ctl(page, "btnzdygs").click();
  await expect(expression()).toBeVisible();
  await expect(ctl(page, "memExpression")).toHaveValue("[母基金单位净值]*(1+0.02)");
  await ctl(page, "btnCancel").click();
  await ctl(page, "edtYqnhsyl").click();
  await page.keyboard.press("Home");
  await page.keyboard.press("Shift+End");
  await page.keyboard.type("5");
  await shot(page, "formula-edit");
  await ctl(page, "BBtnOK").click();
  await expect(editor()).toHaveCount(0);
  await expect(await newRowCell("预期年化收益率")).toHaveText("5.000000");

  // View: a double click opens it read-only; the expression can be read, not changed.
  await (await newRowCell("分级基金代码")).dblclick();
  await expect(editor()).toBeVisible();
  await expect(ctl(page, "BBtnOK")).not.toBeVisible();
  await expect(ctl(page, "BBtnCancel")).toHaveText("关闭");
  await ctl(page, "btnzdygs").click();
  await expect(expression()).toBeVisible();
  await expect(ctl(page, "btnOK")).not.toBeVisible();
  await shot(page, "formula-view-expression");
  await ctl(page, "btnCancel").click();
  await shot(page, "formula-view");
  await ctl(page, "BBtnCancel").click();
  await expect(editor()).toHaveCount(0);
});
