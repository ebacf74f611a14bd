// Preview and clean-up speed in Chromium through the test server, every command answered by the
// application: from a double-click on a row (which selects it and previews it) to the preview's
// frame loaded, for a one-page and a long (300 pages) text document and a 100-page PDF (the frame
// loaded; headless Chromium shows no PDF page to wait for), on documents the application indexed;
// and from a click on the Clean up tab to the first sets shown, on a library that the application
// scanned with 2,000 sets of identical documents (duplicate_groups). Medians and p95 over 15 runs.
//
//   VEMRA_TEST_SERVER=<server> [ROUNDS=15] [VEMRA_BENCH_TRACE=1] node preview_bench.mjs
//
// With VEMRA_BENCH_TRACE set, one more preview of the long text is traced and its frame's
// work summed by kind (parse, decode, style, layout, paint).
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { launchBrowser, openApp, root, startServer, until } from "../../tests/e2e/harness.mjs";
import { fillFolder, indexFolder, invokeReal } from "../../tests/e2e/real_library.mjs";

const runs = Number(process.env.ROUNDS ?? 15);
const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.ceil(q * xs.length) - 1)];
const report = (name, xs, target) =>
  console.log(`${name.padEnd(34)} p50 ${quantile(xs, 0.5).toFixed(0).padStart(5)} ms   p95 ${quantile(xs, 0.95).toFixed(0).padStart(5)} ms   (target ${target})`);

