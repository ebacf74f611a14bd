// The front end's speed in Chromium through the test server, on the 100,000-file library: start to
// the first rows shown, the last keystroke of a search to its hits shown (the search box's 40 ms
// wait included), a filter click to the updated list with all its counts in (both timed inside the
// page); p50 and p95 over 20 runs each, and the JavaScript heap after 5,000 rows are loaded.
// With those 5,000 rows: scrolling the list from top to bottom (frames per second, the longest
// frame, and the main thread's script and layout time per frame), opening the Folders section and
// one library folder of the 1,000-folder tree, and a Shift-click that selects 50 documents to their details shown (the tag usage of all
// 50 in, one tags_of each).
//
//   node frontend_bench.mjs <data folder> <planted words JSON> [--scripted]
//
// The clock of a start runs from loading the page in a context and page Chromium has already
// made (their making is the browser's own start), over a server that has been started once for
// all runs. VEMRA_BENCH_TRACE=1 prints each start and search run's timeline: the page's commands
// sent and answered and its rows drawn, beside the server's trace (VEMRA_TRACE) of its commands,
// readers, caches and background work.
//
// --scripted answers the browse commands from the browser tests' scripted library (100,000 rows
// held in Node) instead of the application: it checks the benchmark itself, and its figures are
// not the application's.
import { FakeLibrary } from "../../tests/e2e/fake_library.mjs";
import { browserPage, launchBrowser, openApp, startServer, until } from "../../tests/e2e/harness.mjs";

const [dataDir, wordsJson, mode] = process.argv.slice(2);
const words = JSON.parse(wordsJson ?? "{}");
const scripted = mode === "--scripted";
// VEMRA_BENCH_RUNS sets the number of runs (fewer for a quick check of the benchmark).
const runs = Number(process.env.VEMRA_BENCH_RUNS ?? 20);

function scriptedLibrary() {
  const folders = [{ id: 1, path: "/bench", fetchCloud: false, files: 100000, unavailable: false }];
  const kinds = ["Pdf", "Word", "Text", "Markdown", "Excel"];
  const files = [];
  for (let i = 1; i <= 100000; i++) {
    const t = 1600000000 + i * 600;
    files.push({ folder: 1, row: { id: i, path: `/bench/d${i % 100}/file-${i}${i % 97 === 0 ? `-${words.rare ?? "rare"}` : ""}.txt`, size: i * 13, kind: kinds[i % 5], created: t, modified: t, hash: null, state: "Ok", extract: "Ok", title: null, pages: null, copies: 1 } });
  }
  return new FakeLibrary({ folders, files });
}

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil(q * s.length) - 1)];
};
const report = (name, xs, target) =>
  console.log(`${name.padEnd(34)} p50 ${quantile(xs, 0.5).toFixed(0).padStart(5)} ms   p95 ${quantile(xs, 0.95).toFixed(0).padStart(5)} ms${target ? `   (target ${target})` : ""}`);

