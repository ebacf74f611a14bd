// Previews in Chromium against the application's test server, on documents the core itself
// indexed from the committed fixtures: a preview of each kind in the overlay, paging and zoom,
// the keys the preview page forwards, and the viewer window that follows the selection.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { FakeLibrary } from "./fake_library.mjs";
import { launchBrowser, openApp, realCommands, root, screenshot, startServer, until } from "./harness.mjs";
import { fillFolder, indexFolder } from "./real_library.mjs";

let server;
let browser;
let docsDir;
let indexed;

const fixture = (p) => path.join(root, "tests", "fixtures", p);
const documents = [
  [fixture("text/notes.txt"), "notes.txt"],
  [fixture("text/guide.md"), "guide.md"],
  [fixture("pdf/lo-letter.pdf"), "letter.pdf"],
  [fixture("office/report.docx"), "report.docx"],
  [fixture("office/report.odt"), "report.odt"],
  [fixture("office/report.rtf"), "report.rtf"],
  [fixture("office/budget.xlsx"), "budget.xlsx"],
  [fixture("office/budget.ods"), "budget.ods"],
  [fixture("office/deck.pptx"), "deck.pptx"],
  [fixture("office/deck.odp"), "deck.odp"],
  // A long text: its page is laid out piece by piece as it is scrolled to.
  [{ text: Array.from({ length: 3000 }, (_, i) => `Line ${i + 1} of the long text.`).join("\n") + "\n" }, "long.txt"],
];

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  docsDir = fs.mkdtempSync(path.join(os.tmpdir(), "vemra-preview-docs-"));
  fillFolder(docsDir, documents);
  indexed = await indexFolder(server, docsDir, documents.length);
});

after(async () => {
  await browser?.close();
  const stderr = await server?.stop();
  if (docsDir) fs.rmSync(docsDir, { recursive: true, force: true });
  assert.doesNotMatch(stderr ?? "", /runtime error:|AddressSanitizer/);
});

const library = () => new FakeLibrary(structuredClone(indexed));
const app = (storage = {}) => openApp(browser, server, { library: library(), storage: { welcomed: true, ...storage } });
const rowOf = (page, name) => page.locator(".row", { hasText: name }).first();
const idOf = (name) => indexed.files.find((e) => e.row.path.endsWith("/" + name)).row.id;

async function openPreview(page, name) {
  await rowOf(page, name).dblclick();
  const frame = page.locator(`iframe[title="Preview of ${name}"]`);
  await frame.waitFor();
  return frame;
}

/** Answers the preview details of one document with `details` while `body` runs. */
async function withDetails(page, id, details, body) {
  const pattern = `**/vemra/preview-info/${id}`;
  await page.route(pattern, (route) => route.fulfill({ contentType: "application/json", body: JSON.stringify(details) }));
  try {
    await body();
  } finally {
    await page.unroute(pattern);
  }
}

test("a preview opens over the window for every kind: the core's page in a sandboxed frame, a PDF from the loopback server", async () => {
  const { page, errors } = await app();
  await until(async () => (await page.locator(".row").count()) === documents.length, "the indexed documents");
  for (const [, name] of documents) {
    const frame = await openPreview(page, name);
    const dialog = page.locator(".overlay");
    assert.equal(await dialog.locator("h2").textContent(), name);
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Close");
    const src = await frame.getAttribute("src");
    if (name.endsWith(".pdf")) {
      assert.match(src, /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]+\/\d+\.pdf$/);
      assert.equal(await frame.getAttribute("sandbox"), null);
      const response = await fetch(src);
      assert.deepEqual([response.status, response.headers.get("content-type")], [200, "application/pdf"]);
      assert.equal(await dialog.locator(".bar").count(), 0);
    } else {
      // Workbooks and presentations open at their first sheet or slide.
      const url = new URL(src.split("#")[0]);
      assert.equal(`${url.origin}${url.pathname}`, `${server.url}/vemra/preview/${idOf(name)}`);
      assert.equal(url.searchParams.get("unit"), /\.(xlsx|ods|pptx|odp)$/.test(name) ? "0" : null);
      assert.equal(await frame.getAttribute("sandbox"), "allow-scripts");
      const text = await page.frameLocator(`iframe[title="Preview of ${name}"]`).locator("body").textContent();
      assert.ok(text.trim().length > 0, `${name} shows something`);
    }
    if (name === "notes.txt") {
      // A one-page text document: the zoom group but no page group.
      assert.equal(await dialog.locator(".bar .level").textContent(), "100 %");
      assert.equal(await dialog.getByRole("button", { name: "Show the next page" }).count(), 0);
      // The tab after "Attendees:" reaches the next stop of eight columns in the text's own font,
      // as in a text editor (and in every web view).
      const column = await page.frameLocator(`iframe[title="Preview of ${name}"]`).locator("p", { hasText: "Attendees" }).evaluate((p) => {
        const text = p.firstChild;
        const left = (from, to) => {
          const range = document.createRange();
          range.setStart(text, from);
          range.setEnd(text, to);
          return range.getBoundingClientRect();
        };
        const label = left(0, 10);
        return (left(11, 12).left - label.left) / (label.width / 10);
      });
      assert.equal(Math.round(column), 16);
      await screenshot(page, "preview-overlay");
    }
    await dialog.getByRole("button", { name: "Close" }).click();
    await dialog.waitFor({ state: "detached" });
  }
  assert.deepEqual(errors, []);
});

