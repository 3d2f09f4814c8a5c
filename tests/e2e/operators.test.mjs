// The administrator manages the demo's operators: the verify right ticked in the rights grid turns the
// operator's verify button on in the settings browser; a disabled operator cannot log in; a reset
// password is the one he logs in with.
import { test, before, after } from "node:test";
import { openHost, closeHost, ctl, login, shot } from "./harness.mjs";
import { expect } from "./expect.mjs";

let host, browser, page;

before(async () => {
  ({ host, browser, page } = await openHost({ width: 1400, height: 860 }));
});

after(() => closeHost({ host, browser }));

const operators = () => ctl(page, "FrmOperators");
const operatorRow = (code) => operators().locator("[role=row][aria-rowindex]")
  .filter({ has: page.locator("[role=gridcell]", { hasText: new RegExp(`^${code}$`) }) });
const settings = () => ctl(page, "FrmDwjzgsSet");

async function logout() {
  if (await page.locator("#logout").isVisible()) await page.click("#logout");
}

// The administrator's operator list with the operator's row selected.
async function selectOperator(code) {
  await logout();
  await login(page, host.url, "admin");
  await expect(ctl(page, "FrmMain")).toBeVisible();
  await ctl(page, "MnuAdmin").click();
  await page.locator('.menu [data-name="MnuOperators"]').click();
  await expect(operators()).toBeVisible();
  await operatorRow(code).locator("[role=gridcell]").first().click();
  await expect(operatorRow(code)).toHaveAttribute("aria-current", "true");
}

// The checker's settings browser with the maker's pending addition of 150002 in 1001 selected; its
// verify button.
async function checkersVerifyButton() {
  await logout();
  await login(page, host.url, "checker");
  await expect(ctl(page, "FrmMain")).toBeVisible();
  await ctl(page, "MnuFormula").click();
  await ctl(page, "MnuBrowser").click();
  await expect(settings()).toBeVisible();
  await ctl(page, "cbztbh").click();
  await page.locator(".droplist li").first().dispatchEvent("mousedown");
  await page.keyboard.press("Escape");
  await expect(ctl(page, "cbztbh").locator(".text")).toHaveText("稳健分级基金,双利分级基金");
  await ctl(page, "chkshowall").click();
  const row = settings().locator('[data-name="DBGridEh1"]').first().locator("[role=row][aria-rowindex]")
    .filter({ has: page.locator("[role=gridcell]", { hasText: /^150002$/ }) })
    .filter({ has: page.locator("[role=gridcell]", { hasText: /^新增$/ }) });
  await expect(row).toHaveCount(1);
  await row.locator("[role=gridcell]", { hasText: /^150002$/ }).click();
  await expect(row).toHaveAttribute("aria-current", "true");
  return ctl(page, "btnVerify");
}

// Ticks or unticks the checker's verify right on 1001 in the rights grid and saves.
async function setCheckersVerifyRight(on) {
  await selectOperator("checker");
  await ctl(page, "BtnRights").click();
  const rights = ctl(page, "FrmOperatorRights");
  await expect(rights).toBeVisible();
  const book = rights.locator('[data-name="GrdBooks"] [role=row][aria-rowindex]')
    .filter({ has: page.locator("[role=gridcell]", { hasText: /^1001$/ }) });
  const verify = book.locator('[role=gridcell][data-col="6"]');
  const box = (checked) => checked ? expect(verify.locator("input")).toBeChecked()
    : expect(verify.locator("input")).not.toBeChecked();
  await box(!on);
  await verify.click();
  await box(on);
  await shot(page, `operators-verify-right-${on ? "on" : "off"}`);
  await ctl(page, "BtnOK").click();
  await expect(rights).toHaveCount(0);
}

test("the verify right in the rights grid turns the operator's verify button on and off", async () => {
  // A tool button shows its state by its class.
  const disabled = /\bdisabled\b/;
  await expect(await checkersVerifyButton()).not.toHaveClass(disabled);
  await setCheckersVerifyRight(false);
  await expect(await checkersVerifyButton()).toHaveClass(disabled);
  await setCheckersVerifyRight(true);
  await expect(await checkersVerifyButton()).not.toHaveClass(disabled);
  await shot(page, "operators-verify-enabled");
});

test("a disabled operator's log-in is refused, and a reset password lets him in again", async () => {
  await selectOperator("viewer");
  await ctl(page, "BtnDisable").click();
  await expect(page.locator(".msgbox .text")).toHaveText("停用操作员“王查询”吗？");
  await page.locator('.msgbox button[data-answer="1"]').click();
  await expect(operatorRow("viewer").locator('[role=gridcell][data-col="3"]')).toHaveText("已停用");
  await logout();
  await login(page, host.url, "viewer");
  await expect(page.locator(".login-error")).toHaveText("操作员代码或密码不正确");
  // A failed log-in makes the next one from this address wait a second.
  await page.waitForTimeout(1100);

  await selectOperator("viewer");
  await ctl(page, "BtnDisable").click();
  await expect(page.locator(".msgbox .text")).toHaveText("启用操作员“王查询”吗？");
  await page.locator('.msgbox button[data-answer="1"]').click();
  await expect(operatorRow("viewer").locator('[role=gridcell][data-col="3"]')).toHaveText("启用");
  await ctl(page, "BtnResetPassword").click();
  const reset = ctl(page, "FrmResetPassword");
  await expect(reset).toBeVisible();
  for (const name of ["EdtPassword", "EdtPassword2"]) {
    await reset.locator(`[data-name="${name}"]`).click();
    await page.keyboard.type("viewer-new-1");
  }
  await ctl(page, "BtnOK").click();
  await expect(page.locator(".msgbox .text")).toHaveText("已重置王查询的密码");
  await page.locator(".msgbox button").click();
  await expect(reset).toHaveCount(0);

  await logout();
  await login(page, host.url, "viewer", "viewer-new-1");
  await expect(ctl(page, "FrmMain")).toBeVisible();
  await expect(ctl(page, "FrmMain").locator(".who")).toHaveText("王查询");
});
