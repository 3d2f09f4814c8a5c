// The accrual methods of a new formula setting in the host shell: from the formula editor to the tier
// list, three tiers added through the tier editor (one refused by the service as overlapping, one by
// the range syntax first), one edited and one deleted.
import { test, before, after } from "node:test";
import { openHost, closeHost, ctl, login, shot } from "./harness.mjs";
import { expect } from "./expect.mjs";

let host, browser, page;

before(async () => {
  ({ host, browser, page } = await openHost());
});

after(() => closeHost({ host, browser }));

const tiers = () => ctl(page, "KxDwjzgsszJtfsForm");
const tierEditor = () => ctl(page, "KxDwjzgsszJtfs_setForm");
const box = () => page.locator("[role=alertdialog]");
const ranges = () => tiers().locator('[data-name="DBGridEh1"] [role=row][aria-rowindex]').evaluateAll((rows) =>
  rows.map((r) => r.querySelector("[role=gridcell]")?.textContent.trim()));
const rowOf = (range) => tiers().locator('[data-name="DBGridEh1"] [role=row][aria-rowindex]', { hasText: range });

// Types the range, then Tab into the ratio (which selects its text, so the digits replace it).
async function fillTier(range, ratio) {
  const edit = tierEditor().locator('[data-name="edtTjfw"]');
  await edit.click();
  await page.keyboard.press("Control+a");
  await page.keyboard.press("Backspace");
  await page.keyboard.type(range);
  await expect(edit).toHaveValue(range);
  await page.keyboard.press("Tab");
  await expect(tierEditor().locator('[data-name="edtTcbl"]')).toBeFocused();
  await page.keyboard.type(ratio);
}

async function answerBox(text) {
  await expect(box()).toBeVisible();
  await expect(box().locator(".text")).toHaveText(text);
  await box().locator("button", { hasText: "确定" }).click();
  await expect(box()).toHaveCount(0);
}

test("accrual methods are added, refused, edited and deleted from the formula editor", async () => {
  await login(page, host.url);
  await expect(ctl(page, "FrmMain")).toBeVisible();
  await ctl(page, "MnuFormula").click();
  await ctl(page, "MnuDwjzgs").click();
  await ctl(page, "DBGridEh1").first().click();
  await page.keyboard.press("Insert");
  const editor = ctl(page, "FrmDwjzgsList_Edit");
  await expect(editor).toBeVisible();
  await editor.locator('[data-name="btnJtfs"]').click();
  await expect(tiers()).toBeVisible();
  await expect(tiers().locator('[data-name="ToolButton2"]')).toHaveClass(/disabled/);
  await shot(page, "accrual-list-empty");

  await tiers().locator('[data-name="ToolButton1"]').click();
  await expect(tierEditor()).toBeVisible();
  await fillTier("(D, 2000)", "10");
  await shot(page, "accrual-editor-new");
  await tierEditor().locator('[data-name="BBtnOK"]').click();
  await expect(tierEditor()).toHaveCount(0);
  await expect.poll(ranges).toBe(["(D, 2000)"]);

  // Overlapping: the service's own text alone, and the editor stays open.
  await tiers().locator('[data-name="ToolButton1"]').click();
  await fillTier("(1000, 3000)", "5");
  await tierEditor().locator('[data-name="BBtnOK"]').click();
  await expect(box()).toHaveAttribute("data-flags", "48");
  await shot(page, "accrual-overlap");
  await answerBox("条件范围(1000, 3000)与已设置的计提方式条件范围(D, 2000)重叠，请重新设置条件范围");
  await tierEditor().locator('[data-name="BBtnCancel"]').click();
  await expect(tierEditor()).toHaveCount(0);

  // Without brackets the range syntax refuses it; corrected, it is stored.
  await tiers().locator('[data-name="ToolButton1"]').click();
  await fillTier("2000, 4000", "20");
  await tierEditor().locator('[data-name="BBtnOK"]').click();
  await answerBox("请输入正确的条件范围，如：\r\n(D, 2000)\r\n[2000, 4000]\r\n(4000, 8000]\r\n(8000, X]");
  await fillTier("[2000, 4000]", "20");
  await tierEditor().locator('[data-name="BBtnOK"]').click();
  await expect(tierEditor()).toHaveCount(0);

  await tiers().locator('[data-name="ToolButton1"]').click();
  await fillTier("(4000, X]", "30");
  await tierEditor().locator('[data-name="BBtnOK"]').click();
  await expect.poll(ranges).toBe(["(D, 2000)", "[2000, 4000]", "(4000, X]"]);
  await shot(page, "accrual-list-three");

  // Edit the middle tier's ratio.
  await rowOf("[2000, 4000]").locator("[role=gridcell]").first().click();
  await tiers().locator('[data-name="ToolButton2"]').click();
  await expect(tierEditor().locator('[data-name="edtTjfw"]')).toHaveValue("[2000, 4000]");
  await tierEditor().locator('[data-name="edtTjfw"]').click();
  await page.keyboard.press("Tab");
  await expect(tierEditor().locator('[data-name="edtTcbl"]')).toBeFocused();
  await page.keyboard.type("25");
  await tierEditor().locator('[data-name="BBtnOK"]').click();
  await expect(tierEditor()).toHaveCount(0);
  await expect.poll(async () => (await rowOf("[2000, 4000]").textContent()).includes("无25.00")).toBe(true);

  // Delete the last one, after the question.
  await rowOf("(4000, X]").locator("[role=gridcell]").first().click();
  await tiers().locator('[data-name="ToolButton3"]').click();
  await expect(box()).toHaveAttribute("data-flags", "289");
  await box().locator("button", { hasText: "确定" }).click();
  await expect.poll(ranges).toBe(["(D, 2000)", "[2000, 4000]"]);
  await shot(page, "accrual-list-after");

  await tiers().locator('[data-name="ToolButton4"]').click();
  await expect(tiers()).toHaveCount(0);
  await editor.locator('[data-name="BBtnCancel"]').click();
  await expect(editor).toHaveCount(0);
});