test("a long text shows every line: scrolled to its end, the last line is drawn where it lies", async () => {
  const { page, errors } = await app();
  await openPreview(page, "long.txt");
  const id = idOf("long.txt");
  let frame;
  await until(async () => (frame = page.frames().find((f) => f.url().includes(`/vemra/preview/${id}`))) !== undefined, "the preview frame");
  await frame.locator("p").last().waitFor({ state: "attached" });
  const seen = async () =>
    frame.evaluate(async () => {
      const frames = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      // Scrolled to the end until the page's height settles (pieces not yet laid out are estimated).
      for (let i = 0; i < 20; i++) {
        const height = document.documentElement.scrollHeight;
        window.scrollTo(0, height);
        await frames();
        if (document.documentElement.scrollHeight === height) break;
      }
      // The piece in view is drawn by the frame after the one that found it near the view.
      await frames();
      const last = [...document.querySelectorAll("p")].at(-1);
      const box = last.getBoundingClientRect();
      const hit = document.elementFromPoint(box.left + 5, box.top + box.height / 2);
      return { text: last.textContent, inView: box.top >= 0 && box.bottom <= innerHeight, hit: last.contains(hit) };
    });
  assert.deepEqual(await seen(), { text: "Line 3000 of the long text.", inView: true, hit: true });
  await page.locator(".overlay").getByRole("button", { name: "Close" }).click();
  assert.deepEqual(errors, []);
});

test("a flow document pages by the bar and by the page keys, not from the search box; zoom steps through its levels and is kept", async () => {
  const { page } = await app({ previewZoom: 110 });
  const id = idOf("notes.txt");
  await withDetails(page, id, { kind: "flow", units: 1, pages: 3 }, async () => {
    const frame = await openPreview(page, "notes.txt");
    const bar = page.locator(".overlay .bar");
    const position = bar.locator(".position");
    await until(async () => (await position.count()) === 1, "the page group");
    const fragment = async () => new URL(await frame.getAttribute("src")).hash;
    assert.deepEqual([await position.textContent(), await fragment()], ["Page 1 of 3", "#p1"]);
    const previous = bar.getByRole("button", { name: "Show the previous page" });
    const next = bar.getByRole("button", { name: "Show the next page" });
    assert.equal(await previous.isDisabled(), true);
    assert.equal(await next.getAttribute("title"), "Show the next page (Page Down).");
    await next.click();
    assert.deepEqual([await position.textContent(), await fragment()], ["Page 2 of 3", "#p2"]);
    const steps = [["PageDown", "Page 3 of 3"], ["PageDown", "Page 3 of 3"], ["Home", "Page 1 of 3"], ["End", "Page 3 of 3"], ["PageUp", "Page 2 of 3"]];
    for (const [key, label] of steps) {
      await page.keyboard.press(key);
      assert.equal(await position.textContent(), label, key);
    }
    assert.equal(await fragment(), "#p2");
    // The same frame stays: paging changes only its fragment.
    assert.equal(await page.locator(".overlay iframe").count(), 1);
    // Zoom from a stored 110: "+" to 125, "−" twice to 75; the level is kept.
    const larger = bar.getByRole("button", { name: "Make the preview larger" });
    const smaller = bar.getByRole("button", { name: "Make the preview smaller" });
    await larger.click();
    assert.equal(await bar.locator(".level").textContent(), "125 %");
    await smaller.click();
    await smaller.click();
    assert.equal(await bar.locator(".level").textContent(), "75 %");
    assert.equal(await page.evaluate(() => localStorage.getItem("previewZoom")), "75");
    assert.equal(await page.locator(".overlay .zoom").evaluate((e) => e.style.transform), "scale(0.75)");
    for (let i = 0; i < 3; i++) await larger.click();
    await larger.click();
    assert.equal(await bar.locator(".level").textContent(), "200 %");
    assert.equal(await larger.isDisabled(), true);
    await page.locator(".overlay").getByRole("button", { name: "Close" }).click();
  });
  // PageDown in the search box moves the cursor there, not the preview's page (no overlay now).
  await withDetails(page, id, { kind: "flow", units: 1, pages: 3 }, async () => {
    await page.locator('input[type="search"]').first().focus();
    await page.keyboard.press("PageDown");
    assert.equal(await page.locator(".overlay").count(), 0);
  });
});