// VEMRA_BENCH_TRACE=1 prints, for every start and search run, each command's send and answer in
// the page and the rows drawn, beside the server's own trace of the same time (VEMRA_TRACE).
const tracing = Boolean(process.env.VEMRA_BENCH_TRACE);
const server = await startServer({ dataDir, env: tracing ? { VEMRA_TRACE: "1" } : {} });
const browser = await launchBrowser();
const wall = () => Date.now() % 1e6;
let traceFrom = 0; // where the server's trace lines not yet printed start
function printTrace(title, from, pageMarks) {
  const lines = server.stderr().slice(traceFrom).split("\n");
  traceFrom = server.stderr().length;
  const marks = lines
    .filter((l) => l.startsWith("trace "))
    .map((l) => {
      const [, at, ...rest] = l.trim().split(/\s+/);
      return { at: Number(at), what: "server " + rest.join(" ") };
    })
    .concat(pageMarks.map((m) => ({ at: m.at, what: "page   " + m.what })))
    .filter((m) => m.at >= from - 1)
    .sort((a, b) => a.at - b.at);
  console.log(`-- ${title}`);
  for (const m of marks) console.log(`  +${(m.at - from).toFixed(1).padStart(7)} ${m.what}`);
}
try {
  const library = scripted ? scriptedLibrary() : undefined;
  // Document types open for the filter clicks; Folders closed for the folder tree measure.
  const storage = { welcomed: true, "nav.collapsed": ["when", "mytags", "auto", "folders"] };
  // The browser's own first context and page (a second or more on a busy machine) are made
  // before the clock starts: they are Chromium's start, not the application's.
  await browserPage(browser, { init: tracing ? traceCommands : null });
  const open = () => openApp(browser, server, { storage, library });
  const firstRows = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    const from = wall();
    const { page } = await open();
    await page.waitForSelector(".row", { timeout: 30000 }).catch(async () => {
      const notice = await page.locator(".notices").textContent().catch(() => "");
      throw new Error(`no rows were shown${notice ? `: ${notice}` : ""}`);
    });
    firstRows.push(performance.now() - t0);
    if (tracing) printTrace(`start run ${i}: ${firstRows.at(-1).toFixed(0)} ms`, from, await page.evaluate(() => window.benchTrace));
  }
  // From here on the page counts its browse commands in flight (an answer counts until the task
  // after it, when the model has taken it), so that a filter's measure ends with its counts in.
  await open().then(({ page }) => page.context().addInitScript(countBrowseCommands));
  const { page } = await open();
  await page.waitForSelector(".row", { timeout: 30000 });
  const box = page.getByLabel("Search", { exact: true });
  const chip = (id) => page.locator(`[data-chip="${id}"]`);
  // Timed inside the page, from the last keystroke's input event to the hits on the page and laid
  // out, so that no polling from here adds to the figure.
  const searches = [];
  const searchesOf = { [words.rare]: [], [words.common]: [] };
  for (let i = 0; i < runs; i++) {
    const word = i % 2 === 0 ? words.rare : words.common;
    await box.click();
    await page.evaluate(timeSearch, word);
    if (tracing) await page.evaluate(() => (window.benchTrace.length = 0));
    const from = wall();
    await page.keyboard.type(word);
    const ms = await page.evaluate(() => window.benchSearch);
    searches.push(ms);
    searchesOf[word].push(ms);
    if (tracing) printTrace(`search run ${i} "${word}": ${ms.toFixed(0)} ms`, from, await page.evaluate(() => window.benchTrace));
    await page.keyboard.press("Escape");
    await until(async () => (await chip("text").count()) === 0, "the search cleared", 30000);
  }
  // Timed inside the page, from the click on the type to the list and every count in and laid
  // out. Beside it, as this benchmark measured it before: from here, with the driver's click (its
  // checks that the entry can be clicked) and polling every 20 ms.
  const filters = [];
  const filtersDriven = [];
  const clearFilter = async () => {
    await chip("kinds").locator("button").click();
    await until(async () => (await chip("kinds").count()) === 0 && (await page.evaluate(() => window.benchBrowsing)) === 0, "the filter cleared", 30000);
  };
  for (let i = 0; i < runs; i++) {
    filters.push(await page.evaluate(timeFilter, i % 2));
    if ((await chip("kinds").count()) !== 1) throw new Error("the type filter was not shown");
    await clearFilter();
  }
  for (let i = 0; i < runs; i++) {
    const entry = page.locator(".nav .entry[data-kind]").nth(i % 2);
    const t0 = performance.now();
    await entry.click();
    await until(async () => (await chip("kinds").count()) === 1 && (await page.evaluate(() => window.benchBrowsing)) === 0, "the type filter and its counts", 30000);
    filtersDriven.push(performance.now() - t0);
    await clearFilter();
  }
  for (let pages = 1; pages < 10; pages++) {
    await page.getByRole("button", { name: "Show more" }).click();
    // The list draws only the rows on screen; each row knows how many are loaded.
    await until(async () => Number(await page.locator(".row").first().getAttribute("aria-setsize")) === (pages + 1) * 500, "the next page", 30000);
  }
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.collectGarbage");
  const heap = await cdp.send("Runtime.getHeapUsage");

  await page.evaluate(installTimers);
  const scroll = await scrollThrough(page, cdp);
  const folderOpen = [];
  const folderTwist = [];
  for (let i = 0; i < runs; i++) {
    const [open, twist] = await page.evaluate(openFolderTree);
    folderOpen.push(open);
    if (twist !== null) folderTwist.push(twist);
  }
  const selections = [];
  for (let i = 0; i < runs; i++) selections.push(await page.evaluate(selectFifty, i % 10));

  console.log(`front end on ${scripted ? "the scripted library (checks the benchmark only)" : "the application"}, ${runs} runs each`);
  report("start to first rows", firstRows, "1000 ms");
  report("last keystroke to search hits", searches, "150 ms");
  report(`  of which "${words.rare}" (rare)`, searchesOf[words.rare], "150 ms");
  report(`  of which "${words.common}" (common)`, searchesOf[words.common], "150 ms");
  report("filter click to list and counts", filters, "200 ms");
  report("  clicked and polled by the driver", filtersDriven, "");
  console.log(`${"heap with 5,000 rows".padEnd(34)} ${(heap.usedSize / 1024 / 1024).toFixed(1)} MB   (target 100 MB)`);
  console.log(
    `${"scrolling 5,000 rows".padEnd(34)} ${scroll.fps.toFixed(1)} fps, longest frame ${scroll.longest.toFixed(0)} ms, ` +
      `${scroll.frames} frames; per frame script ${scroll.script.toFixed(2)} ms, style and layout ${scroll.layout.toFixed(2)} ms   (target 60 fps, no frame over 50 ms)`,
  );
  report("open Folders (1,000 folders)", folderOpen, "100 ms");
  if (folderTwist.length) report("open a folder's 125 sub-folders", folderTwist, "100 ms");
  report("select 50 to their details", selections, "150 ms");
} finally {
  await browser.close();
  await server.stop();
}

