// Every screen of the host shell at the two browser sizes an operator works at: nothing may lie outside
// the work area or outside its own window. Screenshots of each land in the artifacts.
import { test, before, after } from "node:test";
import { openHost, closeHost, ctl, login, shot } from "./harness.mjs";
import { expect } from "./expect.mjs";

let host, browser, page;
const SIZES = [[1024, 600], [1920, 1080]];

before(async () => {
  ({ host, browser, page } = await openHost({ width: 1024, height: 600 }));
});

after(() => closeHost({ host, browser }));

const formIds = () => page.locator(".form:not(.main)").evaluateAll((n) => n.map((f) => f.dataset.id));

// Runs the action and answers the window it opened: its locator, and a label of its name (its class
// and caption for a window without one).
async function opened(action) {
  const before = new Set(await formIds());
  await action();
  let id;
  try {
    await expect.poll(async () => { id = (await formIds()).find((n) => !before.has(n)); return !!id; }).toBe(true);
  } catch (e) {
    await shot(page, "screen-not-opened");
    throw e;
  }
  const form = page.locator(`.form[data-id="${id}"]`);
  form.label = (await form.getAttribute("data-name")) || `${await form.getAttribute("data-class")}-${await form.getAttribute("aria-label")}`;
  return form;
}

// What lies outside the work area (a window) or outside its window's client area (a control), by
// name; controls inside a scrolled area (a grid's rows, a scroll box) are left to their scroll bars.
function cutOff() {
  return page.evaluate(() => {
    const out = [];
    const outside = (b, r) => b.left < r.left - 1 || b.top < r.top - 1 || b.right > r.right + 1 || b.bottom > r.bottom + 1;
    const controls = (form, client) => {
      const area = client.getBoundingClientRect();
      for (const c of client.querySelectorAll(".ctl")) {
        if (c.closest(".form") !== form || c.closest(".g-scroll, .TScrollBox > .content, .droplist")) continue;
        const b = c.getBoundingClientRect();
        if (b.width === 0 || b.height === 0 || getComputedStyle(c).visibility === "hidden") continue;
        if (outside(b, area)) out.push(`${form.dataset.name}.${c.dataset.name} ${[b.left, b.top, b.right, b.bottom].map(Math.round)} in ${[area.left, area.top, area.right, area.bottom].map(Math.round)}`);
      }
    };
    const main = document.querySelector(".form.main");
    const work = main.querySelector(":scope > .client");
    if (outside(main.getBoundingClientRect(), { left: 0, top: 0, right: innerWidth, bottom: innerHeight })) out.push("FrmMain");
    controls(main, work);
    for (const f of work.querySelectorAll(".form")) {
      if (outside(f.getBoundingClientRect(), work.getBoundingClientRect())) out.push(f.dataset.name);
      // A window larger than the work area scrolls its client: every control is a scroll away.
      const client = f.querySelector(":scope > .client");
      if (f.classList.contains("scrolled")) {
        const scrolls = client.scrollHeight > client.clientHeight || client.scrollWidth > client.clientWidth;
        if (!scrolls || getComputedStyle(client).overflow !== "auto") out.push(`${f.dataset.name} (no scroll)`);
      } else {
        controls(f, client);
      }
    }
    return out;
  });
}

// The window at each size: nothing cut off, a screenshot of each.
async function look(form, label = form.label) {
  for (const [width, height] of SIZES) {
    await page.setViewportSize({ width, height });
    await expect.poll(async () => {
      const b = await ctl(page, "FrmMain").boundingBox().catch(() => null);
      return b && [b.width, b.height];
    }).toBe([width, height]);
    await expect(form).toBeVisible();
    await expect.poll(cutOff).toBe([]);
    await shot(page, `screen-${label}-${width}x${height}`);
  }
  await page.setViewportSize({ width: SIZES[0][0], height: SIZES[0][1] });
}

// Closes the window by its close button; a question on the way out is answered with its default.
async function close(form) {
  await form.locator(":scope > .caption .close").click();
  const box = page.locator("[role=alertdialog]");
  await expect.poll(async () => {
    if (await box.isVisible()) await box.locator("button.default").click().catch(() => {});
    return form.count();
  }).toBe(0);
}

async function menu(top, item) {
  await ctl(page, top).click();
  await page.locator(`.menu [data-name="${item}"]`).click();
}

