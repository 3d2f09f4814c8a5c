// The live to-do list and the history window: the checker's to-do list (one host) gains the maker's
// changes, made in a second browser on a second host of the same business service, without the checker
// doing anything; the history of the setting, from the to-do list and from the settings browser's context
// menu, shows who made, verified and changed it, with the old and new values.
import { test, before, after } from "node:test";
import { openTwoHosts, closeTwoHosts, ctl, login, shot } from "./harness.mjs";
import { expect } from "./expect.mjs";
import { addCustomSetting, editor, openBrowser, rows as listRows, setYield } from "./settingsbrowser.mjs";

let two, hostA, hostB, checker, maker;

before(async () => {
  // Two operators' desktops: two host processes of one business service.
  two = await openTwoHosts();
  [hostA, hostB] = two.hosts;
  [checker, maker] = two.pages;
});

after(() => closeTwoHosts(two ?? {}));

const todo = () => ctl(checker, "FrmTodo");
const todoRows = () => todo().locator('[data-name="GrdList"]').first().locator("[role=row][aria-rowindex]");
const history = () => checker.locator('[data-name^="FrmHistory"]');
const events = () => history().locator('[data-name="GrdList"] [role=row][aria-rowindex]');
const changes = () => history().locator('[data-name="GrdChanges"] [role=row][aria-rowindex]');
const cells = (row) => row.locator("[role=gridcell]").allInnerTexts().then((t) => t.map((s) => s.trim()));

// Each event of the history window, made current in turn: "operation operator state" and its changed
// fields as "field old new".
async function historyText() {
  const out = [];
  for (let i = 0; i < (await events().count()); ++i) {
    const row = events().nth(i);
    await row.locator("[role=gridcell]").first().click();
    const c = await cells(row);
    await expect(row).toHaveAttribute("aria-current", "true");
    await expect(changes()).toHaveCount(Number(c[6]));
    const detail = [];
    for (let j = 0; j < (await changes().count()); ++j) detail.push((await cells(changes().nth(j))).join(" "));
    out.push({ event: `${c[2]} ${c[4]} ${c[5]}`, changes: detail });
  }
  return out;
}