// CSS zoom on the frame's box changed the box but not the frame's content in WebKitGTK, so a
// larger zoom showed a smaller page there (the window test looks at that engine). Here: the frame
// is scaled from its top-left corner and still fills the pane, its own width the pane's ÷ zoom.
test("the zoom scales the frame from its corner and keeps it filling the pane (50, 100 and 150 %)", async () => {
  for (const level of [50, 100, 150]) {
    const { page } = await app({ previewZoom: level });
    await openPreview(page, "notes.txt");
    await until(async () => (await page.locator(".overlay .level").textContent().catch(() => "")) === `${level} %`, "the level");
    const facts = await page.locator(".overlay .box").evaluate((box) => {
      const frame = box.querySelector("iframe");
      const seen = frame.getBoundingClientRect();
      const pane = box.getBoundingClientRect();
      return { frameWidth: frame.clientWidth, paneWidth: box.clientWidth, left: seen.left - pane.left, top: seen.top - pane.top, seenWidth: seen.width, seenHeight: seen.height, paneHeight: box.clientHeight };
    });
    assert.ok(Math.abs(facts.frameWidth - (facts.paneWidth * 100) / level) <= 2, `${level}: the frame is ${facts.frameWidth} of ${facts.paneWidth} wide`);
    assert.ok(Math.abs(facts.left - 1) <= 1.5 && Math.abs(facts.top - 1) <= 1.5, `${level}: from the corner (${facts.left}, ${facts.top})`);
    assert.ok(Math.abs(facts.seenWidth - facts.paneWidth) <= 2 && Math.abs(facts.seenHeight - facts.paneHeight) <= 2, `${level}: it fills the pane`);
    await until(async () => (await page.frameLocator(".overlay iframe").locator("body").textContent().catch(() => "")).length > 0, "the page's text");
    await screenshot(page, `preview-zoom-${level}`);
    await page.keyboard.press("Escape");
    await page.locator(".overlay").waitFor({ state: "detached" });
  }
});

test("a workbook's sheets are named by the document and a slide deck counts its slides", async () => {
  const { page } = await app();
  await withDetails(page, idOf("budget.xlsx"), { kind: "sheets", units: 3, unitNames: ["Costs", "Income", "Notes"] }, async () => {
    const frame = await openPreview(page, "budget.xlsx");
    const position = page.locator(".overlay .position");
    await until(async () => (await position.count()) === 1, "the sheet group");
    assert.equal(await position.textContent(), "Costs");
    assert.equal(new URL(await frame.getAttribute("src")).searchParams.get("unit"), "0");
    await page.getByRole("button", { name: "Show the next sheet" }).click();
    assert.equal(await position.textContent(), "Income");
    assert.equal(new URL(await page.locator(".overlay iframe").getAttribute("src")).searchParams.get("unit"), "1");
    await page.keyboard.press("Escape");
    await page.locator(".overlay").waitFor({ state: "detached" });
  });
  await withDetails(page, idOf("deck.pptx"), { kind: "slides", units: 2, size: [720, 540] }, async () => {
    await openPreview(page, "deck.pptx");
    const position = page.locator(".overlay .position");
    await until(async () => (await position.count()) === 1, "the slide group");
    assert.equal(await position.textContent(), "Slide 1 of 2");
    // The slide is fitted into the box: the zoom is worked out from the box's size.
    const [zoom, w, h] = await page.locator(".overlay .box").evaluate((box) => [box.querySelector(".zoom").style.transform, box.clientWidth, box.clientHeight]);
    const fit = Math.max(10, Math.floor(96 * Math.min(w / 960, h / (720 + 32))));
    assert.equal(zoom, `scale(${fit / 100})`);
    await page.keyboard.press("Escape");
  });
});