async function choose(combo, text) {
  await combo.click();
  await page.locator(".droplist li", { hasText: text }).first().dispatchEvent("mousedown");
}

test("the maker's screens: the lists, the editors, the browser and the to-do list", async () => {
  await login(page, host.url, "maker");
  await expect(ctl(page, "FrmMain")).toBeVisible();
  await look(ctl(page, "FrmMain"), "main");

  const list = await opened(() => menu("MnuFormula", "MnuDwjzgs"));
  await look(list);
  const grid = list.locator('[data-name="DBGridEh1"]').first();
  await grid.click({ position: { x: 200, y: 120 } });
  const editor = await opened(() => page.keyboard.press("Insert"));
  await look(editor);
  const tiers = await opened(() => editor.locator('[data-name="btnJtfs"]').click());
  await look(tiers);
  const tier = await opened(() => tiers.locator('[data-name="ToolButton1"]').click());
  await look(tier);
  await close(tier);
  await close(tiers);
  const expression = await opened(() => choose(ctl(page, "cbbGslx"), "自定义公式"));
  await look(expression);
  await close(expression);
  await close(editor);
  await close(list);

  const specific = await opened(() => menu("MnuFormula", "MnuTDDwjzgs"));
  await look(specific);
  await specific.locator('[data-name="DBGridEh1"]').first().click({ position: { x: 200, y: 120 } });
  const specificEditor = await opened(() => page.keyboard.press("Insert"));
  await look(specificEditor);
  await close(specificEditor);
  await close(specific);

  const settings = await opened(() => menu("MnuFormula", "MnuBrowser"));
  await ctl(page, "cbztbh").click();
  await page.locator(".droplist li").first().dispatchEvent("mousedown");
  await page.keyboard.press("Escape");
  await ctl(page, "chkshowall").click();
  const rows = settings.locator('[data-name="DBGridEh1"] [role=row][aria-rowindex]');
  await expect.poll(async () => (await rows.count()) > 0).toBe(true);
  // The yield shows as its display format says (six decimals, grouped), right-aligned like every number.
  const col = await settings.locator('[data-name="DBGridEh1"] .g-title', { hasText: "预期年化收益率" }).first().getAttribute("data-col");
  // Read at once in the page: a redraw replaces the cells.
  const yields = () => settings.locator('[data-name="DBGridEh1"]').first().evaluate((g, c) =>
    [...g.querySelectorAll(`[role=row][aria-rowindex] [role=gridcell][data-col="${c}"]`)]
      .map((x) => [x.textContent, getComputedStyle(x).textAlign]), col);
  await expect.poll(async () => {
    const y = await yields();
    return y.length > 0 && y.every(([t, a]) => /^-?\d{1,3}(,\d{3})*\.\d{6}$/.test(t) && a === "right");
  }).toBe(true);
  await look(settings);
  await close(settings);

  const todo = await opened(() => menu("MnuFormula", "MnuTodo"));
  await look(todo);
  await close(todo);

  const password = await opened(() => menu("MnuSystem", "MnuChangePassword"));
  await look(password);
  await close(password);
  await ctl(page, "LogOut").click();
  await expect(page.locator("#login")).toBeVisible();
});

test("the administrator's screens: operators and every master data list with its editor", async () => {
  await login(page, host.url, "admin");
  await expect(ctl(page, "FrmMain")).toBeVisible();
  const operators = await opened(() => menu("MnuAdmin", "MnuOperators"));
  await look(operators);
  const operator = await opened(() => operators.locator('[data-name="BtnAdd"]').click());
  await look(operator);
  await close(operator);
  await close(operators);

  await ctl(page, "MnuAdmin").click();
  const masters = await page.locator('.menu [data-name^="MnuMaster"]').evaluateAll((n) => n.map((x) => x.dataset.name));
  await page.keyboard.press("Escape");
  for (const item of masters) {
    const master = await opened(() => menu("MnuAdmin", item));
    await look(master, item.replace(/^Mnu/, "List"));
    if (item === masters[0]) {
      const edit = await opened(() => master.locator('[data-name="BtnAdd"]').click());
      await look(edit);
      await close(edit);
      const importer = await opened(() => master.locator('[data-name="BtnImport"]').click());
      await look(importer);
      await close(importer);
    }
    await close(master);
  }
});
