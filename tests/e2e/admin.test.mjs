// The host's administration in the browser: the first run's administrator, master data, an operator
// with rights who then logs in and sees only his account sets.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { startHost, startBrowser, ctl, login, shot } from "./harness.mjs";
import { expect } from "./expect.mjs";

let host, browser, page;

before(async () => {
  host = await startHost({ demo: false });
  browser = await startBrowser();
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  page = await context.newPage();
  page.on("pageerror", (e) => { throw e; });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

async function type(form, name, text) {
  const edit = ctl(page, form).locator(`[data-name="${name}"]`);
  await edit.click();
  await expect(edit).toBeFocused();
  await page.keyboard.type(text);
  // A password edit shows its mask only.
  if ((await edit.getAttribute("type")) !== "password") await expect(edit).toHaveValue(text);
}

async function menu(top, item) {
  await ctl(page, top).click();
  await page.locator(`.menu [data-name="${item}"]`).click();
}

const button = (form, name) => ctl(page, form).locator(`[data-name="${name}"]`);
const rowCell = (form, grid, row, col) =>
  ctl(page, form).locator(`[data-name="${grid}"] [role=row][aria-rowindex="${row}"] [role=gridcell][data-col="${col}"]`);

test("the first run asks for the administrator instead of a log-in", async () => {
  await page.goto(host.url);
  const setup = page.locator("#setup");
  await expect(setup).toBeVisible();
  await expect(page.locator("#login")).not.toBeVisible();
  await shot(page, "admin-first-run");
  await setup.locator("[name=code]").fill("root");
  await setup.locator("[name=name]").fill("系统管理员");
  await setup.locator("[name=password]").fill("short");
  await setup.locator("[name=password2]").fill("short");
  await setup.locator("button[type=submit]").click();
  await expect(setup.locator(".login-error")).toHaveText("密码至少需要8个字符");
  await setup.locator("[name=password]").fill("root-pass-1");
  await setup.locator("[name=password2]").fill("root-pass-2");
  await setup.locator("button[type=submit]").click();
  await expect(setup.locator(".login-error")).toHaveText("两次输入的密码不一致");
  await setup.locator("[name=password2]").fill("root-pass-1");
  await setup.locator("button[type=submit]").click();
  await expect(ctl(page, "FrmMain")).toBeVisible();
  await expect(ctl(page, "LblAccountSets")).toHaveText("当前操作员还没有可用的账套，请系统管理员授权");
  // Set up once: the page now asks for a log-in.
  const again = await page.evaluate(async () => (await fetch("/api/setup")).json());
  assert.equal(again.needed, false);
});

test("the administrator enters account sets", async () => {
  await menu("MnuAdmin", "MnuMasterAccountSet");
  await expect(ctl(page, "FrmMasterAccountSet")).toBeVisible();
  for (const [code, name] of [["3001", "新分级基金"], ["3002", "另一分级基金"]]) {
    await button("FrmMasterAccountSet", "BtnAdd").click();
    await expect(ctl(page, "FrmMasterEdit")).toBeVisible();
    await type("FrmMasterEdit", "Edtl_ztbh", code);
    await type("FrmMasterEdit", "Edtvc_name", name);
    // The type is a drop-down of the known types.
    await button("FrmMasterEdit", "Cbvc_type").locator(".arrow").click();
    await expect(page.locator(".droplist li")).toHaveText(["分级基金", "证券投资基金"]);
    await page.locator(".droplist li", { hasText: "分级基金" }).first().dispatchEvent("mousedown");
    await expect(button("FrmMasterEdit", "Cbvc_type").locator(".text")).toHaveValue("分级基金");
    await button("FrmMasterEdit", "BtnOK").click();
    await expect(ctl(page, "FrmMasterEdit")).toHaveCount(0);
  }
  await expect(rowCell("FrmMasterAccountSet", "GrdList", 2, 1)).toHaveText("另一分级基金");
  await shot(page, "admin-account-sets");
  // A duplicate is refused with the service's message and the dialog keeps the input.
  await button("FrmMasterAccountSet", "BtnAdd").click();
  await type("FrmMasterEdit", "Edtl_ztbh", "3001");
  await type("FrmMasterEdit", "Edtvc_name", "重复");
  // A type of the firm's own is taken too.
  await button("FrmMasterEdit", "Cbvc_type").locator(".text").click();
  await page.keyboard.type("货币市场基金");
  await button("FrmMasterEdit", "BtnOK").click();
  await expect(page.locator(".msgbox .text")).toHaveText("账套“3001”已经存在");
  await page.locator(".msgbox button").click();
  await expect(ctl(page, "FrmMasterEdit").locator('[data-name="Edtvc_name"]')).toHaveValue("重复");
  await button("FrmMasterEdit", "BtnCancel").click();
  await ctl(page, "FrmMasterAccountSet").locator(".caption .close").click();
});

test("graded fund codes are entered per account set: the chosen one's codes are listed and added to", async () => {
  await menu("MnuAdmin", "MnuMasterGradedFund");
  const form = "FrmMasterGradedFund";
  await expect(ctl(page, form)).toBeVisible();
  const rows = () => ctl(page, form).locator('[data-name="GrdList"] [role=row][aria-rowindex]');
  const pick = async (text) => {
    await button(form, "CbAccountSet").click();
    await page.locator(".droplist li", { hasText: text }).dispatchEvent("mousedown");
    await expect(button(form, "CbAccountSet").locator(".text")).toHaveText(text);
  };
  for (const [book, code] of [["3001 新分级基金", "150101"], ["3002 另一分级基金", "150201"]]) {
    await pick(book);
    await button(form, "BtnAdd").click();
    await expect(ctl(page, "FrmMasterEdit").locator('[data-name="Edtl_ztbh"]')).toHaveValue(book.slice(0, 4));
    await type("FrmMasterEdit", "Edtvc_fjjjdm", code);
    await type("FrmMasterEdit", "Edtvc_fjjjmc", `${book.slice(5)}A`);
    await button("FrmMasterEdit", "BtnOK").click();
    await expect(ctl(page, "FrmMasterEdit")).toHaveCount(0);
    await expect(rows()).toHaveCount(1);
    await expect(rowCell(form, "GrdList", 1, 1)).toHaveText(code);
  }
  await shot(page, "admin-graded-funds");
  await pick("(全部)");
  await expect(rows()).toHaveCount(2);
  await ctl(page, form).locator(".caption .close").click();
});

test("a formula's statement is edited in a memo that wraps it", async () => {
  await menu("MnuAdmin", "MnuMasterFormulaCatalogue");
  const form = "FrmMasterFormulaCatalogue";
  await expect(ctl(page, form)).toBeVisible();
  await button(form, "BtnAdd").click();
  const statement = "select :en_sy / 365 * :l_ts from dual where fund in (:l_ztbh) and code = ':vc_jjdm'";
  for (const [name, text] of [["Edtl_id", "41"], ["Edtl_gslx", "1"], ["Edtvc_name", "按天计提公式"], ["Edtl_seq", "1"]])
    await type("FrmMasterEdit", name, text);
  const memo = button("FrmMasterEdit", "Memvc_sql");
  await memo.click();
  await page.keyboard.insertText(statement);
  await expect(memo).toHaveValue(statement);
  await shot(page, "admin-formula-statement");
  // Enter saves, as in the one-line edits: a statement is one line.
  await page.keyboard.press("Enter");
  await expect(ctl(page, "FrmMasterEdit")).toHaveCount(0);
  await expect(rowCell(form, "GrdList", 1, 3)).toHaveText(statement);
  await ctl(page, form).locator(".caption .close").click();
});

test("the administrator imports securities: a file with a bad row goes in not at all, the mended one whole", async () => {
  await menu("MnuAdmin", "MnuMasterSecurity");
  await expect(ctl(page, "FrmMasterSecurity")).toBeVisible();
  await button("FrmMasterSecurity", "BtnImport").click();
  await expect(ctl(page, "FrmMasterImport")).toBeVisible();
  const memo = button("FrmMasterImport", "MemImport");
  const header = "证券内码,证券代码,ISIN代码,证券名称,市场代码,市场类别,证券类别\n";
  await memo.click();
  await page.keyboard.insertText(header + "1,600000,CN0001,浦发银行,,1,1\n2,000001,,,SZ,2,1\n");
  await button("FrmMasterImport", "BtnPreview").click();
  await expect(button("FrmMasterImport", "LblPreview")).toHaveText("共2行，其中1行有错误，请改正后再导入");
  await expect(rowCell("FrmMasterImport", "GrdPreview", 2, 1)).toHaveText("错误");
  await expect(rowCell("FrmMasterImport", "GrdPreview", 2, 2)).toHaveText("证券名称不能为空");
  await shot(page, "admin-import-preview");
  await button("FrmMasterImport", "BtnOK").click();
  await expect(page.locator(".msgbox .text")).toHaveText("有1行数据不正确，没有导入任何数据：\n第3行：证券名称不能为空");
  await page.locator(".msgbox button").click();
  await memo.click();
  await page.keyboard.press("Control+a");
  await page.keyboard.insertText(header + "1,600000,CN0001,浦发银行,,1,1\n2,000001,,平安银行,SZ,2,1\n");
  await button("FrmMasterImport", "BtnOK").click();
  await expect(page.locator(".msgbox .text")).toHaveText("已导入2行证券");
  await page.locator(".msgbox button").click();
  await expect(ctl(page, "FrmMasterImport")).toHaveCount(0);
  await expect(rowCell("FrmMasterSecurity", "GrdList", 2, 3)).toHaveText("平安银行");
  await ctl(page, "FrmMasterSecurity").locator(".caption .close").click();
});

// Chooses a file in the import dialog's file chooser, as the user does: a click, or Enter on the button.
async function chooseFile(form, file, { keyboard = false } = {}) {
  const open = keyboard ? button(form, "BtnChooseFile").focus().then(() => page.keyboard.press("Enter"))
    : button(form, "BtnChooseFile").click();
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), open]);
  await chooser.setFiles(file);
}