/** A PDF of `pages` pages, each with one line of text. */
function pdfOf(pages) {
  const objects = ["<< /Type /Catalog /Pages 2 0 R >>", null, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"];
  const kids = [];
  for (let i = 0; i < pages; i++) {
    const content = `BT /F1 24 Tf 72 720 Td (Page ${i + 1} of the benchmark) Tj ET`;
    objects.push(`<< /Length ${content.length} >>\nstream\n${content}\nendstream`);
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents ${objects.length} 0 R >>`);
    kids.push(`${objects.length} 0 R`);
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.join(" ")}] /Count ${pages} >>`;
  let out = "%PDF-1.4\n";
  const offsets = [];
  objects.forEach((body, i) => {
    offsets.push(out.length);
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n${offsets.map((o) => `${String(o).padStart(10, "0")} 00000 n \n`).join("")}`;
  return out + `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
}

/** One preview of the row `name`: from the double-click to the frame's load, in ms; then closed. */
async function previewOnce(page, name) {
  const took = await page.evaluate(async (wanted) => {
    const row = [...document.querySelectorAll(".row")].find((r) => r.querySelector(".name")?.textContent === wanted);
    const loaded = new Promise((resolve) => {
      new MutationObserver((_, observer) => {
        const frame = document.querySelector(".overlay iframe");
        if (!frame) return;
        observer.disconnect();
        frame.addEventListener("load", () => resolve(performance.now()), { once: true });
      }).observe(document.body, { subtree: true, childList: true });
    });
    const t0 = performance.now();
    row.dispatchEvent(new MouseEvent("click", { bubbles: true }));
    row.dispatchEvent(new MouseEvent("dblclick", { bubbles: true }));
    return (await loaded) - t0;
  }, name);
  await page.keyboard.press("Escape");
  await page.locator(".overlay").waitFor({ state: "detached" });
  return took;
}

/**
 * Where one preview's time goes, from the browser's own timeline (VEMRA_BENCH_TRACE=1): the
 * main-thread time of the frame's renderer by kind of work.
 */
async function traceOnce(browser, page, name) {
  await browser.startTracing(page, { categories: ["devtools.timeline", "toplevel", "blink"] });
  const took = await previewOnce(page, name);
  const events = JSON.parse(await browser.stopTracing()).traceEvents;
  // The frame's renderer thread: the one that asked for the page (a short page may be parsed at
  // once, without an event that names it).
  const parse = events.find((e) => ["ParseHTML", "ResourceSendRequest"].includes(e.name) && /\/vemra\/preview\//.test(e.args?.beginData?.url ?? e.args?.data?.url ?? ""));
  if (!parse) return console.log(`  trace ${name}: no page parsed`);
  const sums = { ParseHTML: 0, "TextResourceDecoder::Decode": 0, UpdateLayoutTree: 0, Layout: 0, Paint: 0, "ThreadControllerImpl::RunTask": 0 };
  for (const e of events) if (e.pid === parse.pid && e.tid === parse.tid && e.ph === "X" && e.name in sums) sums[e.name] += (e.tdur ?? e.dur ?? 0) / 1000;
  console.log(
    `  trace ${name}: ${took.toFixed(0)} ms traced; the frame's main thread ` +
      `${sums["ThreadControllerImpl::RunTask"].toFixed(0)} ms: parse ${sums.ParseHTML.toFixed(0)}, decode ${sums["TextResourceDecoder::Decode"].toFixed(0)}, style ${sums.UpdateLayoutTree.toFixed(0)}, layout ${sums.Layout.toFixed(0)}, paint ${sums.Paint.toFixed(0)}`,
  );
}

const docs = fs.mkdtempSync(path.join(os.tmpdir(), "vemra-bench-preview-"));
const line = "The quick brown fox jumps over the lazy dog, and the report goes on for another line.\n";
fillFolder(path.join(docs, "previews"), [
  [path.join(root, "tests/fixtures/text/notes.txt"), "short.txt"],
  [{ text: line.repeat(300 * 50) }, "long.txt"],
  [{ text: pdfOf(100) }, "hundred.pdf"],
]);
// 2,000 sets of two identical documents, each set its own text.
const sets = 2000;
fillFolder(
  path.join(docs, "copies"),
  Array.from({ length: sets * 2 }, (_, i) => [{ text: `Copy kept twice, set ${i >> 1}.\n` }, `${i % 2 ? "b" : "a"}/set-${i >> 1}.txt`]),
);
const browser = await launchBrowser();
try {
  console.log(`load: ${fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")} on ${os.cpus().length} cores`);
  const server = await startServer();
  try {
    await indexFolder(server, path.join(docs, "previews"), 3);
    const { page } = await openApp(browser, server, { library: null, storage: { welcomed: true } });
    await until(async () => (await page.locator(".row").count()) === 3, "the rows");
    for (const [name, target] of [["short.txt", "300 ms"], ["long.txt", "300 ms"], ["hundred.pdf", "1 s"]]) {
      const times = [];
      for (let i = 0; i < runs; i++) times.push(await previewOnce(page, name));
      report(`preview ${name}`, times, target);
      if (process.env.VEMRA_BENCH_TRACE && name === "long.txt") await traceOnce(browser, page, name);
    }
  } finally {
    await server.stop();
  }

  const copies = await startServer();
  try {
    await until(
      () => invokeReal(copies, "add_folder", { path: path.join(docs, "copies"), fetchCloud: false }).then(() => true, (e) => {
        if (/still starting/.test(String(e))) return false;
        throw e;
      }),
      "the application to finish starting",
      60000,
    );
    await until(async () => (await invokeReal(copies, "duplicate_groups")).length === sets, `the core to find ${sets} sets`, 300000);
    const times = [];
    for (let i = 0; i < runs; i++) {
      const { page: p } = await openApp(browser, copies, { library: null, storage: { welcomed: true } });
      await p.getByRole("tab", { name: "Clean up" }).waitFor();
      await p.locator(".row").first().waitFor();
      // From the click on the tab to 50 sets on the page and laid out.
      times.push(
        await p.evaluate(async () => {
          const tab = [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.includes("Clean up"));
          const enough = () => document.querySelectorAll(".duplicates section.set").length >= 50;
          const shown = new Promise((resolve) => {
            const observer = new MutationObserver(() => {
              if (!enough()) return;
              observer.disconnect();
              resolve();
            });
            observer.observe(document.body, { subtree: true, childList: true });
          });
          const t0 = performance.now();
          tab.click();
          await shown;
          document.querySelector(".duplicates").getBoundingClientRect();
          return performance.now() - t0;
        }),
      );
    }
    report(`clean up, ${sets.toLocaleString("en-US")} sets`, times, "500 ms");
  } finally {
    await copies.stop();
  }
} finally {
  await browser.close();
  fs.rmSync(docs, { recursive: true, force: true });
}
