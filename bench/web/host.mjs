// The server's part of a click on the module's own screens in kxhost (a fresh demo data folder): the
// unit NAV formula settings list, then its editor open over it. For each: the snapshot's size, and
// from an input's request sent to its answer's first byte (the browser's resource timing) against the
// same of a bare GET /api/snapshot, medians and 95th percentiles.
// Usage: node bench/web/host.mjs [rounds]   (KXHOST: the kxhost to run; default build/test's)
import path from "node:path";

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
const { startHost, startBrowser, ctl, login } = await import(path.join(root, "tests/e2e/harness.mjs"));

const rounds = Number(process.argv[2] || 40);
const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(s.length * q))];
};

// Sends clicks with send(i) one at a time, each followed by a bare snapshot call, and answers the
// first-byte waits of both.
async function measure(page, send) {
  await page.evaluate(() => { performance.setResourceTimingBufferSize(100000); performance.clearResourceTimings(); });
  for (let i = 0; i < rounds; i++) {
    await send(i);
    await page.evaluate(async () => { await (await fetch("/api/snapshot")).text(); });
  }
  return page.evaluate(() => {
    const of = (p) => performance.getEntriesByType("resource").filter((e) => new URL(e.name).pathname === p)
      .map((e) => e.responseStart - e.requestStart);
    return { input: of("/api/input"), snapshot: of("/api/snapshot") };
  });
}

const snapshotBytes = (page) => page.evaluate(async () => (await (await fetch("/api/snapshot")).text()).length);

function report(name, bytes, w) {
  console.log(`${name.padEnd(22)} snapshot ${(bytes / 1024).toFixed(1).padStart(6)} KB  first byte median ` +
    `${quantile(w.input, 0.5).toFixed(2)} ms (bare ${quantile(w.snapshot, 0.5).toFixed(2)} ms), p95 ` +
    `${quantile(w.input, 0.95).toFixed(2)} ms (bare ${quantile(w.snapshot, 0.95).toFixed(2)} ms), ${w.input.length} inputs`);
}

const host = await startHost();
const browser = await startBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await login(page, host.url);
  await ctl(page, "FrmMain").waitFor();
  await ctl(page, "MnuFormula").click();
  await ctl(page, "MnuDwjzgs").click();
  const rows = page.locator('[data-name="DBGridEh1"] [role=row][aria-rowindex]');
  await rows.nth(3).waitFor();
  // Row clicks in the list, on its rows in turn.
  const list = await measure(page, async (i) => {
    const answered = page.waitForResponse((r) => new URL(r.url()).pathname === "/api/input");
    await rows.nth(i % 4).click();
    await answered;
  });
  report("list, row click", await snapshotBytes(page), list);

  // The editor over the list: clicks into its fields in turn.
  await page.locator('[data-name="DBGridEh1"]').click({ button: "right", position: { x: 300, y: 200 } });
  await page.locator('[data-name="NacAdd"]').click();
  await ctl(page, "FrmDwjzgsList_Edit").waitFor();
  const fields = ["edtYqnhsyl", "cbbfjjjdm"];
  const editor = await measure(page, async (i) => {
    const answered = page.waitForResponse((r) => new URL(r.url()).pathname === "/api/input");
    await ctl(page, fields[i % fields.length]).click();
    await answered;
  });
  report("editor, field click", await snapshotBytes(page), editor);
} finally {
  await browser.close();
  await host.stop();
}
