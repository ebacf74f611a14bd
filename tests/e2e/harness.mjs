// What the browser tests share: the application's test server on a fresh data folder, Debian's
// Chromium driven by playwright-core, and a page whose commands reach the real application, or a
// scripted library for the commands the application does not answer yet.
//
// VEMRA_E2E_COMMANDS=real sends every command to the application (for when the library commands
// are there); by default the commands the scripted library plays are answered by it, the others
// (activity_status, build_info, is_debug_build, the scheme, events) by the application.
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { FakeLibrary, fixtureLibrary } from "./fake_library.mjs";

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const require = createRequire(path.join(root, "ui", "package.json"));
const { chromium } = require("playwright-core");

export const realCommands = process.env.VEMRA_E2E_COMMANDS === "real";
const serverPath = process.env.VEMRA_TEST_SERVER ?? path.join(root, "build", "dev", "tests", "e2e", "vemra_test_server");
export const shotsDir = process.env.VEMRA_E2E_SHOTS ?? path.join(root, "build", "dev", "e2e");

/**
 * Starts the test server on the data folder given, or on a new one that goes when it stops;
 * resolves with {url, stop, dataDir}.
 */
export async function startServer({ dataDir: given = null, env = {}, args = [] } = {}) {
  const dataDir = given ?? fs.mkdtempSync(path.join(os.tmpdir(), "vemra-e2e-"));
  const child = spawn(serverPath, ["--data", dataDir, "--port", "0", ...args], {
    stdio: ["ignore", "pipe", "pipe"],
    env: { ...process.env, ASAN_OPTIONS: "detect_leaks=0", ...env },
  });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const url = await new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error(`the test server did not start: ${stderr}`)), 60000);
    child.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/listening on (127\.0\.0\.1:\d+)/);
      if (m) {
        clearTimeout(timer);
        resolve(`http://${m[1]}`);
      }
    });
    child.on("exit", (code) => reject(new Error(`the test server ended with ${code}: ${stderr}`)));
  });
  const stop = async () => {
    const ended = new Promise((resolve) => child.on("exit", resolve));
    child.kill("SIGTERM");
    await ended;
    if (!given) fs.rmSync(dataDir, { recursive: true, force: true });
    return stderr;
  };
  return { url, stop, dataDir, stderr: () => stderr };
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run"],
  });
}

const pages = new Map();

/**
 * The one page (and its context) that serves every test of a browser, made on the first call:
 * `init`, a function, then runs at the start of every page of the context. A benchmark calls it
 * before its clock starts, so that the browser's own first context is not timed as the
 * application's start. Resolves with the page's slot.
 */
export async function browserPage(browser, { viewport = { width: 1200, height: 800 }, init = null } = {}) {
  let slot = pages.get(browser);
  if (slot) return slot;
  const context = await browser.newContext({ viewport, locale: "en-US", timezoneId: "UTC" });
  // A script of the caller's that runs in every page of the context, the first one included.
  if (init) await context.addInitScript(init);
  // Generous bounds: a busy machine (a parallel build) slows everything; a failure still ends.
  context.setDefaultTimeout(15000);
  context.setDefaultNavigationTimeout(60000);
  slot = { context, page: await context.newPage(), library: null, storage: {}, errors: [] };
  const s = slot;
  await context.addInitScript(() => {
    // The storage of the test that loads the page, set by the harness before it navigates.
    const wanted = window.name.startsWith("vemra-storage:") ? JSON.parse(window.name.slice(14)) : null;
    if (wanted) {
      localStorage.clear();
      for (const [k, v] of Object.entries(wanted)) localStorage.setItem(k, JSON.stringify(v));
      window.name = "";
    }
  });
  s.page.on("pageerror", (e) => s.errors.push(String(e)));
  if (!realCommands) {
    await s.page.route("**/__vemra/message*", async (route) => {
      const message = JSON.parse(route.request().postData() ?? "{}");
      // A test of the real application opens the page without a scripted library.
      if (message.kind !== "invoke" || !s.library) return route.continue();
      let value;
      try {
        value = await s.library.answer(message.cmd, JSON.parse(message.args ?? "{}"));
      } catch (error) {
        return route.fulfill({ contentType: "application/json", body: JSON.stringify({ err: error }) });
      }
      if (value === undefined) return route.continue();
      return route.fulfill({ contentType: "application/json", body: JSON.stringify({ ok: value }) });
    });
    // Registered last, so it is asked first for a batch's address.
    await s.page.route("**/__vemra/messages*", (route) => answerBatch(route, s.server, s.library));
  }
  pages.set(browser, slot);
  return slot;
}

