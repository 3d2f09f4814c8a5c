// A small waiting assertion layer over playwright-core locators (the test runner's own expect
// belongs to another package): every check retries until it holds or the time is up.
const TIMEOUT = Number(process.env.KX_E2E_TIMEOUT || 10000);

async function until(check, describe) {
  const end = Date.now() + TIMEOUT;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last.ok) return;
    } catch (e) {
      last = { ok: false, actual: e.message };
    }
    if (Date.now() > end) throw new Error(`${describe()}: got ${JSON.stringify(last.actual)}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

const eq = (a, b) => JSON.stringify(a) === JSON.stringify(b);

export function expect(locator) {
  const make = (negate) => {
    const wrap = (fn, what) => until(async () => {
      const r = await fn();
      return { ok: negate ? !r.ok : r.ok, actual: r.actual };
    }, () => `${locator}${negate ? " not" : ""} ${what}`);
    return {
      toBeVisible: () => wrap(async () => ({ ok: await locator.isVisible(), actual: "hidden" }), "visible"),
      toHaveCount: (n) => wrap(async () => { const c = await locator.count(); return { ok: c === n, actual: c }; }, `count ${n}`),
      toHaveText: (t) => wrap(async () => {
        const actual = Array.isArray(t) ? (await locator.allTextContents()).map((s) => s.trim())
          : ((await locator.first().textContent({ timeout: 500 })) ?? "").trim();
        return { ok: eq(actual, t), actual };
      }, `text ${JSON.stringify(t)}`),
      toHaveValue: (v) => wrap(async () => { const a = await locator.inputValue({ timeout: 500 }); return { ok: a === v, actual: a }; }, `value ${v}`),
      toHaveAttribute: (name, v) => wrap(async () => {
        const a = await locator.first().getAttribute(name, { timeout: 500 });
        return { ok: a === v, actual: a };
      }, `attribute ${name}=${v}`),
      toHaveClass: (re) => wrap(async () => {
        const a = await locator.first().getAttribute("class", { timeout: 500 });
        return { ok: re.test(a ?? ""), actual: a };
      }, `class ${re}`),
      toBeChecked: () => wrap(async () => ({ ok: await locator.isChecked({ timeout: 500 }), actual: "unchecked" }), "checked"),
      toBeFocused: () => wrap(async () => ({ ok: await locator.evaluate((e) => e === document.activeElement), actual: "not focused" }), "focused"),
    };
  };
  const m = make(false);
  m.not = make(true);
  return m;
}

expect.poll = (fn) => ({
  toBe: (v) => until(async () => { const a = await fn(); return { ok: eq(a, v), actual: a }; }, () => `poll ${v}`),
});
