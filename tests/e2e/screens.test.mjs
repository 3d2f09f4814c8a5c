import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startServer, startBrowser, ctl, login, shot } from "./harness.mjs";
import { expect } from "./expect.mjs";

let server, browser, context, page;

before(async () => {
  server = await startServer({ rows: 100000, loginDelayMs: 1500 });
  browser = await startBrowser();
  context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: server.url });
  page = await context.newPage();
  page.on("pageerror", (e) => { throw e; });
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// Submits the log-in form until its answer is not the throttle's (a refused attempt counts for nothing).
async function submitWhenAllowed(code, password) {
  for (;;) {
    await page.fill("#login [name=code]", code);
    await page.fill("#login [name=password]", password);
    await page.click("#login button[type=submit]");
    await expect.poll(() => page.evaluate(() => !document.querySelector("#login button[type=submit]").disabled &&
      (document.querySelector("#login").hidden || document.querySelector(".login-error").textContent !== ""))).toBe(true);
    const error = await page.locator(".login-error").textContent();
    if (!/^登录失败次数过多/.test(error) || await page.locator("#login").isHidden()) return;
    await page.waitForTimeout(200);
  }
}

test("log-in refuses a wrong password without saying which half was wrong", async () => {
  await page.goto(server.url);
  for (const [code, password] of [["maker", "wrong"], ["nobody", "e2e-pass"]]) {
    await submitWhenAllowed(code, password);
    await expect(page.locator(".login-error")).toHaveText("操作员代码或密码不正确");
    // The next attempt from this address waits (1.5 s after the first failure, twice that after the
    // second); one made at once is refused unseen.
    await page.fill("#login [name=code]", "maker");
    await page.fill("#login [name=password]", "e2e-pass");
    await page.click("#login button[type=submit]");
    await expect.poll(async () => /^登录失败次数过多，请 [1-3] 秒后再试$/.test(
      await page.locator(".login-error").textContent())).toBe(true);
  }
  assert.equal((await context.cookies()).length, 0);
  // Once the wait is over the right password gets in.
  await submitWhenAllowed("maker", "e2e-pass");
  await expect(ctl(page, "FrmMain")).toBeVisible();
  await ctl(page, "LogOut").click();
  await expect(page.locator("#login")).toBeVisible();
});

test("log-in shows the main window and a click reaches its button", async () => {
  await login(page, server.url);
  await expect(ctl(page, "FrmMain")).toBeVisible();
  const cookie = (await context.cookies()).find((c) => c.name === "kxsid");
  assert.ok(cookie.httpOnly);
  assert.equal(cookie.sameSite, "Strict");
  await ctl(page, "BtnHello").click();
  await expect(ctl(page, "LblHello")).toHaveText("你好！");
  await shot(page, "main-window");
});

test("the API refuses changes without the cross-site token", async () => {
  const status = await page.evaluate(async () => {
    const r = await fetch("/api/input", { method: "POST", headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ type: "key", key: 13 }) });
    return r.status;
  });
  assert.equal(status, 403);
});

test("the sample form's controls take input through the screens", async () => {
  await ctl(page, "BtnSample").click();
  const form = ctl(page, "FrmSample");
  await expect(form).toBeVisible();

  await ctl(page, "EdtName").click();
  await page.keyboard.type("基金abc");
  await expect(ctl(page, "LblEcho")).toHaveText("基金abc");
  await page.keyboard.press("Backspace");
  await expect(ctl(page, "LblEcho")).toHaveText("基金ab");

  // Tab follows the screens' tab order.
  await page.keyboard.press("Tab");
  await expect(ctl(page, "EdtCode")).toBeFocused();
  await page.keyboard.press("Shift+Tab");
  await expect(ctl(page, "EdtName")).toBeFocused();

  // MaxLength and ReadOnly are the edit's own rules.
  await ctl(page, "EdtCode").click();
  await page.keyboard.type("12345678");
  await expect(ctl(page, "EdtCode")).toHaveValue("123456");
  await ctl(page, "EdtReadOnly").click();
  await page.keyboard.type("x");
  await expect(ctl(page, "EdtReadOnly")).toHaveValue("只读");

  await ctl(page, "ChkActive").click();
  await expect(ctl(page, "LblCheck")).toHaveText("已启用");
  await ctl(page, "RbB").click();
  await expect(ctl(page, "RbB").locator("input")).toBeChecked();
  await expect(ctl(page, "RbA").locator("input")).not.toBeChecked();

  await ctl(page, "CmbMethod").click();
  await page.locator('[data-name="CmbMethod.List"] li', { hasText: "按季计提" }).click();
  await expect(ctl(page, "LblMethod")).toHaveText("按季计提");
  // Typed search in the open list.
  await ctl(page, "CmbMethod").click();
  await page.keyboard.type("按年");
  await page.keyboard.press("Enter");
  await expect(ctl(page, "LblMethod")).toHaveText("按年计提");

  await ctl(page, "LblLink").click();
  await expect(ctl(page, "LblLink")).toHaveText("标签已点击");

  const tree = ctl(page, "TvFunds");
  await expect(tree).toHaveAttribute("role", "tree");
  await tree.locator(".label", { hasText: "分级基金B" }).click();
  await expect(tree.locator('[role=treeitem][aria-selected="true"]')).toHaveText("分级基金B");
  await tree.locator(".toggle").first().click();
  await expect(tree.locator(".label", { hasText: "分级基金B" })).toHaveCount(0);

  await ctl(page, "TbToggle").click();
  await expect(ctl(page, "TbToggle")).toHaveAttribute("aria-pressed", "true");
  await expect(ctl(page, "TbMain")).toHaveAttribute("role", "toolbar");
  // The buttons stand in the order they were placed, left to right.
  await expect(ctl(page, "TbMain").locator("button")).toHaveText(["新增", "锁定", "更多 ▾"]);
  const lefts = await ctl(page, "TbMain").locator("button").evaluateAll((b) => b.map((x) => x.getBoundingClientRect().left));
  assert.deepEqual([...lefts].sort((a, b) => a - b), lefts);

  // The pop-up menu of the edit: default item, separator, check mark and a sub-menu.
  await ctl(page, "EdtName").click({ button: "right" });
  const popup = ctl(page, "PopEdit");
  await expect(popup).toBeVisible();
  await expect(popup.locator('[data-name="MnuCopy"]')).toHaveClass(/default/);
  await expect(popup.locator('[data-name="MnuWrap"]')).toHaveAttribute("aria-checked", "true");
  await expect(popup.locator("[role=separator]")).toHaveCount(1);
  await popup.locator('[data-name="MnuWrap"]').click();
  await expect(popup).toHaveCount(0);

  await ctl(page, "BtnWait").click();
  await expect(ctl(page, "LblResult")).toHaveText("处理完成");
  await shot(page, "sample-form");
});

