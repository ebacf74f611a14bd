// The front end's speed in Chromium through the test server, on the 100,000-file library: start to
// the first rows shown, the last keystroke of a search to its hits shown (the search box's 40 ms
// wait included), a filter click to the updated list and counts; p50 and p95 over 20 runs each,
// and the JavaScript heap after 5,000 rows are loaded.
//
//   node frontend_bench.mjs <data folder> <planted words JSON> [--scripted]
//
// --scripted answers the browse commands from the browser tests' scripted library (100,000 rows
// held in Node) instead of the application: it checks the benchmark itself, and its figures are
// not the application's.
import { FakeLibrary } from "../../tests/e2e/fake_library.mjs";
import { launchBrowser, openApp, startServer, until } from "../../tests/e2e/harness.mjs";

const [dataDir, wordsJson, mode] = process.argv.slice(2);
const words = JSON.parse(wordsJson ?? "{}");
const scripted = mode === "--scripted";
const runs = 20;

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
  console.log(`${name.padEnd(34)} p50 ${quantile(xs, 0.5).toFixed(0).padStart(5)} ms   p95 ${quantile(xs, 0.95).toFixed(0).padStart(5)} ms   (target ${target})`);

const server = await startServer({ dataDir });
const browser = await launchBrowser();
try {
  const library = scripted ? scriptedLibrary() : undefined;
  const open = () => openApp(browser, server, { storage: { welcomed: true }, library });
  const firstRows = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    const { page } = await open();
    await page.waitForSelector(".row", { timeout: 30000 }).catch(async () => {
      const notice = await page.locator(".notices").textContent().catch(() => "");
      throw new Error(`no rows were shown${notice ? `: ${notice}` : ""}`);
    });
    firstRows.push(performance.now() - t0);
  }
  const { page } = await open();
  await page.waitForSelector(".row", { timeout: 30000 });
  const box = page.getByLabel("Search", { exact: true });
  const chip = (id) => page.locator(`[data-chip="${id}"]`);
  const searches = [];
  for (let i = 0; i < runs; i++) {
    const word = i % 2 === 0 ? words.rare : words.common;
    await box.click();
    await page.keyboard.type(word);
    const t0 = performance.now();
    await until(async () => (await chip("text").evaluateAll((els) => els[0]?.textContent ?? "")).includes(word), "the search's hits", 30000);
    searches.push(performance.now() - t0);
    await page.keyboard.press("Escape");
    await until(async () => (await chip("text").count()) === 0, "the search cleared", 30000);
  }
  const filters = [];
  for (let i = 0; i < runs; i++) {
    const entry = page.locator(".nav .entry[data-kind]").nth(i % 2);
    const t0 = performance.now();
    await entry.click();
    await until(async () => (await chip("kinds").count()) === 1, "the type filter", 30000);
    filters.push(performance.now() - t0);
    await chip("kinds").locator("button").click();
    await until(async () => (await chip("kinds").count()) === 0, "the filter cleared", 30000);
  }
  for (let pages = 1; pages < 10; pages++) {
    await page.getByRole("button", { name: "Show more" }).click();
    await until(async () => (await page.locator(".row").count()) === (pages + 1) * 500, "the next page", 30000);
  }
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.collectGarbage");
  const heap = await cdp.send("Runtime.getHeapUsage");

  console.log(`front end on ${scripted ? "the scripted library (checks the benchmark only)" : "the application"}, ${runs} runs each`);
  report("start to first rows", firstRows, "1000 ms");
  report("last keystroke to search hits", searches, "150 ms");
  report("filter click to list and counts", filters, "200 ms");
  console.log(`${"heap with 5,000 rows".padEnd(34)} ${(heap.usedSize / 1024 / 1024).toFixed(1)} MB   (target 100 MB)`);
} finally {
  await browser.close();
  await server.stop();
}