// ---- measures run inside the page: each starts its clock, acts, and stops once the change is on the
// page and laid out (a mutation observer sees it; reading a box forces the layout) ----

/**
 * Keeps window.benchTrace: {at, what} marks (wall-clock ms modulo 1e6, as the server's trace) of
 * the page's start, each command sent and answered, each input event, and the first rows drawn.
 */
function traceCommands() {
  const marks = (window.benchTrace = []);
  const mark = (what) => marks.push({ at: (performance.timeOrigin + performance.now()) % 1e6, what });
  mark("navigation start");
  marks.push({ at: performance.timeOrigin % 1e6, what: "time origin" });
  const plain = window.fetch.bind(window);
  window.fetch = (url, init) => {
    const body = String(init?.body ?? "");
    const cmds = [...body.matchAll(/\\?"cmd\\?":\\?"([a-z_]+)/g)].map((m) => m[1]);
    const what = cmds.length ? cmds.join(",") : String(url).replace(/^.*\/__vemra\//, "");
    mark(`sent ${what}`);
    return plain(url, init).then((response) => {
      mark(`headers ${what}`);
      response.clone().text().finally(() => mark(`answered ${what}`));
      return response;
    });
  };
  document.addEventListener("input", () => mark("input"), true);
  document.addEventListener("DOMContentLoaded", () => mark("DOMContentLoaded"));
  new MutationObserver((_, observer) => {
    if (!document.querySelector(".row")) return;
    mark("first rows drawn");
    observer.disconnect();
  }).observe(document, { subtree: true, childList: true });
}

/** Keeps window.benchBrowsing: the browse commands sent whose answers the page has not yet taken. */
function countBrowseCommands() {
  window.benchBrowsing = 0;
  const browse = /"cmd":"(list_files|search_files|type_counts|tag_counts|auto_counts|date_tree|folder_tree)"/;
  const plain = window.fetch.bind(window);
  window.fetch = (url, init) => {
    if (!browse.test(String(init?.body ?? ""))) return plain(url, init);
    window.benchBrowsing += 1;
    const done = () =>
      setTimeout(() => {
        window.benchBrowsing -= 1;
        window.benchBrowsed?.();
      }, 0);
    return plain(url, init).then(
      (response) => {
        // A batch's answers are read from its stream: a copy's text ends with the last of them.
        response.clone().text().finally(done);
        return response;
      },
      (error) => {
        done();
        throw error;
      },
    );
  };
}

/**
 * Sets window.benchSearch to a promise of the time from the last input event of the search box to
 * the hits of `word` shown: its chip on the page (the chip, the list and its snippets come in one
 * change of the view), laid out.
 */
function timeSearch(word) {
  let lastKey = 0;
  const box = document.querySelector('input[type="search"]');
  const typed = () => (lastKey = performance.now());
  box.addEventListener("input", typed);
  const shown = () => (document.querySelector('[data-chip="text"]')?.textContent ?? "").includes(word);
  window.benchSearch = new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      observer.disconnect();
      reject(new Error(`the hits of ${word} were not shown`));
    }, 30000);
    const observer = new MutationObserver(() => {
      if (!shown()) return;
      document.querySelector(".list")?.getBoundingClientRect();
      const ms = performance.now() - lastKey;
      observer.disconnect();
      clearTimeout(timer);
      box.removeEventListener("input", typed);
      resolve(ms);
    });
    observer.observe(document.body, { subtree: true, childList: true, characterData: true });
  });
}

/**
 * Clicks the `nth` type of the navigation panel and resolves with the time from the click to its
 * chip on the page with the list and every count in (no browse command left unanswered), laid out.
 */