test("the administrator imports securities from chosen files: CSV in UTF-8 or GBK, and a workbook", async () => {
  await menu("MnuAdmin", "MnuMasterSecurity");
  const list = () => ctl(page, "FrmMasterSecurity").locator('[data-name="GrdList"] [role=row][aria-rowindex]');
  await expect(list()).toHaveCount(2);
  await button("FrmMasterSecurity", "BtnImport").click();
  await expect(ctl(page, "FrmMasterImport")).toBeVisible();
  const header = "证券内码,证券代码,ISIN代码,证券名称,市场代码,市场类别,证券类别\r\n";
  // UTF-8 with a byte order mark; the third line lacks the name.
  const bad = Buffer.from("\uFEFF" + header + "3,600036,,招商银行,SH,1,1\r\n4,600016,,,SH,1,1\r\n");
  await chooseFile("FrmMasterImport", { name: "证券.csv", mimeType: "text/csv", buffer: bad });
  await expect(button("FrmMasterImport", "LblPreview")).toHaveText("“证券.csv”共2行，其中1行有错误，请改正后再导入");
  await expect(rowCell("FrmMasterImport", "GrdPreview", 2, 0)).toHaveText("3");
  await expect(rowCell("FrmMasterImport", "GrdPreview", 2, 2)).toHaveText("证券名称不能为空");
  await expect(rowCell("FrmMasterImport", "GrdPreview", 1, 6)).toHaveText("招商银行");
  await shot(page, "admin-import-file-preview");
  await button("FrmMasterImport", "BtnOK").click();
  await expect(page.locator(".msgbox .text")).toHaveText("有1行数据不正确，没有导入任何数据：\n第3行：证券名称不能为空");
  await page.locator(".msgbox button").click();

  // The mended file in GBK: 招商银行 in code page 936.
  const gbk = Buffer.concat([Buffer.from("l_zqnm,vc_zqdm,vc_zqmc,l_sclb,l_zqlb\n3,600036,"),
    Buffer.from("d5d0c9ccd2f8d0d0", "hex"), Buffer.from(",1,1\n")]);
  await chooseFile("FrmMasterImport", { name: "gbk.csv", mimeType: "text/csv", buffer: gbk }, { keyboard: true });
  await expect(button("FrmMasterImport", "LblPreview")).toHaveText("“gbk.csv”共1行，可以导入");
  await button("FrmMasterImport", "BtnOK").click();
  await expect(page.locator(".msgbox .text")).toHaveText("已导入1行证券");
  await page.locator(".msgbox button").click();
  await expect(list()).toHaveCount(3);
  await expect(rowCell("FrmMasterSecurity", "GrdList", 3, 3)).toHaveText("招商银行");

  // The list's own workbook goes back in as it came out: every row kept, its state column left alone.
  const [download] = await Promise.all([page.waitForEvent("download"), button("FrmMasterSecurity", "BtnExport").click()]);
  assert.equal(download.suggestedFilename(), "证券.xlsx");
  const book = await readFile(await download.path());
  await button("FrmMasterSecurity", "BtnImport").click();
  await chooseFile("FrmMasterImport", { name: "证券.xlsx", mimeType: "application/octet-stream", buffer: book });
  await expect(button("FrmMasterImport", "LblPreview")).toHaveText("“证券.xlsx”共3行，可以导入");
  await expect(rowCell("FrmMasterImport", "GrdPreview", 3, 1)).toHaveText("修改");
  await expect(rowCell("FrmMasterImport", "GrdPreview", 3, 4)).toHaveText("600036");
  await shot(page, "admin-import-workbook");
  await button("FrmMasterImport", "BtnOK").click();
  await expect(page.locator(".msgbox .text")).toHaveText("已导入3行证券");
  await page.locator(".msgbox button").click();
  await expect(list()).toHaveCount(3);

  // A longer file stays with the dialog: the memo shows its first lines, read-only, and the preview
  // reads every row; "清除文件" goes back to pasting.
  await button("FrmMasterSecurity", "BtnImport").click();
  let many = header;
  for (let i = 1; i <= 500; i++) many += `${1000 + i},${700000 + i},,证券${i},SH,1,1\r\n`;
  await chooseFile("FrmMasterImport", { name: "many.csv", mimeType: "text/csv", buffer: Buffer.from(many) });
  const memo = button("FrmMasterImport", "MemImport");
  await expect(button("FrmMasterImport", "LblPreview")).toHaveText("“many.csv”共500行，可以导入");
  await expect(button("FrmMasterImport", "LblFile"))
    .toHaveText(`文件“many.csv”（${Math.ceil(Buffer.byteLength(many) / 1024)} KB），上面是它的开头；要粘贴文本请先清除文件`);
  const shown = await memo.inputValue();
  assert.equal(shown, many.split("\r\n").slice(0, 20).join("\n") + "\n");
  await shot(page, "admin-import-long-file");
  await memo.click();
  await page.keyboard.insertText("x");
  await expect(memo).toHaveValue(shown);
  await button("FrmMasterImport", "BtnClearFile").click();
  await expect(memo).toHaveValue("");
  await expect(button("FrmMasterImport", "LblFile")).toHaveText("");
  await memo.click();
  await page.keyboard.insertText("证券内码,证券代码");
  await expect(memo).toHaveValue("证券内码,证券代码");
  await button("FrmMasterImport", "BtnCancel").click();
  await expect(ctl(page, "FrmMasterImport")).toHaveCount(0);
  await ctl(page, "FrmMasterSecurity").locator(".caption .close").click();
});

