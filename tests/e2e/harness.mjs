// Starts the demo server and a headless Chromium for the browser tests.
import { spawn, execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

export const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
export const artifacts = process.env.KX_E2E_ARTIFACTS || path.join(root, "build/e2e-artifacts");

function findChromium() {
  if (process.env.KX_CHROMIUM) return process.env.KX_CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    try { return execFileSync("which", [name], { encoding: "utf8" }).trim(); } catch { /* next */ }
  }
  throw new Error("chromium not found on PATH (scripts/deps.sh installs it)");
}

// The demo server on a free port; resolves once it prints its address.
export function startServer({ rows = 100000, presenceSeconds = 60, loginDelayMs = 300 } = {}) {
  const bin = process.env.KXWEB_DEMO || path.join(root, "build/test/shell/web/kxweb_demo");
  const child = spawn(bin, ["--port", "0", "--rows", String(rows), "--login-delay-ms", String(loginDelayMs),
    "--presence-seconds", String(presenceSeconds), "--web-root", path.join(root, "web")], { stdio: ["ignore", "pipe", "inherit"],
    env: { ...process.env, KXWEB_DEMO_PASSWORD: "e2e-pass", ASAN_OPTIONS: "detect_leaks=0" } });
  return new Promise((resolve, reject) => {
    let out = "";
    child.on("exit", (code) => reject(new Error(`kxweb_demo exited with ${code}: ${out}`)));
    child.stdout.on("data", (d) => {
      out += d;
      const m = /listening (\S+)/.exec(out);
      if (m) resolve({ url: m[1], stop: () => new Promise((r) => { child.once("exit", r); child.kill("SIGTERM"); }) });
    });
  });
}

// The host shell itself (the module's real screens on a fresh database in a folder of its own, with the
// demo data unless demo is false: then the first run asks for its administrator); resolves once it
// prints the address to open. With service ({ port }) it works with that business service server
// instead of a database of its own.
// The service's address and TLS authority come with it (startService); settings adds lines to the
// [Service] section (the client's limits: { ConnectTimeout: 2 }).
export function startHost({ demo = true, service, settings = {} } = {}) {
  const bin = process.env.KXHOST || path.join(root, "build/test/shell/kxhost");
  const data = mkdtempSync(path.join(tmpdir(), "kxhost-e2e-"));
  const args = ["--port", "0", "--data", data];
  if (service) {
    const lines = [`Address=${service.address || "127.0.0.1"}`, `Port=${service.port}`];
    if (service.caFile) lines.push("Tls=1", `CaFile=${service.caFile}`);
    for (const [key, value] of Object.entries(settings)) lines.push(`${key}=${value}`);
    writeFileSync(path.join(data, "kxhost.ini"), `[Service]\n${lines.join("\n")}\n`);
  } else if (demo) args.push("--demo");
  return started(spawn(bin, args, { stdio: ["ignore", "pipe", "inherit"],
    env: { ...process.env, KXHOST_PASSWORD: "e2e-pass", ASAN_OPTIONS: "detect_leaks=0" } }), /(http:\/\/\S+)/, data);
}

// The business service server on a fresh database with the demo data; resolves with its port. Given
// the port and data folder of one that stopped with stop({ keep: true }), it starts again on them.
// The store is an SQLite file in the server's folder unless store names another.
// In the network namespace netns (startNamespace) it serves on the namespace's address over TLS, and with
// tls on loopback so, with a throw-away certificate for that address (caFile, for the shells; kept in
// the data folder for a restart). limits adds lines to its [Limits] section ({ KeepAliveSeconds: 1 }).
export function startService({ port = 0, data, store, netns, tls = false, limits = {} } = {}) {
  const bin = process.env.KXSERVICE || path.join(root, "build/test/service/server/kxservice");
  const folder = data || mkdtempSync(path.join(tmpdir(), "kxservice-e2e-"));
  let command = bin;
  const args = ["--port", String(port), "--store", store || path.join(folder, "service.db"), "--demo"];
  const settings = [];
  let caFile;
  if (netns || tls) {
    const address = netns ? netns.there : "127.0.0.1";
    caFile = path.join(folder, "service.crt");
    const key = path.join(folder, "service.key");
    if (!existsSync(caFile))
      execFileSync("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
        "-days", "2", "-subj", `/CN=${address}`, "-addext", `subjectAltName=IP:${address}`, "-keyout", key,
        "-out", caFile], { stdio: "ignore" });
    settings.push("[Tls]", `Certificate=${caFile}`, `Key=${key}`);
  }
  if (Object.keys(limits).length) settings.push("[Limits]", ...Object.entries(limits).map(([k, v]) => `${k}=${v}`));
  if (settings.length) {
    const file = path.join(folder, "kxservice.ini");
    writeFileSync(file, `${settings.join("\n")}\n`);
    args.push("--settings", file);
  }
  if (netns) {
    command = "ip";
    args.unshift("netns", "exec", netns.name, bin, "--address", netns.there);
  }
  return started(spawn(command, args,
    { stdio: ["ignore", "pipe", "inherit"],
      env: { ...process.env, KXSERVICE_PASSWORD: "e2e-pass", ASAN_OPTIONS: "detect_leaks=0" } }),
  /业务服务: (https?:\/\/\S+)/, folder).then((s) => ({ ...s, port: Number(new URL(s.url).port), data: folder, store,
    address: netns?.there, caFile }));
}