/**
 * The front end at `url`, loaded afresh with its local storage set to `storage` alone. One page
 * serves every test of a browser (a new context per test costs seconds on a busy machine). The
 * scripted library answers the commands it plays (unless real commands are asked for); it sends
 * its events through the application, so they reach the page as the core's own would. Resolves
 * with {page, library, errors}. With `library: null` every command goes to the application.
 * `viewport` and `init` are browserPage's, on the first call.
 */
export async function openApp(browser, server, { library = new FakeLibrary(fixtureLibrary(root)), storage = {}, viewport = { width: 1200, height: 800 }, init = null } = {}) {
  const slot = await browserPage(browser, { viewport, init });
  if (library)
    library.emit = async (event, payload) => {
      await fetch(`${server.url}/__vemra/message?window=main`, {
        method: "POST",
        body: JSON.stringify({ kind: "emit", event, payload: JSON.stringify(payload) }),
      });
    };
  const { page } = slot;
  slot.library = null; // the old page's last calls go to the application
  slot.server = server;
  await page.setViewportSize(viewport);
  await page.goto("about:blank");
  await page.evaluate((text) => (window.name = text), "vemra-storage:" + JSON.stringify(storage));
  slot.errors.length = 0;
  slot.library = library;
  await page.goto(server.url + "/");
  return { page, library, context: slot.context, errors: slot.errors };
}



/**
 * A batch of commands (several calls of one command sent together): the scripted library answers
 * those it plays, the application the others, each as it would alone; the answers go back in the
 * batch's form, one line each.
 */
async function answerBatch(route, server, library) {
  if (!library) return route.continue();
  const window = new URL(route.request().url()).searchParams.get("window") ?? "main";
  const texts = JSON.parse(route.request().postData() ?? "[]");
  const lines = await Promise.all(
    texts.map(async (text, i) => {
      const message = JSON.parse(text);
      let envelope;
      try {
        const value = message.kind === "invoke" ? await library.answer(message.cmd, JSON.parse(message.args ?? "{}")) : undefined;
        envelope = value === undefined ? await (await fetch(`${server.url}/__vemra/message?window=${window}`, { method: "POST", body: text })).text() : JSON.stringify({ ok: value });
      } catch (error) {
        envelope = JSON.stringify({ err: error });
      }
      return `${i} ${envelope}\n`;
    }),
  );
  return route.fulfill({ contentType: "text/plain; charset=utf-8", body: lines.join("") });
}

/** The menu bar as the shell holds it for the page: {menu, builds, updates}. */
export async function windowMenu(server) {
  return (await fetch(`${server.url}/__vemra/menu?window=main`)).json();
}

/** Chooses an item of the window's menu bar, as a user would in the native menu. */
export async function chooseMenuItem(server, id) {
  const res = await fetch(`${server.url}/__vemra/menu/choose?window=main&id=${encodeURIComponent(id)}`, { method: "POST" });
  return res.status === 200;
}

export async function openPopup(server) {
  return (await fetch(`${server.url}/__vemra/popup`)).json();
}

export async function choosePopupItem(server, id) {
  const q = id ? `?id=${encodeURIComponent(id)}` : "";
  return (await fetch(`${server.url}/__vemra/popup/choose${q}`, { method: "POST" })).status === 200;
}

export async function screenshot(page, name) {
  fs.mkdirSync(shotsDir, { recursive: true });
  await page.screenshot({ path: path.join(shotsDir, `${name}.png`) });
}

/** Waits (bounded) until the condition holds. */
export async function until(condition, what, ms = 20000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}
