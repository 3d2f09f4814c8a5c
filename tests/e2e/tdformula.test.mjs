// The specific formula settings in the host shell kxhost on its own database: the maker creates a setting
// with a formula of every parameter kind, fills each parameter as a user would, saves, and views it back.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { openHost, closeHost, ctl, login, shot } from "./harness.mjs";
import { expect } from "./expect.mjs";

let host, browser, page;

before(async () => {
  ({ host, browser, page } = await openHost());
});

after(() => closeHost({ host, browser }));

// Opens a list box and picks the item with the text.
async function pick(name, text) {
  await ctl(page, name).click();
  const item = page.locator(`[data-name="${name}.List"] li`, { hasText: text }).first();
  await expect(item).toBeVisible();
  await item.click();
  // The choice is the screen's once the box shows it (lists that depend on it are filled by then).
  await expect.poll(async () => ((await ctl(page, name).textContent()) ?? "").includes(text)).toBe(true);
}

async function typeInto(name, text, delay = 0) {
  await ctl(page, name).click();
  await page.keyboard.type(text, { delay });
}

test("a specific setting with every parameter kind is created and viewed back", async () => {
  await login(page, host.url);
  await expect(ctl(page, "FrmMain")).toBeVisible();
  await ctl(page, "MnuFormula").click();
  await ctl(page, "MnuTDDwjzgs").click();
  await expect(ctl(page, "DBGridEh1")).toBeVisible();

  // New: the catalogue on the left, the first formula's parameters below the fields.
  await ctl(page, "DBGridEh1").click({ position: { x: 300, y: 200 } });
  await page.keyboard.press("Insert");
  const editor = ctl(page, "FrmTDDwjzgsList_Edit");
  await expect(editor).toBeVisible();
  await expect(editor.locator(".caption .title")).toHaveText("特定单位净值公式设置记录－新增");
  await page.locator('[data-name="tvCXLB"] .node', { hasText: "份额折算公式" }).click();
  await expect(ctl(page, "mmoBz")).toHaveValue("按折算基准日的份额和约定收益率计算，分级基金份额从所选账套的分级基金中选择");

  // The demo's specific settings take this year for 150001 of 1001: the new one is for 150002.
  await ctl(page, "cbbfjjjdm").click();
  await page.locator(".droplist li", { hasText: "150002" }).first().dispatchEvent("mousedown");
  await pick("kx_1", "稳健分级基金");           // account set
  await pick("kx_2", "150002 进取B");           // dependent list of the account set's graded funds
  await ctl(page, "kx_3").locator("input[type=date]").fill("2026-06-30");  // date
  await pick("kx_4", "稳健沪市");               // code list, several values
  await pick("kx_5", "华南证券上海席位");        // code list
  await pick("kx_6", "否");                     // fixed list
  // Typed key by key while every answer comes late: redraws of older states arrive while the next box
  // is typed into, and no character may go elsewhere or get lost.
  let slow = true;
  await page.route("**/api/input", async (route) => {
    if (!slow) return route.continue();
    const answer = await route.fetch();
    await new Promise((resolve) => setTimeout(resolve, 250));
    await route.fulfill({ response: answer });
  });
  await typeInto("kx_7", "1.25", 60);           // number
  await typeInto("kx_9", "年末折算", 60);        // free text
  await expect(ctl(page, "kx_7")).toHaveValue("1.25");
  await expect(ctl(page, "kx_9")).toHaveValue("年末折算");
  slow = false;
  // The panel stays scrolled to the parameter being typed into, redraw after redraw.
  await expect.poll(async () => editor.locator('[data-name="GroupBox1"]').evaluate((e) => e.scrollTop > 0)).toBe(true);
  await shot(page, "specific-new");
  await ctl(page, "BBtnOK").click();
  await expect(editor).toHaveCount(0);

  // The list shows the new setting; Enter opens it in view mode.
  const row = page.locator('[data-name="DBGridEh1"] .g-row', { hasText: "150002" }).last();
  await expect(row).toBeVisible();
  await row.click();
  await page.keyboard.press("Enter");
  await expect(editor).toBeVisible();
  await expect(editor.locator(".caption .title")).toHaveText("份额折算公式");
  await expect(ctl(page, "tvCXLB")).toHaveCount(0);
  await expect(ctl(page, "kx_1")).toHaveText("1001 稳健分级基金▾");
  await expect(ctl(page, "kx_2")).toHaveText("150002 进取B▾");
  await expect(ctl(page, "kx_3").locator("input[type=date]")).toHaveValue("2026-06-30");
  // The box shows the date as the grid does, whatever the browser's own locale.
  await expect(ctl(page, "kx_3").locator("input.date-text")).toHaveValue("2026-06-30");
  await expect(ctl(page, "kx_4")).toHaveText("稳健沪市▾");
  await expect(ctl(page, "kx_5")).toHaveText("华南证券上海席位▾");
  await expect(ctl(page, "kx_6")).toHaveText("否▾");
  await expect(ctl(page, "kx_7")).toHaveValue("1.25");
  await expect(ctl(page, "kx_9")).toHaveValue("年末折算");
  assert.equal(await ctl(page, "BBtnOK").isVisible(), false);
  await shot(page, "specific-view");
  await ctl(page, "BBtnCancel").click();
  await expect(editor).toHaveCount(0);
});

