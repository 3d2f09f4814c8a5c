// Browser figures of the web front end, measured side by side in one run (the machine is shared, so
// only the ratios are meant to be compared):
//   click: a click on a check box until the page shows the label its handler changed, against a bare
//          authenticated API round trip (GET /api/snapshot) from the same page;
//   scroll: a jump to a random place in a 1,000,000-row grid until its rows are drawn, against the
//          same jumps in a 1,000-row grid;
//   row click: a mouse click on another visible row of the 1,000,000-row grid until that row is drawn
//          as the current one (median and 95th percentile), against the same bare API round trip;
//          and the server's part of it, from the input's request sent to its answer's first byte
//          (the browser's resource timing), against the same of the bare calls.
// Usage: node bench/web/bench.mjs [rounds]   (KXWEB_DEMO: the demo server; default build/web's)
import path from "node:path";
import { createRequire } from "node:module";

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
const require = createRequire(path.join(root, "tests/e2e/package.json"));
process.env.KXWEB_DEMO ||= path.join(root, "build/web/shell/web/kxweb_demo");
const { startServer, startBrowser, ctl, login } = await import(path.join(root, "tests/e2e/harness.mjs"));
require.resolve("playwright-core");

const rounds = Number(process.argv[2] || 40);
const quantile = (xs, q) => {
  const s = xs.filter((x) => !Number.isNaN(x)).sort((a, b) => a - b);
  if (s.length < xs.length) console.error(`${xs.length - s.length} measurements timed out`);
  return s[Math.min(s.length - 1, Math.floor(s.length * q))];
};
const median = (xs) => quantile(xs, 0.5);

async function openGrid(page, url) {
  await login(page, url);
  await ctl(page, "BtnGrid").click();
  await ctl(page, "GrdFunds").locator("[role=row]").first().waitFor();
}

// One jump: sets the scroll position and waits for the grid's next drawn window.
function jump(page, fraction) {
  return page.evaluate((f) => new Promise((resolve) => {
    const grid = document.querySelector('[data-name="GrdFunds"]');
    const s = grid.querySelector(".g-scroll");
    const t0 = performance.now();
    grid.addEventListener("gridwindow", () => requestAnimationFrame(() => resolve(performance.now() - t0)), { once: true });
    setTimeout(() => resolve(Number.NaN), 10000);
    s.scrollTop = Math.round(f * (s.scrollHeight - s.clientHeight));
  }), fraction);
}

