// Preview and clean-up speed in Chromium through the test server: from a double-click on a row to
// the preview's frame loaded, for a one-page and a long (300 pages' worth) text document and a
// 100-page PDF (the frame loaded; headless Chromium has no PDF viewer to show the first page), on
// documents the application indexed; and from a click on the Clean up tab to the first sets shown
// on a library of 2,000 duplicate sets (scripted while the application lacks duplicate_groups).
// Medians and p95 over 15 runs each.
//
//   VEMRA_TEST_SERVER=<server> node preview_bench.mjs
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { FakeLibrary } from "../../tests/e2e/fake_library.mjs";
import { launchBrowser, openApp, root, startServer, until } from "../../tests/e2e/harness.mjs";
import { fillFolder, indexFolder } from "../../tests/e2e/real_library.mjs";

const runs = 15;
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

const docs = fs.mkdtempSync(path.join(os.tmpdir(), "vemra-bench-preview-"));
const line = "The quick brown fox jumps over the lazy dog, and the report goes on for another line.\n";
fillFolder(docs, [
  [path.join(root, "tests/fixtures/text/notes.txt"), "short.txt"],
  [{ text: line.repeat(300 * 50) }, "long.txt"],
  [{ text: pdfOf(100) }, "hundred.pdf"],
]);
const server = await startServer();
const browser = await launchBrowser();
try {
  console.log(`load: ${fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")} on ${os.cpus().length} cores`);
  const indexed = await indexFolder(server, docs, 3);
  const { page } = await openApp(browser, server, { library: new FakeLibrary(indexed), storage: { welcomed: true } });
  await until(async () => (await page.locator(".row").count()) === 3, "the rows");
  for (const [name, target] of [["short.txt", "300 ms"], ["long.txt", "300 ms"], ["hundred.pdf", "1 s"]]) {
    const times = [];
    for (let i = 0; i < runs; i++) {
      await page.evaluate(() => {
        window.previewLoaded = new Promise((resolve) => {
          new MutationObserver((_, observer) => {
            const frame = document.querySelector(".overlay iframe");
            if (!frame) return;
            observer.disconnect();
            frame.addEventListener("load", () => resolve(performance.now()), { once: true });
          }).observe(document.body, { subtree: true, childList: true });
        });
      });
      const t0 = await page.evaluate(() => performance.now());
      await page.locator(".row", { hasText: name }).dblclick();
      const t1 = await page.evaluate(() => window.previewLoaded);
      times.push(t1 - t0);
      await page.keyboard.press("Escape");
      await page.locator(".overlay").waitFor({ state: "detached" });
    }
    report(`preview ${name}`, times, target);
  }
  // 2,000 sets of two copies each.
  const files = [];
  for (let i = 0; i < 4000; i++) {
    files.push({ folder: 1, row: { id: i + 1, path: `/d/${i % 2 ? "b" : "a"}/doc-${i >> 1}.pdf`, size: 1000 + i, kind: "Pdf", created: null, modified: 1700000000 + i, hash: `h${i >> 1}`, state: "Ok", extract: "Ok", title: null, pages: null, copies: 2 } });
  }
  const times = [];
  for (let i = 0; i < runs; i++) {
    const { page: p } = await openApp(browser, server, { library: new FakeLibrary({ folders: [{ id: 1, path: "/d", fetchCloud: false, files: 4000, unavailable: false }], files }), storage: { welcomed: true } });
    await p.getByRole("tab", { name: "Clean up" }).waitFor();
    const t0 = await p.evaluate(() => performance.now());
    await p.getByRole("tab", { name: "Clean up" }).click();
    await p.locator(".duplicates section.set").nth(49).waitFor();
    times.push((await p.evaluate(() => performance.now())) - t0);
  }
  report("clean up, 2,000 sets (scripted)", times, "500 ms");
} finally {
  await browser.close();
  await server.stop();
  fs.rmSync(docs, { recursive: true, force: true });
}