test("several values are checked in a check box's list, which shows them and stays open", async () => {
  // The list of the test before is open.
  await ctl(page, "DBGridEh1").click({ position: { x: 300, y: 200 } });
  await page.keyboard.press("Insert");
  const editor = ctl(page, "FrmTDDwjzgsList_Edit");
  await expect(editor).toBeVisible();
  await page.locator('[data-name="tvCXLB"] .node', { hasText: "参考指数公式" }).click();
  await expect(ctl(page, "kx_2")).toBeVisible();
  // One day of this year's middle for 150002, which the test before took from the accounting date on.
  const day = `${new Date().getFullYear()}-06-30`;
  for (const name of ["dtpBegin", "dtpEnd"]) await ctl(page, name).locator("input[type=date]").fill(day);
  await ctl(page, "cbbfjjjdm").click();
  await page.locator(".droplist li", { hasText: "150002" }).first().dispatchEvent("mousedown");
  await pick("kx_1", "沪深300");

  const items = () => page.locator('[data-name="kx_2.List"] li').evaluateAll((l) =>
    l.map((li) => `${li.textContent}:${li.getAttribute("aria-checked")}`));
  // Clicks: each toggles its item; the list stays open for the next one.
  await ctl(page, "kx_2").click();
  for (const text of ["人民币", "港币"])
    await page.locator('[data-name="kx_2.List"] li', { hasText: text }).click();
  await expect.poll(items).toBe(["人民币:true", "美元:false", "港币:true"]);
  // The box shows every checked item, not only a single one.
  await expect(ctl(page, "kx_2")).toHaveText("人民币,港币▾");
  await shot(page, "specific-check-list");
  await page.keyboard.press("Escape");
  await expect(page.locator('[data-name="kx_2.List"]')).toHaveCount(0);
  await expect(ctl(page, "kx_2")).toBeFocused();

  // Keys: Space toggles the highlighted item, Enter closes the list.
  await page.keyboard.press("Alt+ArrowDown");
  await expect.poll(items).toBe(["人民币:true", "美元:false", "港币:true"]);
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press(" ");
  await expect.poll(items).toBe(["人民币:true", "美元:true", "港币:true"]);
  await expect(ctl(page, "kx_2")).toHaveText("人民币,美元,港币▾");
  await page.keyboard.press(" ");
  await expect(ctl(page, "kx_2")).toHaveText("人民币,港币▾");
  await page.keyboard.press("Enter");
  await expect(page.locator('[data-name="kx_2.List"]')).toHaveCount(0);
  await expect(ctl(page, "kx_2")).toHaveText("人民币,港币▾");

  await typeInto("kx_3", "两币种");
  await ctl(page, "BBtnOK").click();
  await expect(editor).toHaveCount(0);
  // Viewed back, the box shows both stored values.
  const row = page.locator('[data-name="DBGridEh1"] .g-row', { hasText: day }).last();
  await row.click();
  await page.keyboard.press("Enter");
  await expect(editor).toBeVisible();
  await expect(ctl(page, "kx_2")).toHaveText("人民币,港币▾");
  await shot(page, "specific-check-view");
  await ctl(page, "BBtnCancel").click();
  await expect(editor).toHaveCount(0);
});

test("an account-set parameter of several books shows its checks and stays open as they are picked", async () => {
  // The list of the tests before is open.
  await ctl(page, "DBGridEh1").click({ position: { x: 300, y: 200 } });
  await page.keyboard.press("Insert");
  const editor = ctl(page, "FrmTDDwjzgsList_Edit");
  await expect(editor).toBeVisible();
  await page.locator('[data-name="tvCXLB"] .node', { hasText: "固定收益公式" }).click();
  await expect(ctl(page, "kx_1")).toBeVisible();
  const items = () => page.locator('[data-name="kx_1.List"] li').evaluateAll((l) =>
    l.map((li) => `${li.textContent}:${li.getAttribute("aria-checked")}`));
  await ctl(page, "kx_1").click();
  await expect.poll(items).toBe(["1001 稳健分级基金:false", "1002 双利分级基金:false"]);
  for (const [text, checked, shown] of [
    ["1001", ["true", "false"], "稳健分级基金"],
    ["1002", ["true", "true"], "稳健分级基金,双利分级基金"],
    ["1001", ["false", "true"], "双利分级基金"],
  ]) {
    await page.locator('[data-name="kx_1.List"] li', { hasText: text }).click();
    await expect.poll(items).toBe([`1001 稳健分级基金:${checked[0]}`, `1002 双利分级基金:${checked[1]}`]);
    await expect(ctl(page, "kx_1")).toHaveText(`${shown}▾`);
  }
  await shot(page, "specific-books-list");
  await page.keyboard.press("Escape");
  await expect(page.locator('[data-name="kx_1.List"]')).toHaveCount(0);
  await ctl(page, "BBtnCancel").click();
  await expect(editor).toHaveCount(0);

  // The settings browser's picker: "(全部)" checks every book, and the list shows it at once.
  await ctl(page, "MnuFormula").click();
  await ctl(page, "MnuBrowser").click();
  await expect(ctl(page, "FrmDwjzgsSet")).toBeVisible();
  const books = () => page.locator('[data-name="cbztbh.List"] li').evaluateAll((l) =>
    l.map((li) => `${li.textContent}:${li.getAttribute("aria-checked")}`));
  await ctl(page, "cbztbh").click();
  await expect.poll(books).toBe(["(全部):false", "1001 稳健分级基金:true", "1002 双利分级基金:false"]);
  await page.locator('[data-name="cbztbh.List"] li', { hasText: "(全部)" }).click();
  await expect.poll(books).toBe(["(全部):true", "1001 稳健分级基金:true", "1002 双利分级基金:true"]);
  await expect(ctl(page, "cbztbh").locator(".text")).toHaveText("稳健分级基金,双利分级基金");
  await shot(page, "specific-browser-books");
  await page.keyboard.press("Escape");
  await expect(page.locator('[data-name="cbztbh.List"]')).toHaveCount(0);
});