const log = (m) => console.error(`[${new Date().toISOString().slice(11, 19)}] ${m}`);
const big = await startServer({ rows: 1000000 });
const small = await startServer({ rows: 1000 });
const browser = await startBrowser();
try {
  const pBig = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const pSmall = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  log("opening grids");
  await openGrid(pBig, big.url);
  log("big grid open");
  await openGrid(pSmall, small.url);

  // The last of the million rows is reachable.
  await pBig.evaluate(() => { const s = document.querySelector('[data-name="GrdFunds"] .g-scroll'); s.scrollTop = s.scrollHeight; });
  await ctl(pBig, "GrdFunds").locator('[role=row][aria-rowindex="1000000"]').waitFor({ timeout: 30000 });

  log("last row reached");
  const scrollBig = [], scrollSmall = [];
  for (let i = 0; i < rounds; i++) {
    // The same spread of positions for both grids, each far from the one before.
    const f = 0.02 + 0.96 * (((i + 1) * 7919) % 997) / 997;
    scrollBig.push(await jump(pBig, f));
    scrollSmall.push(await jump(pSmall, f));
  }

  // Row clicks in the big grid: each on a visible row other than the current one, timed from the
  // mouse press to the frame after that row is drawn as current.
  const bareApi = () => pBig.evaluate(async () => {
    const t = performance.now();
    await (await fetch("/api/snapshot")).text();
    return performance.now() - t;
  });
  const rowClicks = [], rowBare = [];
  await pBig.evaluate(() => { performance.setResourceTimingBufferSize(100000); performance.clearResourceTimings(); });
  for (let i = 0; i < rounds; i++) {
    rowClicks.push(await pBig.evaluate((n) => new Promise((resolve) => {
      const grid = document.querySelector('[data-name="GrdFunds"]');
      const rows = [...grid.querySelectorAll('[role=row][aria-rowindex]')].filter((r) => r.getAttribute("aria-current") !== "true");
      const target = rows[n % Math.max(1, rows.length - 2) + 1] || rows[0];
      const recNo = target.getAttribute("aria-rowindex");
      const box = target.getBoundingClientRect();
      const t0 = performance.now();
      const watch = new MutationObserver(() => {
        const now = grid.querySelector(`[role=row][aria-rowindex="${recNo}"]`);
        if (now && now.getAttribute("aria-current") === "true") {
          watch.disconnect();
          requestAnimationFrame(() => resolve(performance.now() - t0));
        }
      });
      watch.observe(grid, { childList: true, subtree: true, attributes: true });
      const at = { bubbles: true, clientX: box.left + box.width / 2, clientY: box.top + box.height / 2, button: 0 };
      target.dispatchEvent(new MouseEvent("mousedown", at));
      target.dispatchEvent(new MouseEvent("mouseup", at));
      target.dispatchEvent(new MouseEvent("click", at));
      setTimeout(() => resolve(Number.NaN), 10000);
    }), i * 7));
    rowBare.push(await bareApi());
  }

  // The server's part of a row click: from the request sent to the answer's first byte, for the
  // clicks' POST /api/input against the bare calls' GET /api/snapshot.
  const waits = await pBig.evaluate(() => {
    const of = (p) => performance.getEntriesByType("resource").filter((e) => new URL(e.name).pathname === p)
      .map((e) => e.responseStart - e.requestStart);
    return { input: of("/api/input"), snapshot: of("/api/snapshot") };
  });

  // Click round trips on the sample form's check box.
  const page = pSmall;
  await page.locator('[data-name="FrmGrid"] .close').click();
  await ctl(page, "BtnSample").click();
  await ctl(page, "ChkActive").waitFor();
  const clicks = [], bare = [];
  for (let i = 0; i < rounds; i++) {
    // From the click event in the page to the frame after the label's new text is drawn.
    clicks.push(await page.evaluate(() => new Promise((resolve) => {
      const label = () => document.querySelector('[data-name="LblCheck"]');
      const before = label().textContent;
      const t0 = performance.now();
      const watch = new MutationObserver(() => {
        if (label() && label().textContent !== before) {
          watch.disconnect();
          requestAnimationFrame(() => resolve(performance.now() - t0));
        }
      });
      watch.observe(document.querySelector("#desktop"), { childList: true, subtree: true, characterData: true });
      document.querySelector('[data-name="ChkActive"]').click();
      setTimeout(() => resolve(Number.NaN), 10000);
    })));
    bare.push(await page.evaluate(async () => {
      const t = performance.now();
      await (await fetch("/api/snapshot")).text();
      return performance.now() - t;
    }));
  }

  const row = (name, a, b, label) => console.log(
    `${name.padEnd(34)} median ${median(a).toFixed(1).padStart(7)} ms  vs ${label} ${median(b).toFixed(1).padStart(7)} ms  ratio ${(median(a) / median(b)).toFixed(2)}`);
  console.log(`rounds: ${rounds}`);
  row("scroll jump, 1,000,000 rows", scrollBig, scrollSmall, "1,000 rows");
  row("click to redrawn page", clicks, bare, "bare API call");
  row("row click, 1,000,000 rows", rowClicks, rowBare, "bare API call");
  row("row click: server's first byte", waits.input, waits.snapshot, "bare API call");
  console.log(`${"row click: server's first byte".padEnd(34)} p95    ${quantile(waits.input, 0.95).toFixed(1).padStart(7)} ms  vs bare API call p95 ${quantile(waits.snapshot, 0.95).toFixed(1).padStart(7)} ms`);
  console.log(`${"row click, 1,000,000 rows".padEnd(34)} p95    ${quantile(rowClicks, 0.95).toFixed(1).padStart(7)} ms  vs bare API call p95 ${quantile(rowBare, 0.95).toFixed(1).padStart(7)} ms`);
} finally {
  await browser.close();
  await big.stop();
  await small.stop();
}
