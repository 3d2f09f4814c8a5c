// A host shell here and the business service server in a network namespace of its own, over TLS: while
// the link between them is cut, a screen's action shows the screen's own message box within the
// client's limits; once the link is back the same action works, in the same session.
import { test, before, after } from "node:test";
import { readFileSync } from "node:fs";
import https from "node:https";
import { startNamespace, startService, startHost, startBrowser, newPage, ctl, login, shot } from "./harness.mjs";
import { expect } from "./expect.mjs";
import { openBrowser, rows } from "./settingsbrowser.mjs";

// Short limits, so that a cut shows quickly (the defaults are 5 s to connect and 15 s of silence).
const settings = { ConnectTimeout: 2, LinkTimeout: 2 };
let net, service, host, browser, page;

// A call to the server straight from here, over its TLS: answers the JSON it answered.
function serve(path, body, token) {
  return new Promise((resolve, reject) => {
    const request = https.request({ host: service.address, port: service.port, path, method: "POST",
      ca: readFileSync(service.caFile), headers: { "Content-Type": "application/json",
        ...(token ? { Authorization: `Bearer ${token}` } : {}) } }, (response) => {
      let text = "";
      response.on("data", (d) => { text += d; });
      response.on("end", () => resolve(JSON.parse(text)));
    });
    request.on("error", reject);
    request.end(JSON.stringify(body));
  });
}

// A setting added by the maker of another desk, which the shell's next read of the list shows.
async function addElsewhere() {
  const { token } = await serve("/api/login", { code: "maker", password: "e2e-pass" });
  const { status: id } = await serve("/api/call", { method: "GetID_Dwjzgssz", params: "" }, token);
  const params = `<Param ID="${id}" verify="1" ztbh="1001" bdate="21500101" gslx="99" edate="21500101" Jtts="0" ` +
    `fjjjdm="150001" yqnhsyl="4.5" l_dwjzgsid="0"><![CDATA[[收益率]/365]]></Param>`;
  const added = await serve("/api/call", { method: "Add_Dwjzgssz_Item", params }, token);
  if (added.status !== id) throw new Error(`the addition was refused: ${added.error}`);
}

before(async () => {
  net = startNamespace();
  if (net.unavailable) return;
  await net.ready();
  service = await startService({ port: 7070, netns: net });
  host = await startHost({ service, settings });
  browser = await startBrowser();
  page = await newPage(browser, { width: 1400, height: 860 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
  await service?.stop();
  if (!net?.unavailable) net?.remove();
});

test("a cut link: the screen's message box says so in time, and once the link is back the same action works", async (t) => {
  if (net.unavailable) {
    t.skip(`no network namespace: ${net.unavailable}`);
    return;
  }
  await login(page, host.url, "maker");
  await openBrowser(page);
  const shown = await rows(page).count();
  const message = page.locator(".msgbox .text", { hasText: `无法连接业务服务 ${service.address}:${service.port}（` });

  net.cut();
  const cut = Date.now();
  await ctl(page, "btnRefresh").click();
  await expect(message).toBeVisible({ timeout: 20000 });
  const toMessage = Date.now() - cut;
  await shot(page, "linkcut-message");
  await page.locator(".msgbox button").first().click();
  await expect(message).toHaveCount(0);

  // The failed refresh left the list as it was; the one after the restore reads the server's list,
  // with a setting added meanwhile at another desk.
  await expect(rows(page)).toHaveCount(shown);
  await net.restore(service.port);
  const restored = Date.now();
  await addElsewhere();
  await ctl(page, "btnRefresh").click();
  await expect(rows(page)).toHaveCount(shown + 1);
  const toAnswer = Date.now() - restored;
  await expect(page.locator(".msgbox")).toHaveCount(0);
  await shot(page, "linkcut-restored");
  console.log(`figures: cut to the message box ${(toMessage / 1000).toFixed(2)} s (LinkTimeout ${settings.LinkTimeout} s), ` +
    `restore to the refreshed list ${(toAnswer / 1000).toFixed(2)} s`);
});
