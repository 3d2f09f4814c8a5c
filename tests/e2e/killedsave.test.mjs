// The business service server killed in the middle of a specific formula setting's save (its stored
// parameters removed, the first of them about to be stored again): the editor shows its own message
// box and stays open; once the server is back, the operator's repeat of the save stores the setting
// whole.
import { test, before, after } from "node:test";
import { startService, startRelay, startHost, startBrowser, newPage, ctl, login, shot } from "./harness.mjs";
import { expect } from "./expect.mjs";

let service, relay, host, browser, page;

before(async () => {
  service = await startService();
  relay = await startRelay(service);
  host = await startHost({ service: relay });
  browser = await startBrowser();
  page = await newPage(browser, { width: 1280, height: 800 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
  await relay?.close();
  await service?.stop();
});

const editor = () => ctl(page, "FrmTDDwjzgsList_Edit");
const rows = () => page.locator('[data-name="DBGridEh1"] .g-row');

async function openList() {
  await expect(ctl(page, "FrmMain")).toBeVisible();
  await ctl(page, "MnuFormula").click();
  await ctl(page, "MnuTDDwjzgs").click();
  await expect(ctl(page, "DBGridEh1")).toBeVisible();
}

// A new setting of the linked formula with the given yield, up to the OK button.
async function fillNew(yieldText) {
  await ctl(page, "DBGridEh1").click({ position: { x: 300, y: 200 } });
  await page.keyboard.press("Insert");
  await expect(editor()).toBeVisible();
  await page.locator('[data-name="tvCXLB"] .node', { hasText: "联动收益公式" }).click();
  // The demo's specific settings take this year for 150001: the new one is for 150002.
  await ctl(page, "cbbfjjjdm").click();
  await page.locator(".droplist li", { hasText: "150002" }).first().dispatchEvent("mousedown");
  await expect(ctl(page, "kx_2")).toHaveText("进取B▾");
  await ctl(page, "edtYqnhsyl").click();
  await page.keyboard.press("Control+A");
  await page.keyboard.type(yieldText);
  await expect(ctl(page, "kx_3")).toHaveValue("4.50");
}

test("a save cut by the server's death is reported in the editor and the repeat after the restart stores it", async () => {
  await login(page, host.url);
  await openList();
  const before = await rows().count();
  await fillNew("4.5");

  // The server dies once the stored parameters are removed, before the first is stored again.
  relay.cutWhen('"method":"Insert_TDDWJZGS_CSZ"', () => service.kill());
  await ctl(page, "BBtnOK").click();
  const box = page.locator(".msgbox");
  await expect(box.locator(".text", { hasText: "保存特定单位净值公式参数时出错:无法连接业务服务" })).toBeVisible();
  await shot(page, "killed-save-message");
  await box.locator("button").first().click();
  await expect(editor()).toBeVisible();  // the operator's input is still there
  await expect(ctl(page, "kx_3")).toHaveValue("4.50");

  // Back on the same port and store, with the operator's session (it lives in the store); he saves again.
  service = await startService({ port: service.port, data: service.data });
  await ctl(page, "BBtnOK").click();
  await expect(editor()).toHaveCount(0);
  await expect(rows()).toHaveCount(before + 1);

  // Viewed back, the setting has every parameter.
  await rows().filter({ hasText: "150002" }).click();
  await page.keyboard.press("Enter");
  await expect(editor()).toBeVisible();
  await expect(ctl(page, "kx_2")).toHaveText("进取B▾");
  await expect(ctl(page, "kx_3")).toHaveValue("4.50");
  await expect(ctl(page, "kx_1").locator("input[type=date]")).not.toHaveValue("");
  await shot(page, "killed-save-stored");
  await ctl(page, "BBtnCancel").click();
  await expect(editor()).toHaveCount(0);
});