// A network namespace with one end of a veth pair (the other end here) on a /30 of its own, for a
// server the tests can cut off: cut() takes the link down (nothing passes, silently), restore() brings
// it up and resolves once port of the namespace's address takes a connection from here again (the
// carrier back and the neighbour found), remove() deletes both. Needs root; without it answers
// { unavailable: reason }, and with KX_REQUIRE_NETNS=1 (the CI) throws instead.
export function startNamespace() {
  const tag = `${process.pid % 100000}${Math.floor(Math.random() * 100)}`;
  const name = `kxe2e${tag}`, outside = `kxe${tag}o`, inside = `kxe${tag}i`;
  const ip = (...args) => execFileSync("ip", args, { stdio: ["ignore", "pipe", "pipe"], encoding: "utf8" });
  // A random /30 that no address of this machine is in.
  let here, there;
  for (let k = 0; k < 64; ++k) {
    const subnet = `10.${100 + Math.floor(Math.random() * 100)}.${Math.floor(Math.random() * 256)}.`;
    const block = 4 * Math.floor(Math.random() * 64);
    [here, there] = [`${subnet}${block + 1}`, `${subnet}${block + 2}`];
    try { if (ip("-4", "-o", "addr", "show", "to", `${here}/30`).trim() === "") break; } catch { break; }
  }
  const remove = () => {
    try { ip("netns", "del", name); } catch { /* gone */ }
    try { ip("link", "del", outside); } catch { /* gone with the namespace */ }
  };
  const carries = () => /LOWER_UP/.test(ip("-o", "link", "show", outside)) && !/NO-CARRIER/.test(ip("-o", "link", "show", outside));
  try {
    if (process.getuid() !== 0) throw new Error("needs root to make a network namespace");
    ip("netns", "add", name);
    ip("link", "add", outside, "type", "veth", "peer", "name", inside, "netns", name);
    ip("addr", "add", `${here}/30`, "dev", outside);
    ip("link", "set", outside, "up");
    ip("-n", name, "addr", "add", `${there}/30`, "dev", inside);
    ip("-n", name, "link", "set", inside, "up");
    ip("-n", name, "link", "set", "lo", "up");
  } catch (e) {
    remove();
    const reason = String(e.stderr || e.message).trim();
    if (process.env.KX_REQUIRE_NETNS === "1") throw new Error(`KX_REQUIRE_NETNS=1 and no network namespace: ${reason}`);
    return { unavailable: reason };
  }
  const waitCarrying = async () => {
    for (const until = Date.now() + 10000; Date.now() < until; await new Promise((r) => setTimeout(r, 20)))
      if (carries()) return;
    throw new Error(`${outside} did not come up`);
  };
  const takes = (port) => new Promise((resolve) => {
    const socket = net.connect({ host: there, port, timeout: 500 });
    const done = (ok) => { socket.destroy(); resolve(ok); };
    socket.on("connect", () => done(true));
    socket.on("error", () => done(false));
    socket.on("timeout", () => done(false));
  });
  return {
    name, here, there, remove,
    cut: () => { ip("-n", name, "link", "set", inside, "down"); },
    restore: async (port) => {
      ip("-n", name, "link", "set", inside, "up");
      await waitCarrying();
      for (const until = Date.now() + 10000; !(await takes(port));)
        if (Date.now() > until) throw new Error(`${there}:${port} unreachable after the restore`);
    },
    ready: waitCarrying,
  };
}

// A throw-away PostgreSQL cluster (scripts/pg-cluster.sh) and the store spec of its database; nothing
// when the machine has no PostgreSQL.
export function startPostgres() {
  const dir = mkdtempSync(path.join(tmpdir(), "kx-e2e-pg-"));
  const port = 20000 + Math.floor(Math.random() * 20000);
  const script = path.join(root, "scripts/pg-cluster.sh");
  const out = execFileSync(script, ["start", dir, String(port)], { encoding: "utf8" }).trim().split("\n").pop();
  const m = /^PostgreSQL running: (.*)$/.exec(out);
  if (!m) return null;
  return { store: `pg:${m[1]}`, stop: () => execFileSync(script, ["stop", dir]) };
}

