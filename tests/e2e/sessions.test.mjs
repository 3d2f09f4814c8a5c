import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startServer, startBrowser, ctl, login, shot } from "./harness.mjs";
import { expect } from "./expect.mjs";

// A short presence limit: a closed page's session ends within seconds.
let server, browser;

before(async () => {
  server = await startServer({ rows: 1000, presenceSeconds: 3 });
  browser = await startBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

async function newPage() {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  page.on("pageerror", (e) => { throw e; });
  return page;
}

test("a second operator is told who works at the desktop and the first session goes on", async () => {
  const a = await newPage(), b = await newPage();
  await Promise.all([login(a, server.url, "maker"), b.goto(server.url)]);
  await expect(ctl(a, "FrmMain")).toBeVisible();
  await login(b, server.url, "checker");
  await expect(b.locator(".login-error")).toHaveText(
    "操作员“张制单”正在使用本桌面。一个桌面同时只供一位操作员使用，请在对方退出登录后再登录（关闭的页面约 3 秒后自动退出登录）。");
  await shot(b, "login-refused");
  await ctl(a, "BtnHello").click();
  await expect(ctl(a, "LblHello")).toHaveText("你好！");

  // Switching operator with a dialog and its message box open ends them and the old desktop.
  await ctl(a, "BtnSample").click();
  await ctl(a, "BtnDialog").click();
  await ctl(a, "BtnAsk").click();
  await expect(a.locator("[role=alertdialog]")).toBeVisible();
  await ctl(a, "SwitchOperator").click();
  await a.fill("#login [name=code]", "checker");
  await a.fill("#login [name=password]", "e2e-pass");
  await a.click("#login button[type=submit]");
  await expect(ctl(a, "FrmMain").locator(".caption .title")).toHaveText("估值核算 — 李复核");
  await expect(a.locator("[role=alertdialog]")).toHaveCount(0);
  await expect(ctl(a, "FrmDialog")).toHaveCount(0);
  await expect(ctl(a, "FrmSample")).toHaveCount(0);

  // A closed page's session ends by itself; then the other operator gets in.
  await a.context().close();
  await login(b, server.url, "maker");
  for (let i = 0; i < 40 && !(await ctl(b, "FrmMain").isVisible()); i++) {
    await b.waitForTimeout(250);
    const refused = await b.evaluate(() => !document.querySelector("#login").hidden &&
      !document.querySelector("#login button[type=submit]").disabled &&
      document.querySelector(".login-error").textContent !== "");
    if (refused) await b.click("#login button[type=submit]");
  }
  await expect(ctl(b, "FrmMain").locator(".caption .title")).toHaveText("估值核算 — 张制单");
  await b.context().close();
});

test("the same operator in a second tab takes the desktop over as it is", async () => {
  const a = await newPage(), b = await newPage();
  await login(a, server.url, "maker");
  await ctl(a, "BtnListSample").click();
  await expect(ctl(a, "FrmListFrameSample")).toBeVisible();
  await login(b, server.url, "maker");
  await expect(ctl(b, "FrmListFrameSample")).toBeVisible();
  // The first tab learns why its session ended at its next call.
  await expect(a.locator(".login-error")).toHaveText("已在另一个页面登录，本页面的会话已结束");

  // A closed named form opens again.
  await ctl(b, "FrmListFrameSample").locator(".caption .close").click();
  await expect(ctl(b, "FrmListFrameSample")).toHaveCount(0);
  await ctl(b, "BtnListSample").click();
  await expect(ctl(b, "FrmListFrameSample")).toBeVisible();
  await ctl(b, "LogOut").click();
  await expect(b.locator("#login")).toBeVisible();
  await a.context().close();
  await b.context().close();
});
