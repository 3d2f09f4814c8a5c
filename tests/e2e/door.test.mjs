// Many operators through one front door: two browser contexts log in at once as two operators, each on
// a desktop of its own (a host process each); the maker saves a setting and the checker verifies it.
// A host process that dies ends that session only, and its page says so.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { startService, startDoor, startBrowser, newPage, ctl, login, shot } from "./harness.mjs";
import { expect } from "./expect.mjs";
import { addCustomSetting, openBrowser, rows, verifySetting } from "./settingsbrowser.mjs";

let service, door, browser, makerPage, checkerPage;

before(async () => {
  service = await startService();
  door = await startDoor({ service });
  browser = await startBrowser();
  const viewport = { width: 1400, height: 860 };
  [makerPage, checkerPage] = await Promise.all([newPage(browser, viewport), newPage(browser, viewport)]);
});

after(async () => {
  await browser?.close();
  await door?.stop();
  await service?.stop();
});

test("two operators at once through one door, each on a desktop of his own", async () => {
  await Promise.all([login(makerPage, door.url, "maker"), login(checkerPage, door.url, "checker")]);
  await expect(makerPage.locator("#topbar .who")).toHaveText("张制单（maker）");
  await expect(checkerPage.locator("#topbar .who")).toHaveText("李复核（checker）");
  const hosts = door.hosts();
  assert.ok(hosts.get("maker") && hosts.get("checker") && hosts.get("maker") !== hosts.get("checker"),
    `one host process per operator: ${[...hosts]}`);

  await openBrowser(makerPage);
  const { before, start } = await addCustomSetting(makerPage);
  await shot(makerPage, "door-maker-added");
  // The checker's desktop is his own: the maker's browser window is not on it.
  await expect(ctl(checkerPage, "FrmDwjzgsSet")).toHaveCount(0);
  await openBrowser(checkerPage);
  await expect(rows(checkerPage)).toHaveCount(before + 1);
  await verifySetting(checkerPage, start);
  await shot(checkerPage, "door-checker-verified");

  await ctl(makerPage, "btnRefresh").click();
  const row = rows(makerPage).filter({ has: makerPage.locator("[role=gridcell]", { hasText: start }) });
  await expect(row.locator("[role=gridcell]", { hasText: /^复核$/ })).toHaveCount(1);
});

test("a host process that dies ends only its own session, with a clear message", async () => {
  process.kill(door.hosts().get("checker"), "SIGKILL");
  await expect(checkerPage.locator("#login .login-error")).toHaveText("桌面进程意外退出，会话已结束，请重新登录");
  await shot(checkerPage, "door-host-died");
  // A reload says the same, not an error.
  await checkerPage.reload();
  await expect(checkerPage.locator("#login .login-error")).toHaveText("桌面进程意外退出，会话已结束，请重新登录");

  // The maker works on.
  await ctl(makerPage, "btnRefresh").click();
  await expect(rows(makerPage).first()).toBeVisible();
  await expect(makerPage.locator("#login")).not.toBeVisible();

  // The checker logs in again and gets a new desktop.
  await login(checkerPage, door.url, "checker");
  await expect(ctl(checkerPage, "FrmMain")).toBeVisible();
  const log = readFileSync(path.join(door.data, "kxdoor.log"), "utf8");
  assert.match(log, /host \d+ of checker ended/);
});

test("log-out in the browser ends that operator's host process", async () => {
  const pid = door.hosts().get("checker");
  await checkerPage.click("#logout");
  await expect(checkerPage.locator("#login")).toBeVisible();
  await expect.poll(() => alive(pid)).toBe(false);
  await ctl(makerPage, "btnRefresh").click();
  await expect(makerPage.locator("#login")).not.toBeVisible();
});

function alive(pid) {
  try { process.kill(pid, 0); return true; } catch { return false; }
}