function timeFilter(nth) {
  const entry = document.querySelectorAll(".nav .entry[data-kind]")[nth];
  return new Promise((resolve, reject) => {
    let t0 = 0;
    const check = () => {
      if (!document.querySelector('[data-chip="kinds"]') || window.benchBrowsing !== 0) return;
      document.querySelector(".list")?.getBoundingClientRect();
      const ms = performance.now() - t0;
      observer.disconnect();
      window.benchBrowsed = null;
      clearTimeout(timer);
      resolve(ms);
    };
    const timer = setTimeout(() => {
      observer.disconnect();
      window.benchBrowsed = null;
      reject(new Error("the type filter and its counts were not shown"));
    }, 30000);
    const observer = new MutationObserver(check);
    observer.observe(document.body, { subtree: true, childList: true, characterData: true });
    window.benchBrowsed = check;
    t0 = performance.now();
    entry.dispatchEvent(new MouseEvent("click", { bubbles: true }));
  });
}

/** Installs window.benchUntil(check): resolves when check() holds, tested on every change of the page. */
function installTimers() {
  window.benchUntil = (check, ms = 30000) =>
    new Promise((resolve, reject) => {
      if (check()) return resolve();
      const timer = setTimeout(() => {
        observer.disconnect();
        reject(new Error("the page did not change as expected"));
      }, ms);
      const observer = new MutationObserver(() => {
        if (!check()) return;
        observer.disconnect();
        clearTimeout(timer);
        resolve();
      });
      observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    });
}

/**
 * Scrolls the list from top to bottom by 200 pixels a frame (a brisk fling), one step per
 * animation frame; the frames' spacing gives the rate and the longest frame, and the browser's own
 * counters the main thread's script and style-and-layout time over the scroll.
 */
async function scrollThrough(page, cdp) {
  await cdp.send("Performance.enable");
  const metric = (m, name) => m.metrics.find((x) => x.name === name)?.value ?? 0;
  const before = await cdp.send("Performance.getMetrics");
  const frames = await page.evaluate(async () => {
    const list = document.querySelector(".list");
    list.scrollTop = 0;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const gaps = [];
    await new Promise((resolve) => {
      let last = null;
      const frame = (t) => {
        if (last !== null) gaps.push(t - last);
        last = t;
        if (list.scrollTop + list.clientHeight >= list.scrollHeight - 1) return resolve();
        list.scrollTop += 200;
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
    return gaps;
  });
  const after = await cdp.send("Performance.getMetrics");
  const seconds = (name) => metric(after, name) - metric(before, name);
  const total = frames.reduce((a, b) => a + b, 0);
  return {
    frames: frames.length,
    fps: (frames.length * 1000) / total,
    longest: Math.max(...frames),
    script: (seconds("ScriptDuration") * 1000) / frames.length,
    layout: ((seconds("LayoutDuration") + seconds("RecalcStyleDuration")) * 1000) / frames.length,
  };
}

/** Opens the closed Folders section, then a library folder's sub-folders; closes both again. */
async function openFolderTree() {
  const section = document.querySelector('.nav section[data-section="folders"]');
  const header = section.querySelector(".header");
  const rows = () => section.querySelectorAll(".frow").length;
  if (header.getAttribute("aria-expanded") === "true") {
    header.click();
    await window.benchUntil(() => rows() === 0);
  }
  let t0 = performance.now();
  header.click();
  await window.benchUntil(() => rows() > 0);
  section.getBoundingClientRect();
  const open = performance.now() - t0;
  let twist = null;
  const button = section.querySelector("button.twist");
  if (button) {
    const shown = rows();
    t0 = performance.now();
    button.click();
    await window.benchUntil(() => rows() > shown);
    section.getBoundingClientRect();
    twist = performance.now() - t0;
    button.click();
    await window.benchUntil(() => rows() === shown);
  }
  header.click();
  await window.benchUntil(() => rows() === 0);
  return [open, twist];
}

/** From one selected document, a Shift-click that selects 50, to the details of all 50 shown. */
async function selectFifty(block) {
  const list = document.querySelector(".list");
  // The list draws the rows on screen only: scroll the row into view, then find it.
  const row = async (index) => {
    list.scrollTop = Math.max(0, index * 29 - 200);
    const find = () => list.querySelector(`.row[aria-posinset="${index + 1}"]`);
    await window.benchUntil(() => find() !== null);
    return find();
  };
  const tags = () => document.querySelector(".details .tags");
  const picker = () => document.querySelector(".details button.add");
  const settled = (n) => () => tags()?.getAttribute("aria-busy") === "false" && picker()?.title.startsWith(`Put a tag on ${n} selected`);
  (await row(block * 50)).dispatchEvent(new MouseEvent("click", { bubbles: true }));
  await window.benchUntil(settled(1));
  const last = await row(block * 50 + 49);
  const t0 = performance.now();
  last.dispatchEvent(new MouseEvent("click", { bubbles: true, shiftKey: true }));
  await window.benchUntil(settled(50));
  tags().getBoundingClientRect();
  return performance.now() - t0;
}