test("a modal dialog makes the forms below inert and answers a message box", async () => {
  await ctl(page, "BtnDialog").click();
  const dlg = ctl(page, "FrmDialog");
  await expect(dlg).toHaveAttribute("role", "dialog");
  assert.equal(await ctl(page, "FrmSample").evaluate((e) => e.inert), true);

  await ctl(page, "BtnAsk").click();
  const box = page.locator("[role=alertdialog]");
  await expect(box).toBeVisible();
  // 289: OK and Cancel, the question icon, Cancel the default.
  await expect(box).toHaveAttribute("data-flags", "289");
  await expect(box.locator("[data-icon=question]")).toHaveCount(1);
  await expect(box.locator("button")).toHaveText(["确定", "取消"]);
  await expect(box.locator("button.default")).toHaveText("取消");
  await expect(box.locator("button.default")).toBeFocused();
  await shot(page, "message-box");
  await page.keyboard.press("Enter");
  await expect(box).toHaveCount(0);
  await expect(ctl(page, "LblAnswer")).toHaveText("回答：取消");

  await ctl(page, "BtnAsk").click();
  await box.locator("button", { hasText: "确定" }).click();
  await expect(ctl(page, "LblAnswer")).toHaveText("回答：确定");

  await shot(page, "modal-dialog");
  // Esc is the dialog's cancel button.
  await ctl(page, "BtnAsk").focus();
  await page.keyboard.press("Escape");
  await expect(dlg).toHaveCount(0);
  await expect(ctl(page, "LblResult")).toHaveText("对话框：取消");
  assert.equal(await ctl(page, "FrmSample").evaluate((e) => e.inert), false);
});

test("dragging the sample form's splitter sends one move on release", async () => {
  const splitter = ctl(page, "SplMain");
  await expect(splitter).toHaveAttribute("aria-orientation", "vertical");
  const box = await splitter.boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  const posted = [];
  const onRequest = (r) => { if (r.url().endsWith("/api/input")) posted.push(r.postDataJSON()); };
  page.on("request", onRequest);
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + 30, y + 7, { steps: 5 });
  await expect(splitter).toHaveClass(/dragging/);
  await page.mouse.up();
  await expect(splitter).not.toHaveClass(/dragging/);
  await expect.poll(() => posted.length).toBe(1);
  page.off("request", onRequest);
  const id = (await snapshotControl(page, "SplMain")).id;
  assert.deepEqual(posted, [{ type: "splitter", id, delta: 30 }]);
});