// A child that prints its address: resolves with it once printed, a stop that ends the child and
// removes its folder, and a kill that ends it at once (SIGKILL) and keeps the folder.
function started(child, pattern, data) {
  return new Promise((resolve, reject) => {
    let out = "";
    child.on("exit", (code) => reject(new Error(`${child.spawnfile} exited with ${code}: ${out}`)));
    child.stdout.on("data", (d) => {
      out += d;
      const m = pattern.exec(out);
      if (m) resolve({ url: m[1], stop: ({ keep = false } = {}) => new Promise((r) => {
        child.once("exit", () => { if (!keep) rmSync(data, { recursive: true, force: true }); r(); });
        child.kill("SIGTERM");
      }), kill: () => new Promise((r) => { child.once("exit", () => r()); child.kill("SIGKILL"); }) });
    });
  });
}

// A loopback relay between shells and a business service server ({ port }), for tests that make the
// server die at a given moment: cutWhen(text, action) runs action (say, the server's kill) when a
// request holding text comes through, and drops that connection without passing the request on.
export function startRelay(service) {
  let cut = null;
  const sockets = new Set();
  const server = net.createServer((shell) => {
    const upstream = net.connect(service.port, "127.0.0.1");
    let tail = "";
    const drop = () => {
      for (const s of [shell, upstream]) { s.destroy(); sockets.delete(s); }
    };
    sockets.add(shell);
    sockets.add(upstream);
    shell.on("data", async (d) => {
      const seen = tail + d.toString("latin1");
      tail = seen.slice(-200);
      if (cut && seen.includes(cut.text)) {
        const { action } = cut;
        cut = null;
        shell.pause();
        await action();
        drop();
        return;
      }
      upstream.write(d);
    });
    upstream.on("data", (d) => shell.write(d));
    for (const s of [shell, upstream]) { s.on("error", drop); s.on("close", drop); }
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve({
    port: server.address().port,
    cutWhen(text, action) { cut = { text: Buffer.from(text, "utf8").toString("latin1"), action }; },
    close: () => new Promise((r) => { for (const s of sockets) s.destroy(); server.close(() => r()); }),
  })));
}

export async function startBrowser() {
  mkdirSync(artifacts, { recursive: true });
  return chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: ["--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run",
      "--disable-gpu", "--disable-quic"],
  });
}

export const ctl = (page, name) => page.locator(`[data-name="${name}"]`);

export async function login(page, url, code = "maker", password = "e2e-pass") {
  await page.goto(url);
  await page.fill("#login [name=code]", code);
  await page.fill("#login [name=password]", password);
  await page.click("#login button[type=submit]");
}

export async function shot(page, name) {
  await page.screenshot({ path: path.join(artifacts, `${name}.png`) });
}


// A page in a browser context of its own at the given size; a page error fails the test.
export async function newPage(browser, viewport) {
  const page = await (await browser.newContext({ viewport })).newPage();
  page.on("pageerror", (e) => { throw e; });
  return page;
}

// kxhost on a fresh data folder and one page of a new Chromium at the given size, for a test file's
// before hook; a page error fails the test.
export async function openHost(viewport = { width: 1280, height: 800 }) {
  const host = await startHost();
  const browser = await startBrowser();
  return { host, browser, page: await newPage(browser, viewport) };
}

export async function closeHost({ host, browser }) {
  await browser?.close();
  await host?.stop();
}

// Two operators' desktops: a business service server, two kxhost processes of it and a page each in
// its own browser context, for a test file's before hook; a page error fails the test.
export async function openTwoHosts(viewport = { width: 1400, height: 860 }) {
  const service = await startService();
  const hosts = await Promise.all([startHost({ service }), startHost({ service })]);
  const browser = await startBrowser();
  const pages = await Promise.all([newPage(browser, viewport), newPage(browser, viewport)]);
  return { service, hosts, browser, pages };
}

export async function closeTwoHosts({ service, hosts = [], browser }) {
  await browser?.close();
  await Promise.all(hosts.map((h) => h?.stop()));
  await service?.stop();
}

// The front door on a free port in a fresh data folder, with the business service server of service
// ({ port }); resolves once it prints its address. hosts() answers the host process of each operator
// session it started (operator code -> pid), as the door reports them.
export function startDoor({ service, maxSessions } = {}) {
  const bin = process.env.KXDOOR || path.join(root, "build/test/shell/kxdoor");
  const data = mkdtempSync(path.join(tmpdir(), "kxdoor-e2e-"));
  const args = ["--port", "0", "--data", data, "--service-port", String(service.port), "--web-root", path.join(root, "web")];
  if (maxSessions) args.push("--max-sessions", String(maxSessions));
  const child = spawn(bin, args, { stdio: ["ignore", "pipe", "inherit"],
    env: { ...process.env, ASAN_OPTIONS: "detect_leaks=0" } });
  const hosts = new Map();
  let out = "";
  child.stdout.on("data", (d) => {
    out += d;
    for (const m of out.matchAll(/会话开始: 操作员 (\S+) 桌面进程 (\d+)/g)) hosts.set(m[1], Number(m[2]));
  });
  return started(child, /请在浏览器中打开 (http:\/\/\S+)/, data).then((s) => ({ ...s, hosts: () => hosts, data }));
}
