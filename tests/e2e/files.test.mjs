import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { startServer, startBrowser, ctl, login, shot, artifacts } from "./harness.mjs";
import { expect } from "./expect.mjs";

let server, browser, page;

before(async () => {
  server = await startServer({ rows: 3000 });
  browser = await startBrowser();
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, acceptDownloads: true });
  page = await context.newPage();
  page.on("pageerror", (e) => { throw e; });
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

test("a list's export downloads a workbook of every row under the list's name", async () => {
  await login(page, server.url);
  await ctl(page, "BtnListSample").click();
  const list = ctl(page, "FrmListFrameSample");
  await expect(list.locator('[data-name="DBGridEh1"]')).toHaveAttribute("aria-rowcount", "3000");
  const [download] = await Promise.all([page.waitForEvent("download"), ctl(page, "BtnExport").click()]);
  assert.equal(download.suggestedFilename(), "列表示例_全部.xlsx");
  const saved = path.join(artifacts, "列表示例_全部.xlsx");
  await download.saveAs(saved);
  const sheet = execFileSync("unzip", ["-p", saved, "xl/worksheets/sheet1.xml"], { maxBuffer: 64 << 20 }).toString();
  assert.equal((sheet.match(/<row /g) || []).length, 3002);  // title, column titles, every row
  assert.ok(sheet.includes("分级基金代码") && sheet.includes("153000"));
  await expect.poll(async () => (await ctl(page, "FileNote").textContent()).includes("已导出“列表示例_全部.xlsx”，共 3000 行。"))
    .toBe(true);
  await shot(page, "export-note");
  // Served once: the same address gives nothing the second time.
  // The note drops its link once the snapshot marks the file taken, so ask for the download's own address.
  const again = await page.evaluate(async (href) => (await fetch(href)).status, download.url());
  assert.equal(again, 404);
  await expect(ctl(page, "FileNote").locator("a")).toHaveCount(0);
  await ctl(page, "FileNote").locator("button").click();
  await expect(ctl(page, "FileNote")).toHaveCount(0);
});

test("a list's print shows a paged preview and opens the PDF for printing", async () => {
  await ctl(page, "BtnPrint").click();
  const preview = ctl(page, "FilePreview");
  await expect(preview).toBeVisible();
  const label = ctl(page, "PageLabel");
  await expect.poll(async () => /^第 1 页 共 \d+ 页$/.test(await label.textContent())).toBe(true);
  const pages = Number((await label.textContent()).match(/共 (\d+) 页/)[1]);
  assert.ok(pages >= 3000 / 60, `pages: ${pages}`);
  const image = preview.locator("img");
  await expect.poll(() => image.evaluate((i) => i.complete && i.naturalWidth > 500)).toBe(true);
  await shot(page, "print-preview");
  await ctl(page, "BtnNextPage").click();
  await expect(label).toHaveText(`第 2 页 共 ${pages} 页`);
  await ctl(page, "BtnLastPage").click();
  await expect(label).toHaveText(`第 ${pages} 页 共 ${pages} 页`);
  assert.ok(await ctl(page, "BtnNextPage").isDisabled());
  const pdf = await page.evaluate(async (href) => {
    const r = await fetch(href);
    const bytes = new Uint8Array(await r.arrayBuffer());
    return { type: r.headers.get("content-type"), head: String.fromCharCode(...bytes.slice(0, 5)),
      disposition: r.headers.get("content-disposition") };
  }, await ctl(page, "BtnPrintPdf").getAttribute("href"));
  assert.equal(pdf.type, "application/pdf");
  assert.equal(pdf.head, "%PDF-");
  assert.ok(pdf.disposition.startsWith("inline;"), pdf.disposition);
  await ctl(page, "BtnClosePreview").click();
  await expect(preview).toHaveCount(0);
});