test("keys pressed in the preview frame are forwarded; the same message from another frame is ignored", async () => {
  const { page } = await app();
  await withDetails(page, idOf("notes.txt"), { kind: "flow", units: 1, pages: 2 }, async () => {
    await openPreview(page, "notes.txt");
    const preview = page.frameLocator('iframe[title="Preview of notes.txt"]');
    const position = page.locator(".overlay .position");
    await until(async () => (await position.count()) === 1, "the page group");
    // A frame of the page's own that posts the preview's message to its parent.
    await page.evaluate(() => {
      const other = document.createElement("iframe");
      other.id = "other";
      // Messages from one source arrive in order: "done" comes after the two keys were handled.
      window.otherDone = new Promise((resolve) => addEventListener("message", (e) => e.data?.done && resolve()));
      window.postMessage({ vemraKey: "Escape" }, "*");
      document.body.append(other);
    });
    const other = await (await page.$("#other")).contentFrame();
    await other.evaluate(() => {
      for (const message of [{ vemraKey: "Escape" }, { vemraKey: "PageDown" }, { done: 1 }]) parent.postMessage(message, "*");
    });
    await page.evaluate(() => window.otherDone);
    assert.equal(await page.locator(".overlay").count(), 1);
    assert.equal(await position.textContent(), "Page 1 of 2");
    // Keys pressed inside the preview's own page.
    await preview.locator("body").press("PageDown");
    await until(async () => (await position.textContent()) === "Page 2 of 2", "PageDown from the frame");
    await preview.locator("body").press("Escape");
    await page.locator(".overlay").waitFor({ state: "detached" });
    await page.evaluate(() => document.getElementById("other").remove());
  });
});

test("the viewer window follows the selection while Follow my selection is ticked", async () => {
  const { page, context, library } = await app({ viewerMode: "popout" });
  await until(async () => (await page.locator(".row").count()) === documents.length, "the indexed documents");
  const viewer = await context.newPage();
  try {
    let closes = 0;
    await viewer.route("**/__vemra/message*", async (route) => {
      const message = JSON.parse(route.request().postData() ?? "{}");
      if (message.kind === "close") closes += 1;
      const value = message.kind === "invoke" && !realCommands ? await library.answer(message.cmd, JSON.parse(message.args ?? "{}")) : undefined;
        if (value === undefined) return route.continue();
      return route.fulfill({ contentType: "application/json", body: JSON.stringify({ ok: value }) });
    });
    await viewer.goto(server.url + "/?viewer=1");
    // Every preview the viewer shows, in order.
    await viewer.evaluate(() => {
      window.shown = [];
      new MutationObserver(() => {
        const title = document.querySelector("iframe")?.title;
        if (title && title !== window.shown.at(-1)) window.shown.push(title);
      }).observe(document.body, { subtree: true, childList: true, attributes: true });
    });
    await viewer.getByText("Waiting for a document…").waitFor();
    const shows = (name) => viewer.locator(`iframe[title="Preview of ${name}"]`).waitFor();
    await rowOf(page, "notes.txt").dblclick();
    await shows("notes.txt");
    assert.equal(await viewer.title(), "notes.txt - Vemra viewer");
    assert.equal(await page.locator(".overlay").count(), 0);
    assert.ok(library.calls.some((c) => c.cmd === "open_viewer_window"));
    await rowOf(page, "guide.md").click();
    await shows("guide.md");
    assert.equal(await viewer.title(), "guide.md - Vemra viewer");
    // Unticked: a new selection leaves the viewer as it is; a preview asked for still replaces it.
    await viewer.getByLabel("Follow my selection").uncheck();
    await rowOf(page, "report.rtf").click();
    await rowOf(page, "report.odt").click();
    // Messages the viewer must not keep.
    const emit = (payload) => fetch(`${server.url}/__vemra/message?window=main`, { method: "POST", body: JSON.stringify({ kind: "emit", event: "viewer-show", payload: JSON.stringify(payload) }) });
    await emit({ file: { id: 3.5, kind: "Text", path: "/x/a.txt" }, query: "", follow: false });
    await emit({ file: { id: 9, kind: "Other", path: "/x/b.bin" }, query: "", follow: false });
    await rowOf(page, "report.odt").dblclick();
    await shows("report.odt");
    assert.deepEqual(await viewer.evaluate(() => window.shown), ["Preview of notes.txt", "Preview of guide.md", "Preview of report.odt"]);
    // Escape closes the viewer window.
    await viewer.locator("footer").click();
    await viewer.keyboard.press("Escape");
    await until(() => closes === 1, "the viewer to ask the shell to close it");
  } finally {
    if (!viewer.isClosed()) await viewer.close();
  }
});
