// The Clean up, Settings and first-run views in Chromium against the application's test server,
// in a temporary home: duplicate sets reviewed and an extra copy moved to the home's Trash, the
// welcome wizard adding the ticked folders of an empty library, and a folder removed in Settings.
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
let home;
let picked;

before(async () => {
  home = fs.mkdtempSync(path.join(os.tmpdir(), "vemra-home-"));
  picked = path.join(home, "Projects");
  // The user's folders as XDG names them; the folder dialog answers with Projects.
  fs.mkdirSync(path.join(home, ".config"), { recursive: true });
  fs.writeFileSync(path.join(home, ".config", "user-dirs.dirs"), 'XDG_DOCUMENTS_DIR="$HOME/Documents"\nXDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  server = await startServer({ env: { HOME: home, XDG_DATA_HOME: path.join(home, ".local", "share"), XDG_CONFIG_HOME: path.join(home, ".config") }, args: ["--pick-folder", picked] });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  const stderr = await server?.stop();
  fs.rmSync(home, { recursive: true, force: true });
  assert.doesNotMatch(stderr ?? "", /runtime error:|AddressSanitizer/);
});

const text = (locator) => locator.evaluateAll((els) => els.map((e) => e.textContent.trim()));
const calls = (library, cmd) => library.calls.filter((c) => c.cmd === cmd);
const notes = fs.readFileSync(path.join(root, "tests", "fixtures", "text", "notes.txt"), "utf8");

test("a duplicate set is reviewed, another keeper chosen and the extra copies moved to the Trash; the sets reload", async () => {
  const docs = path.join(home, "Library");
  fillFolder(docs, [
    [{ text: notes }, "a/report.txt"],
    [{ text: notes }, "b/report.txt"],
    [{ text: notes }, "c/report.txt"],
    [{ text: "# Letter\n\nDear Ada,\n" }, "letter.md"],
    [{ text: "# Letter\n\nDear Ada,\n" }, "old/letter.md"],
    [{ text: "only one of me\n" }, "unique.txt"],
  ]);
  const indexed = await indexFolder(server, docs, 6);
  const idOf = new Map(indexed.files.map((e) => [e.row.path, e.row.id]));
  const library = new FakeLibrary(indexed);
  library.trash = path.join(home, ".local", "share", "Trash");
  const { page, errors } = await openApp(browser, server, { library, storage: { welcomed: true } });
  await page.getByRole("tab", { name: "Clean up" }).click();
  const tools = page.getByRole("list", { name: "Clean up" });
  assert.deepEqual(await text(tools.getByRole("button")), ["Duplicates"]);
  assert.equal(await tools.getByRole("button").getAttribute("title"), "Find identical copies of the same document and move the extras to the bin");
  const status = page.getByRole("status").filter({ hasText: "identical documents" });
  await status.waitFor();
  const bytes = (t) => Buffer.byteLength(t);
  const extraSize = 2 * bytes(notes) + bytes("# Letter\n\nDear Ada,\n");
  assert.equal(await status.textContent(), `2 sets of identical documents: 3 extra copies, ${extraSize} B.`);
  const all = page.locator(".duplicates .bar button");
  assert.deepEqual([await all.textContent(), await all.getAttribute("title")], ["Move to Trash…", "Move all 3 extra copies, in every set, to the Trash. The one marked Keep in each set stays."]);
  const sets = page.locator(".duplicates section.set");
  assert.equal(await sets.count(), 2);
  const reports = sets.filter({ hasText: "report.txt" });
  const marks = () => text(reports.locator(".mark"));
  assert.deepEqual(await marks(), ["Keep", "Extra", "Extra"]);
  const folders = await text(reports.locator(".folder"));
  await screenshot(page, "cleanup");
  // Keep the copy in b instead.
  const b = folders.findIndex((f) => f.endsWith("/b"));
  await reports.locator('input[type="radio"]').nth(b).check();
  assert.deepEqual((await marks())[b], "Keep");
  const move = reports.getByRole("button", { name: "Move to Trash…" });
  assert.equal(await move.getAttribute("title"), "Move the 2 copies not marked Keep in this set to the Trash");
  // Cancelling changes nothing.
  await move.click();
  let dialog = page.getByRole("dialog", { name: "Move to the Trash?" });
  await dialog.waitFor();
  assert.equal((await dialog.locator("p").textContent()).trim(), `2 files (${2 * bytes(notes)} B) will be moved to the Trash. The one marked “Keep” in each set stays where it is. You can get them back from the Trash.`);
  await dialog.getByRole("button", { name: "Cancel" }).click();
  await dialog.waitFor({ state: "detached" });
  assert.equal(calls(library, "remove_duplicates").length, 0);
  await move.click();
  dialog = page.getByRole("dialog", { name: "Move to the Trash?" });
  await dialog.getByRole("button", { name: "Move to Trash" }).click();
  await until(async () => (await sets.count()) === 1, "the sets to reload");
  const removed = calls(library, "remove_duplicates")[0].args.ids;
  const gone = ["a", "c"].map((d) => path.join(docs, d, "report.txt"));
  assert.deepEqual([...removed].sort((x, y) => x - y), gone.map((p) => idOf.get(p)).sort((x, y) => x - y));
  for (const p of gone) assert.equal(fs.existsSync(p), false, `${p} left its folder`);
  assert.equal(fs.existsSync(path.join(docs, "b", "report.txt")), true);
  const trashed = fs.readdirSync(path.join(home, ".local", "share", "Trash", "files"));
  assert.equal(trashed.length, 2);
  for (const name of trashed) assert.equal(fs.readFileSync(path.join(home, ".local", "share", "Trash", "files", name), "utf8"), notes);
  assert.equal(await status.textContent(), `1 set of identical documents: 1 extra copy, ${bytes("# Letter\n\nDear Ada,\n")} B.`);
  assert.deepEqual(errors, []);
});

test("with many sets 50 show at first and Show more shows 50 more", async () => {
  const files = [];
  for (let i = 0; i < 240; i++) {
    const row = { id: i + 1, path: `/d/${i % 2 ? "b" : "a"}/doc-${Math.floor(i / 2)}.txt`, size: 10, kind: "Text", created: null, modified: 1700000000 + i, hash: `h${Math.floor(i / 2)}`, state: "Ok", extract: "Ok", title: null, pages: null, copies: 2 };
    files.push({ folder: 1, row });
  }
  const library = new FakeLibrary({ folders: [{ id: 1, path: "/d", fetchCloud: false, files: 240, unavailable: false }], files });
  const { page } = await openApp(browser, server, { library, storage: { welcomed: true, "cleanup.tool": "unknown" } });
  await page.getByRole("tab", { name: "Clean up" }).click();
  const sets = page.locator(".duplicates section.set");
  await until(async () => (await sets.count()) === 50, "the first 50 sets");
  const more = page.locator(".duplicates .more");
  assert.equal(await more.locator("span").textContent(), "Showing 50 of 120 sets.");
  await more.getByRole("button", { name: "Show more" }).click();
  assert.equal(await more.locator("span").textContent(), "Showing 100 of 120 sets.");
  await more.getByRole("button", { name: "Show more" }).click();
  assert.equal(await sets.count(), 120);
  assert.equal(await more.count(), 0);
});

// A name was cut at about 150 px although its row had room, so two copies named alike both read
// "weather_edinburgh…". The name takes the row's free width and is cut only when the row is full,
// with the whole name as its title; the folder keeps its full path as title.
test("the copies of a set show their whole names, cut only when the row is full", async () => {
  const long = "a_very_long_name_of_a_weather_report_for_edinburgh_and_the_lothians_in_english_kept_for_ever_and_ever_and_ever.txt";
  const sets = [
    ["weather", ["/home/ada/Weather/weather_edinburgh_en.txt", "/home/ada/Weather/weather_edinburgh_en copy.txt"]],
    ["long", [`/home/ada/Reports/Scotland/Archive/2024/${long}`, `/home/ada/Backup/${long}`]],
  ];
  const files = [];
  for (const [hash, paths] of sets)
    for (const p of paths)
      files.push({ folder: 1, row: { id: files.length + 1, path: p, size: 1234, kind: "Text", created: null, modified: 1700000000 + files.length, hash, state: "Ok", extract: "Ok", title: null, pages: null, copies: 2 } });
  const library = new FakeLibrary({ folders: [{ id: 1, path: "/home/ada", fetchCloud: false, files: files.length, unavailable: false }], files });
  const { page, errors } = await openApp(browser, server, { library, storage: { welcomed: true } });
  await page.getByRole("tab", { name: "Clean up" }).click();
  const rows = page.locator(".duplicates section.set .file");
  await until(async () => (await rows.count()) === 4, "the two sets");
  const seen = await rows.evaluateAll((els) =>
    els.map((e) => {
      const name = e.querySelector(".name");
      const folder = e.querySelector(".folder");
      return { name: name.textContent, title: name.title, cut: name.scrollWidth > name.clientWidth, folderTitle: folder.title };
    }),
  );
  assert.deepEqual(
    seen.map((r) => [r.name, r.title, r.cut, r.folderTitle]),
    [
      ["weather_edinburgh_en.txt", "weather_edinburgh_en.txt", false, sets[0][1][0]],
      ["weather_edinburgh_en copy.txt", "weather_edinburgh_en copy.txt", false, sets[0][1][1]],
      [long, long, true, sets[1][1][0]],
      [long, long, true, sets[1][1][1]],
    ],
  );
  // A long name fills its row, up to the folder at its least width; a short one leaves the room to
  // its folder.
  const boxes = (i) =>
    rows.nth(i).evaluate((e) => {
      const box = (q) => e.querySelector(q).getBoundingClientRect();
      return { name: box(".name").width, folder: box(".folder").width, free: box(".meta").left - box(".mark").right };
    });
  const full = await boxes(2);
  assert.equal(Math.round(full.folder), 150, "the folder at its least width");
  assert.ok(Math.abs(full.name + full.folder + 3 * 8 - full.free) < 2, JSON.stringify(full));
  const short = await boxes(1);
  assert.ok(short.folder > 150 && Math.abs(short.name + short.folder + 3 * 8 - short.free) < 2, JSON.stringify(short));
  await screenshot(page, "cleanup-names");
  assert.deepEqual(errors, []);
});

// Two copies with one long name, in folders that differ only near their end, both read "…/doc…":
// the folder was cut at its end, where the paths are the same. Each folder now shows where it
// differs, whole, at 1,200 px; the whole path stays in its title.
test("copies in folders that differ near their end show where they differ", async () => {
  const long = "quarterly_report_of_the_northern_region_sales_and_marketing_departments_final_version.pdf";
  const base = "/home/ada/Documents/Work/Clients/Northern Region/Contracts and Reports/Archive";
  const paths = [`${base}/2023/signed/${long}`, `${base}/2024/signed/${long}`, `${base}/2024/${long}`];
  const files = paths.map((p, i) => ({ folder: 1, row: { id: i + 1, path: p, size: 4096, kind: "Pdf", created: null, modified: 1700000000 + i, hash: "same", state: "Ok", extract: "Ok", title: null, pages: 1, copies: 3 } }));
  const library = new FakeLibrary({ folders: [{ id: 1, path: "/home/ada", fetchCloud: false, files: 3, unavailable: false }], files });
  const { page, errors } = await openApp(browser, server, { library, storage: { welcomed: true } });
  await page.getByRole("tab", { name: "Clean up" }).click();
  const folders = page.locator(".duplicates section.set .file .folder");
  await until(async () => (await folders.count()) === 3, "the set's three copies");
  const seen = await folders.evaluateAll((els) => els.map((e) => ({ text: e.textContent, title: e.title, cut: e.scrollWidth > e.clientWidth })));
  assert.deepEqual(seen, [
    { text: "…/2023/signed", title: paths[0], cut: false },
    { text: "…/2024/signed", title: paths[1], cut: false },
    { text: "…/2024", title: paths[2], cut: false },
  ]);
  await screenshot(page, "cleanup-folders");
  assert.deepEqual(errors, []);
});

test("the welcome wizard on an empty library adds the ticked folders and the library fills", async () => {
  const documents = path.join(home, "Documents");
  fillFolder(documents, [[{ text: notes }, "minutes.txt"], [{ text: "# Plan\n" }, "plan.md"], [{ text: "x\n" }, "Work/todo.txt"]]);
  fillFolder(path.join(home, "Downloads"), [[{ text: "y\n" }, "receipt.txt"]]);
  fs.mkdirSync(path.join(home, "Desktop"), { recursive: true });
  fillFolder(picked, [[{ text: "z\n" }, "design.md"]]);
  const row = (p, name, documents) => ({ path: p, name, cloud: false, documents, onlineOnly: 0, onlineOnlyBytes: 0, capped: false, unreadable: false });
  const library = new FakeLibrary({ folders: [], files: [] });
  library.analysis = { ...library.analysis, downloadBytes: 135391039 };
  library.suggestions = [row(documents, "Documents", 3), row(path.join(documents, "Work"), "Work", 1), row(path.join(home, "Desktop"), "Desktop", 0), row(path.join(home, "Downloads"), "Downloads", 1)];
  library.surveys.set(picked, row(picked, "Projects", 1));
  const { page, errors } = await openApp(browser, server, { library, storage: {} });
  const step = (name) => page.getByRole("dialog", { name });
  await step("Welcome to Vemra").waitFor();
  await screenshot(page, "wizard-welcome");
  await step("Welcome to Vemra").getByRole("button", { name: "Next" }).click();
  await step("What Vemra enables").getByRole("button", { name: "Next" }).click();
  const where = step("Where are your documents?");
  const boxes = where.locator('.list input[type="checkbox"]');
  await until(async () => (await boxes.count()) === 4, "the suggestions");
  assert.deepEqual(await boxes.evaluateAll((els) => els.map((e) => e.checked)), [true, false, false, false]);
  assert.deepEqual(await text(where.locator(".count")), ["3 documents", "1 document", "No documents", "1 document"]);
  const next = where.getByRole("button", { name: "Next" });
  assert.equal(await next.getAttribute("title"), "Go to the next step. 1 folder picked.");
  await boxes.nth(3).check();
  // The folder dialog picks Projects: surveyed and ticked at the end of the list.
  await where.getByRole("button", { name: "Add another folder…" }).click();
  await until(async () => (await boxes.count()) === 5, "the picked folder");
  assert.equal(await boxes.nth(4).isChecked(), true);
  await where.getByRole("button", { name: "Add another folder…" }).click();
  await where.getByRole("alert").filter({ hasText: "That folder is already in the list." }).waitFor();
  assert.equal(await boxes.count(), 5);
  assert.equal(await next.getAttribute("title"), "Go to the next step. 3 folders picked.");
  await next.click();
  const last = step("What Vemra does with your documents");
  assert.equal(await last.locator(".picked").textContent(), "3 folders picked.");
  assert.match(await last.locator(".option").textContent(), /Downloads a language model once \(129\.1 MB\); after that it works offline\./);
  await last.getByRole("checkbox").check();
  await last.getByRole("button", { name: "Start" }).click();
  await last.waitFor({ state: "detached" });
  assert.deepEqual(calls(library, "add_folder").map((c) => [c.args.path, c.args.fetchCloud]), [[documents, false], [path.join(home, "Downloads"), false], [picked, false]]);
  assert.deepEqual(calls(library, "set_analysis").map((c) => c.args.enabled), [true]);
  await until(async () => (await page.locator(".row").count()) === 5, "the library to fill");
  // Start does not mark the welcome as seen.
  assert.equal(await page.evaluate(() => localStorage.getItem("welcomed")), null);
  assert.deepEqual(errors, []);
});

test("settings: a folder is removed after the confirmation; the pages and the About page", async () => {
  const library = new FakeLibrary({
    folders: [{ id: 1, path: "/home/ada/Papers", fetchCloud: false, files: 0, unavailable: false }, { id: 2, path: "/mnt/share/Scans", fetchCloud: true, files: 0, unavailable: true }],
    files: [],
  });
  library.surveys.set("/mnt/share/Scans", { path: "/mnt/share/Scans", name: "Scans", cloud: true, documents: 3, onlineOnly: 2, onlineOnlyBytes: 2048, capped: false, unreadable: false });
  const { page, errors } = await openApp(browser, server, { library, storage: { welcomed: true, "settings.page": "folders" } });
  await page.getByRole("tab", { name: "Settings" }).click();
  const side = page.getByRole("list", { name: "Settings" });
  const labels = await text(side.getByRole("button"));
  assert.deepEqual(labels.slice(0, 5), ["Document folders", "Browse", "Preview", "Auto tags", "About"]);
  const rows = page.locator(".folders li");
  await until(async () => (await rows.count()) === 2, "the folders");
  assert.equal(await rows.nth(1).getByRole("status").textContent(), "Not connected");
  const cloud = rows.nth(1).locator(".cloud");
  await cloud.waitFor();
  assert.equal((await cloud.textContent()).trim(), "Download online-only files (2 online-only files, 2.0 KB)");
  await cloud.locator("input").uncheck();
  await until(() => calls(library, "set_fetch_cloud").length === 1, "set_fetch_cloud");
  assert.deepEqual(calls(library, "set_fetch_cloud")[0].args, { id: 2, fetch: false });
  assert.equal(await rows.nth(0).locator(".cloud").count(), 0);
  await rows.nth(0).getByRole("button", { name: "Remove" }).click();
  const dialog = page.getByRole("dialog", { name: "Remove this folder?" });
  assert.equal((await dialog.locator("p").textContent()).trim(), "Vemra will stop showing the documents in /home/ada/Papers, and forget the tags you gave them. Your files are not deleted.");
  await dialog.getByRole("button", { name: "Remove" }).click();
  await until(async () => (await rows.count()) === 1, "the folder to go");
  assert.deepEqual(calls(library, "remove_folder").map((c) => c.args.id), [1]);
  // Preview: the mode is stored.
  await side.getByRole("button", { name: "Preview" }).click();
  await page.getByLabel("In a separate window").check();
  assert.equal(await page.evaluate(() => localStorage.getItem("viewerMode")), '"popout"');
  await side.getByRole("button", { name: "About" }).click();
  await page.getByRole("button", { name: "Open-source software in Vemra…" }).waitFor();
  assert.equal(await page.evaluate(() => localStorage.getItem("settings.page")), '"about"');
  await screenshot(page, "about");
  // The open-source list written when the front end was built.
  await page.getByRole("button", { name: "Open-source software in Vemra…" }).click();
  const hint = page.locator(".hint", { hasText: "Thank you to everyone" });
  await until(async () => /\d+ entries\.$/.test((await hint.textContent()).trim()), "the list's entries");
  const entries = page.locator(".entries button.entry");
  const names = await text(entries.locator(".name"));
  for (const wanted of ["svelte", "ONNX Runtime", "paraphrase-multilingual-MiniLM-L12-v2", "libsqlite3-0"]) {
    assert.ok(names.some((n) => n.startsWith(wanted + " ")), `${wanted} is listed`);
  }
  await page.getByRole("searchbox", { name: "Find by name or licence" }).fill("mit");
  const licences = await text(entries.locator(".licence"));
  assert.ok(licences.length > 0 && licences.every((l) => /mit/i.test(l)), licences.join());
  const first = entries.first();
  await first.click();
  assert.equal(await first.getAttribute("aria-expanded"), "true");
  assert.match(await page.locator(".entries pre").first().textContent(), /Permission is hereby granted/i);
  await first.click();
  assert.equal(await first.getAttribute("aria-expanded"), "false");
  await page.getByRole("searchbox", { name: "Find by name or licence" }).fill("no such thing anywhere");
  await page.getByText("Nothing matches.").waitFor();
  await page.getByRole("button", { name: "← About" }).click();
  assert.deepEqual(errors, []);
});

test("when the second of three folders fails to be added, Start again adds only the second and the third", async () => {
  const row = (p, name) => ({ path: p, name, cloud: false, documents: 1, onlineOnly: 0, onlineOnlyBytes: 0, capped: false, unreadable: false });
  const library = new FakeLibrary({ folders: [], files: [] });
  library.suggestions = [row("/w/One", "One"), row("/w/Two", "Two"), row("/w/Three", "Three")];
  const play = library.play.bind(library);
  let refused = false;
  library.play = async (cmd, args) => {
    if (cmd === "add_folder" && args.path === "/w/Two" && !refused) {
      refused = true;
      library.calls.push({ cmd, args });
      throw { message: "That folder cannot be read." };
    }
    return play(cmd, args);
  };
  const { page } = await openApp(browser, server, { library, storage: {} });
  await page.getByRole("dialog", { name: "Welcome to Vemra" }).getByRole("button", { name: "Next" }).click();
  await page.getByRole("dialog", { name: "What Vemra enables" }).getByRole("button", { name: "Next" }).click();
  const where = page.getByRole("dialog", { name: "Where are your documents?" });
  await until(async () => (await where.locator(".list input:checked").count()) === 3, "three ticked suggestions");
  await where.getByRole("button", { name: "Next" }).click();
  const last = page.getByRole("dialog", { name: "What Vemra does with your documents" });
  await last.getByRole("button", { name: "Start" }).click();
  await last.getByRole("alert").filter({ hasText: "That folder cannot be read." }).waitFor();
  await last.getByRole("button", { name: "Start" }).click();
  await last.waitFor({ state: "detached" });
  assert.deepEqual(calls(library, "add_folder").map((c) => c.args.path), ["/w/One", "/w/Two", "/w/Two", "/w/Three"]);
});