test("the checker's to-do list follows the maker's changes by itself; the history shows them", async () => {
  await login(checker, hostA.url, "checker");
  await expect(ctl(checker, "FrmMain")).toBeVisible();
  await ctl(checker, "MnuFormula").click();
  await ctl(checker, "MnuTodo").click();
  await expect(todo()).toBeVisible();
  const count = await todoRows().count();

  // The maker, in his own browser on the other host, adds a setting in the settings browser.
  await login(maker, hostB.url, "maker");
  await openBrowser(maker);
  // With "show all", the demo data's six settings of this kind (the helper tells the new row by them).
  await expect(listRows(maker)).toHaveCount(6);
  const { start } = await addCustomSetting(maker);
  await shot(maker, "history-maker-added");

  // The checker did nothing: his list has the addition on top.
  await expect(todoRows()).toHaveCount(count + 1);
  const first = todoRows().first();
  await expect(first.locator("[role=gridcell]", { hasText: /^新增$/ })).toHaveCount(1);
  await expect(first.locator("[role=gridcell]", { hasText: /^张制单$/ })).toHaveCount(1);
  await expect(first.locator("[role=gridcell]", { hasText: new RegExp(`^${start}$`) }).first()).toBeVisible();
  await shot(checker, "history-todo-live-added");

  // He verifies it from the list; then the maker changes the yield, and the change comes back.
  await first.locator("[role=gridcell]", { hasText: start }).first().dblclick();
  await expect(ctl(checker, "BBtnOK")).toHaveText("复核");
  await ctl(checker, "BBtnOK").click();
  await expect(ctl(checker, "FrmDwjzgsList_Edit")).toHaveCount(0);
  await expect(todoRows()).toHaveCount(count);

  const mine = () => listRows(maker).filter({ has: maker.locator("[role=gridcell]", { hasText: start }) });
  await ctl(maker, "btnRefresh").click();
  await expect(mine().locator("[role=gridcell]", { hasText: /^复核$/ })).toHaveCount(1);
  await mine().locator("[role=gridcell]", { hasText: start }).first().click();
  await ctl(maker, "btnEdit").click();
  await expect(editor(maker)).toBeVisible();
  await setYield(maker, "6");
  await ctl(maker, "BBtnOK").click();
  await expect(editor(maker)).toHaveCount(0);

  await expect(todoRows()).toHaveCount(count + 1);
  await expect(todoRows().first().locator("[role=gridcell]", { hasText: /^修改$/ })).toHaveCount(1);
  await shot(checker, "history-todo-live-modified");

  // The history from the to-do list's button.
  await todoRows().first().locator("[role=gridcell]", { hasText: start }).first().click();
  await ctl(checker, "BtnHistory").click();
  await expect(history()).toBeVisible();
  const caption = await history().getAttribute("aria-label");
  if (!new RegExp(`^修改历史 — 单位净值公式设置 \\d+（账套 1001，分级基金代码 \\d+，${start}至`).test(caption))
    throw new Error(`caption: ${caption}`);
  await expect(events()).toHaveCount(3);
  // The newest event is current, with its changed fields.
  await expect(events().last()).toHaveAttribute("aria-current", "true");
  await expect(changes()).toHaveCount(2);
  await shot(checker, "history-from-todo");
  const story = await historyText();
  const eventsOnly = story.map((e) => e.event);
  if (JSON.stringify(eventsOnly) !== JSON.stringify(["新增 张制单 新增", "复核 李复核 复核", "修改 张制单 修改"]))
    throw new Error(`events: ${JSON.stringify(story)}`);
  if (!story[0].changes.includes("预期年化收益率(%)  4.5")) throw new Error(`the addition: ${JSON.stringify(story[0])}`);
  if (JSON.stringify(story[2].changes) !== JSON.stringify(["状态 复核 修改", "预期年化收益率(%) 4.5 6"]))
    throw new Error(`the change: ${JSON.stringify(story[2])}`);
  // Read-only, and Esc closes it.
  await events().first().locator("[role=gridcell]").first().click();
  await checker.keyboard.press("Escape");
  await expect(history()).toHaveCount(0);

  // The same from the settings browser's context menu on the checker's side.
  await openBrowser(checker);
  await expect(listRows(checker)).toHaveCount(7);
  const row = () => listRows(checker).filter({ has: checker.locator("[role=gridcell]", { hasText: start }) });
  await row().locator("[role=gridcell]", { hasText: start }).first().click();
  await expect(row()).toHaveAttribute("aria-current", "true");
  await row().locator("[role=gridcell]", { hasText: start }).first().click({ button: "right" });
  await checker.locator('[data-name="MIHistory"]').click();
  await expect(history()).toBeVisible();
  await expect(history()).toHaveAttribute("aria-label", caption);
  await expect(events()).toHaveCount(3);
  await expect(changes().filter({ hasText: "预期年化收益率(%)" }).locator("[role=gridcell]")).toHaveText([
    "预期年化收益率(%)", "4.5", "6"]);
  await shot(checker, "history-from-browser");
  await expect(history().locator('[data-name="LblChanges"]')).toHaveText("变更内容（原值 → 新值）");
  await checker.keyboard.press("Escape");
  await expect(history()).toHaveCount(0);

  // A setting the demo data stored directly has no events, and the window says so.
  const seeded = () => listRows(checker).filter({ has: checker.locator("[role=gridcell]", { hasText: /^150002$/ }) });
  await seeded().locator("[role=gridcell]", { hasText: /^150002$/ }).first().click();
  await expect(seeded()).toHaveAttribute("aria-current", "true");
  await seeded().locator("[role=gridcell]", { hasText: /^150002$/ }).first().click({ button: "right" });
  await checker.locator('[data-name="MIHistory"]').click();
  await expect(history()).toBeVisible();
  await expect(events()).toHaveCount(0);
  await expect(history().locator('[data-name="LblChanges"]')).toHaveText(
    "日志中没有该记录的修改事件（它不是通过本系统的修改保存的）");
});
