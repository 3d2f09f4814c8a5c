// Two host shells in two processes against one business service server over TLS (on PostgreSQL when the
// machine has it): the maker saves a setting in the settings browser of one, the checker verifies it in
// the other, each after a pause past the server's idle limit for kept connections; a stopped server
// shows in the screen's own message form.
import { test, before, after } from "node:test";
import { startService, startPostgres, startHost, startBrowser, newPage, ctl, login, shot } from "./harness.mjs";
import { expect } from "./expect.mjs";
import { addCustomSetting, editor, openBrowser, rows, setYield, verifySetting } from "./settingsbrowser.mjs";

let postgres, service, hostA, hostB, browser, makerPage, checkerPage, added;
// A second of idleness closes a shell's kept connection at the server.
const limits = { KeepAliveSeconds: 1 };
const pastIdleLimit = (page) => page.waitForTimeout(2000);

// The server on PostgreSQL where the machine has it (CI has), else on SQLite.
before(async () => {
  postgres = startPostgres();
  service = await startService({ store: postgres?.store, tls: true, limits });
  [hostA, hostB] = await Promise.all([startHost({ service }), startHost({ service })]);
  browser = await startBrowser();
  const viewport = { width: 1400, height: 860 };
  [makerPage, checkerPage] = await Promise.all([newPage(browser, viewport), newPage(browser, viewport)]);
});

after(async () => {
  await browser?.close();
  await Promise.all([hostA?.stop(), hostB?.stop()]);
  await service?.stop();
  postgres?.stop();
});

test("the maker saves a setting in one shell and the checker verifies it in the other", async () => {
  // The changes go out after a pause that outlasts the server's hold on the shell's connection: on a
  // new one, without a word to the operator.
  await login(makerPage, hostA.url, "maker");
  await openBrowser(makerPage);
  const { before, start } = await addCustomSetting(makerPage, () => pastIdleLimit(makerPage));
  await expect(makerPage.locator(".msgbox")).toHaveCount(0);
  await shot(makerPage, "service-maker-added");

  // The other shell, its own process and desktop, sees the pending change through the same server.
  await login(checkerPage, hostB.url, "checker");
  await openBrowser(checkerPage);
  await expect(rows(checkerPage)).toHaveCount(before + 1);
  await verifySetting(checkerPage, start, () => pastIdleLimit(checkerPage));
  await expect(checkerPage.locator(".msgbox")).toHaveCount(0);
  added = start;
  await shot(checkerPage, "service-checker-verified");

  // The maker's shell reads the decision from the server too.
  await ctl(makerPage, "btnRefresh").click();
  const row = rows(makerPage).filter({ has: makerPage.locator("[role=gridcell]", { hasText: start }) });
  await expect(row.locator("[role=gridcell]", { hasText: /^复核$/ })).toHaveCount(1);
});

test("a stopped server: the screen's message says so, and once it is back the shells' sessions go on", async () => {
  const message = (text) => makerPage.locator(".msgbox .text", { hasText: text });
  await service.stop({ keep: true });
  await ctl(makerPage, "btnRefresh").click();
  await expect(message("无法连接业务服务")).toBeVisible();
  await shot(makerPage, "service-unreachable");
  await makerPage.locator(".msgbox button").first().click();
  // The other shell's log-in page says so too.
  await checkerPage.click("#logout");
  await login(checkerPage, hostB.url, "checker");
  await expect(checkerPage.locator(".login-error", { hasText: "无法连接业务服务" })).toBeVisible();
  await shot(checkerPage, "service-unreachable-login");

  // The server's new process knows the sessions of the old one (they live in its database): the maker
  // goes on where he was, without a new log-in, and changes the setting the checker verified.
  service = await startService({ port: service.port, data: service.data, store: service.store, tls: true, limits });
  const mine = rows(makerPage).filter({ has: makerPage.locator("[role=gridcell]", { hasText: added }) });
  await mine.locator("[role=gridcell]", { hasText: added }).first().click();
  await ctl(makerPage, "btnEdit").click();
  await expect(editor(makerPage)).toBeVisible();
  await setYield(makerPage, "6");
  await ctl(makerPage, "BBtnOK").click();
  await expect(editor(makerPage)).toHaveCount(0);
  await expect(mine.locator("[role=gridcell]", { hasText: /^修改$/ })).toHaveCount(1);
  await expect(message("重新登录")).toHaveCount(0);
  await shot(makerPage, "service-restarted-session-kept");
  await login(checkerPage, hostB.url, "checker");
  await expect(ctl(checkerPage, "FrmMain")).toBeVisible();
});