test("the administrator adds an operator and grants him one account set", async () => {
  await menu("MnuAdmin", "MnuOperators");
  await expect(ctl(page, "FrmOperators")).toBeVisible();
  await button("FrmOperators", "BtnAdd").click();
  await expect(ctl(page, "FrmOperatorEdit")).toBeVisible();
  await type("FrmOperatorEdit", "EdtCode", "op1");
  await type("FrmOperatorEdit", "EdtName", "操作员一");
  await type("FrmOperatorEdit", "EdtPassword", "op1-pass-1");
  await type("FrmOperatorEdit", "EdtPassword2", "op1-pass-1");
  await shot(page, "admin-operator-add");
  await button("FrmOperatorEdit", "BtnOK").click();
  await expect(ctl(page, "FrmOperatorEdit")).toHaveCount(0);
  await expect(rowCell("FrmOperators", "GrdList", 1, 0)).toHaveText("op1");
  await rowCell("FrmOperators", "GrdList", 1, 1).click();
  await button("FrmOperators", "BtnRights").click();
  await expect(ctl(page, "FrmOperatorRights")).toBeVisible();
  // Ticking "edit" on 3001 also ticks "use".
  await rowCell("FrmOperatorRights", "GrdBooks", 1, 4).click();
  await expect(rowCell("FrmOperatorRights", "GrdBooks", 1, 3).locator("input")).toBeChecked();
  await expect(rowCell("FrmOperatorRights", "GrdBooks", 1, 4).locator("input")).toBeChecked();
  await expect(rowCell("FrmOperatorRights", "GrdBooks", 2, 3).locator("input")).not.toBeChecked();
  await rowCell("FrmOperatorRights", "GrdFunctions", 1, 1).click();
  await shot(page, "admin-rights");
  await button("FrmOperatorRights", "BtnOK").click();
  await expect(ctl(page, "FrmOperatorRights")).toHaveCount(0);
});

test("the new operator logs in and sees only his account set and no administration", async () => {
  await page.locator('[data-name="LogOut"]').click();
  await login(page, host.url, "op1", "op1-pass-1");
  await expect(ctl(page, "FrmMain")).toBeVisible();
  await expect(ctl(page, "LblAccountSets")).toHaveText("可用账套：3001 新分级基金");
  await expect(ctl(page, "MnuAdmin")).toHaveCount(0);
  await shot(page, "admin-operator-main");
});