test("the 100,000-row grid scrolls to its end, selects rows, sorts and copies", async () => {
  await ctl(page, "FrmSample").locator(".close").click();
  await ctl(page, "BtnGrid").click();
  const grid = ctl(page, "GrdFunds");
  await expect(grid).toHaveAttribute("role", "grid");
  await expect(grid).toHaveAttribute("aria-rowcount", "100000");
  await expect(grid.locator("[role=row]").first()).toHaveAttribute("aria-rowindex", "1");
  // Only the rows in view are drawn.
  const drawn = await grid.locator("[role=row]").count();
  assert.ok(drawn > 10 && drawn < 40, `drawn rows: ${drawn}`);

  await grid.locator(".g-scroll").evaluate((s) => { s.scrollTop = s.scrollHeight; });
  await expect(grid.locator('[role=row][aria-rowindex="100000"]')).toBeVisible();
  await expect(grid.locator('[role=row][aria-rowindex="100000"] [role=gridcell]').nth(1)).toHaveText("基金100000");
  await shot(page, "grid-end");

  await grid.locator(".g-scroll").evaluate((s) => { s.scrollTop = 0; });
  await expect(grid.locator("[role=row]").first()).toHaveAttribute("aria-rowindex", "1");
  await grid.locator('[role=row][aria-rowindex="3"] [role=gridcell]').nth(1).click();
  await expect(grid).toHaveAttribute("data-current-row", "3");
  await grid.locator('[role=row][aria-rowindex="5"] [role=gridcell]').nth(1).click({ modifiers: ["Control"] });
  await expect(grid).toHaveAttribute("data-current-row", "5");
  await grid.locator('[role=row][aria-rowindex="8"] [role=gridcell]').nth(1).click({ modifiers: ["Shift"] });
  await expect(grid).toHaveAttribute("data-current-row", "8");
  await page.keyboard.press("ArrowDown");
  await expect(grid).toHaveAttribute("data-current-row", "9");

  // Ctrl+C copies the focused cell from the dataset into the browser's clipboard.
  await page.keyboard.press("Control+c");
  await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toBe("基金9");

  // A title click sorts: the marker shows and the rows come back in the new order.
  await grid.locator('.g-title[data-name="L_ID"]').click();
  await expect(grid.locator('.g-title[data-name="L_ID"]')).toHaveAttribute("aria-sort", "ascending");
  await grid.locator('.g-title[data-name="L_ID"]').click();
  await expect(grid.locator('.g-title[data-name="L_ID"]')).toHaveAttribute("aria-sort", "descending");
  await grid.locator(".g-scroll").evaluate((s) => { s.scrollTop = 0; });
  await expect(grid.locator("[role=row]").first().locator("[role=gridcell]").first()).toHaveText("100000");
  await shot(page, "grid-sorted");
});

// The control of that name in the server's current snapshot, not the page's drawing of it.
async function snapshotControl(page, name) {
  return page.evaluate(async (want) => {
    const snap = await (await fetch("/api/snapshot")).json();
    const find = (list) => {
      for (const c of list || []) {
        if (c.name === want) return c;
        const hit = find(c.children);
        if (hit) return hit;
      }
      return null;
    };
    return find(snap.forms);
  }, name);
}

test("dragging a title's right edge resizes that column in the grid", async () => {
  const grid = ctl(page, "GrdFunds");
  const title = grid.locator('.g-title[data-col="2"]');
  const sortBefore = await grid.locator('.g-title[data-name="L_ID"]').getAttribute("aria-sort");
  const snap = await snapshotControl(page, "GrdFunds");
  const before = snap.grid.columns.map((c) => c.width);
  const box = await title.boundingBox();
  const y = box.y + box.height / 2;
  await page.mouse.move(box.x + box.width - 1, y);
  await expect(grid.locator(".g-head")).toHaveClass(/resize-edge/);
  const posted = [];
  const onRequest = (r) => { if (r.url().endsWith("/api/input")) posted.push(r.postDataJSON()); };
  page.on("request", onRequest);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width + 20, y, { steps: 4 });
  await page.mouse.move(box.x + box.width + 45, y, { steps: 4 });
  await expect(grid.locator(".g-guide")).toHaveCount(1);
  await page.mouse.up();
  await expect(grid.locator(".g-guide")).toHaveCount(0);
  await expect.poll(async () => (await snapshotControl(page, "GrdFunds")).grid.columns.map((c) => c.width))
    .toBe(before.map((w, i) => (i === 2 ? w + 46 : w)));
  await expect.poll(() => title.evaluate((t) => t.getBoundingClientRect().width)).toBe(before[2] + 46);
  page.off("request", onRequest);
  // One event on release, and the release is no title click: the sort order stays.
  assert.deepEqual(posted.filter((e) => e.type !== "focus"), [{ type: "columnResize", id: snap.id, column: 2, width: before[2] + 46 }]);
  assert.equal(await grid.locator('.g-title[data-name="L_ID"]').getAttribute("aria-sort"), sortBefore);
  await shot(page, "grid-column-resized");
});

test("log-out ends the session and another operator logs in", async () => {
  await ctl(page, "LogOut").click();
  await expect(page.locator("#login")).toBeVisible();
  const status = await page.evaluate(async () => (await fetch("/api/snapshot")).status);
  assert.equal(status, 401);
  await login(page, server.url, "checker");
  await expect(ctl(page, "FrmMain").locator(".caption .title")).toHaveText("估值核算 — 李复核");
  await expect(ctl(page, "FrmSample")).toHaveCount(0);
});
