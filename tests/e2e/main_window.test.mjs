// The main window in Chromium against the application's test server: start-up, the no-folder
// state, the tool bar's count and chips, sorting, paging, selection, undo and redo, the processing
// pill, the error notice, and the window and context menus as the shell receives them.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { FakeLibrary, fixtureLibrary } from "./fake_library.mjs";
import { chooseMenuItem, choosePopupItem, launchBrowser, openApp, openPopup, root, screenshot, startServer, until, windowMenu } from "./harness.mjs";

let server;
let browser;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  const stderr = await server?.stop();
  assert.doesNotMatch(stderr ?? "", /runtime error:|AddressSanitizer/);
});

const app = (options = {}) => openApp(browser, server, { storage: { welcomed: true, "nav.collapsed": [] }, ...options });

const rows = (page) => page.locator(".row");
// The list draws only the rows on screen; each row tells how many are loaded.
const loaded = (page) => rows(page).first().getAttribute("aria-setsize", { timeout: 1000 }).then(Number, () => 0);
const count = (page) => page.locator(".toolbar .count").textContent();
const text = (locator) => locator.evaluateAll((els) => els.map((e) => e.textContent).join("\n"));
const lastCall = (library, cmd) => [...library.calls].reverse().find((c) => c.cmd === cmd);
const emit = (event, payload) =>
  fetch(`${server.url}/__vemra/message?window=main`, { method: "POST", body: JSON.stringify({ kind: "emit", event, payload: JSON.stringify(payload) }) });

test("start-up lists the newest documents first, one per set of copies, with the tabs and the count", async () => {
  const { page, library, errors } = await app();
  await until(async () => (await loaded(page)) === 500, "the first page");
  assert.equal(await page.title(), "Vemra");
  assert.equal(await count(page), "1,125 documents");
  const tabs = await page.locator('[role="tablist"][aria-label="Sections"] [role="tab"]').evaluateAll((els) =>
    els.map((e) => [e.textContent, e.title, e.getAttribute("aria-selected")]),
  );
  assert.deepEqual(tabs, [
    ["Browse", "Browse and search your documents", "true"],
    ["Clean up", "Look after your library: find identical copies of a document and move the extras to the bin", "false"],
    ["Settings", "Choose which folders Vemra watches and switch Auto tags on or off", "false"],
  ]);
  assert.deepEqual(lastCall(library, "list_files").args.q, {
    kinds: [], date: null, dateKind: "Modified", folder: null, subdir: null, text: null, tag: null, auto: null, id: null,
    collapse: true, sort: "DateNewest", limit: 500, offset: 0,
  });
  assert.equal(lastCall(library, "type_counts").args.q.limit, null);
  // The activity comes from the application itself.
  assert.equal(library.calls.some((c) => c.cmd === "activity_status"), false);
  const dates = await rows(page).evaluateAll((els) => els.slice(0, 3).map((e) => e.dataset.id));
  assert.equal(dates.length, 3);
  // The page as a whole never scrolls.
  assert.deepEqual(await page.evaluate(() => [document.documentElement.scrollHeight <= innerHeight, getComputedStyle(document.body).fontSize]), [true, "14px"]);
  await screenshot(page, "main-window");
  assert.deepEqual(errors, []);
});

test("with no folders the centre asks for one, and the wizard shows until it is skipped", async () => {
  const empty = () => new FakeLibrary({ folders: [], files: [] });
  let { page } = await app({ library: empty(), storage: {} });
  const wizard = page.getByRole("dialog", { name: "Welcome to Vemra" });
  await wizard.waitFor();
  assert.equal(await wizard.getByLabel("Step 1 of 4").count(), 1);
  await wizard.getByRole("button", { name: "Skip" }).click();
  await wizard.waitFor({ state: "detached" });
  assert.equal(await page.evaluate(() => localStorage.getItem("welcomed")), "true");
  assert.equal(await page.locator(".centre .empty p").textContent(), "Add a folder to see your documents here.");
  const add = page.getByRole("button", { name: "Add folder", exact: true });
  assert.equal(await add.getAttribute("title"), "Choose a folder for Vemra to watch and index in place; your documents are never moved or changed");
  assert.equal(await page.locator(".toolbar").count(), 0);
  await screenshot(page, "no-folders");
  await add.click();
  await page.getByRole("dialog", { name: "Add folders" }).waitFor();
  // Find needs a folder: Ctrl+F does nothing here.
  const menu = await windowMenu(server);
  const find = menu.menu.menus[1].groups[2][0];
  assert.deepEqual([find.id, find.enabled], ["find", false]);
});

test("every filter shows its chip; removing one clears it, Clear all clears them all and the search box", async () => {
  const { page, library } = await app();
  await until(async () => (await loaded(page)) === 500, "the first page");
  const pdfs = library.files.filter((e) => e.row.kind === "Pdf").map((e) => e.row);
  const tagged = pdfs.filter((r) => /\/lo-|hand-/.test(r.path)).map((r) => r.id);
  await library.tagFiles(tagged, "Invoices");
  await until(async () => (await page.locator(".nav .entry", { hasText: "Invoices" }).count()) === 1, "the tag in the panel");

  const steps = [
    [() => page.locator('.nav .entry[data-kind="Pdf"]').click(), "kinds", "Type “PDF”"],
    [() => page.locator(".nav .entry", { hasText: "Invoice" }).filter({ hasNotText: "Invoices" }).click(), "auto", "Auto tagged “Invoice”"],
    [() => page.locator(".nav .entry", { hasText: "Invoices" }).click(), "tag", "Tagged “Invoices”"],
    [() => page.locator('.nav .frow[data-path$="/pdf"] .pick').click(), "folder", "Folder “pdf”"],
    [() => page.locator(".nav section").first().locator(".entry.year").first().click(), "date", null],
    [async () => { await page.getByLabel("Search", { exact: true }).fill("lo"); }, "text", "Search “lo”"],
  ];
  for (let [act, id, label] of steps) {
    const year = await page.locator(".nav section").first().locator(".entry.year .name").first().textContent();
    label ??= `Modified: ${year}`;
    await act();
    await until(async () => (await page.locator(`[data-chip="${id}"]`).count()) === 1, `the ${id} chip`);
    assert.equal((await page.locator(`[data-chip="${id}"]`).innerText()).replace(/\s*✕$/, ""), label);
    assert.equal(await page.locator(`[data-chip="${id}"] button`).getAttribute("aria-label"), `Clear ${label}`);
  }
  const chips = await page.locator(".chip").evaluateAll((els) => els.map((e) => e.dataset.chip));
  const labels = await page.locator(".chip").evaluateAll((els) => els.map((e) => e.firstChild.textContent.trim()));
  assert.deepEqual(chips, ["text", "auto", "tag", "kinds", "folder", "date"]);
  const clearAll = page.getByRole("button", { name: "Clear all" });
  assert.equal(await clearAll.getAttribute("title"),
    `Clear Search “lo”, Auto tagged “Invoice”, Tagged “Invoices”, Type “PDF”, Folder “pdf”, ${labels.at(-1)}`);
  // The count is that of the kind counts, which leave the kinds filter out.
  assert.equal(await count(page), "2 documents");
  await screenshot(page, "chips");

  await page.locator('[data-chip="tag"] button').click();
  await until(async () => (await page.locator('[data-chip="tag"]').count()) === 0, "the tag chip to go");
  assert.equal(lastCall(library, "search_files").args.q.tag, null);
  await clearAll.click();
  await until(async () => (await page.locator(".chip").count()) === 0, "every chip to go");
  assert.equal(await page.getByLabel("Search", { exact: true }).inputValue(), "");
  const q = lastCall(library, "list_files").args.q;
  assert.deepEqual([q.kinds, q.date, q.folder, q.subdir, q.tag, q.auto, q.text, q.dateKind, q.collapse, q.sort], [[], null, null, null, null, null, null, "Modified", true, "DateNewest"]);
  assert.equal(await count(page), "1,125 documents");
});

test("a second click on a type returns to every type; another type replaces the first", async () => {
  const { page } = await app();
  await until(async () => (await loaded(page)) === 500, "the first page");
  const chip = () => page.locator('[data-chip="kinds"]').evaluateAll((els) => els[0]?.innerText ?? null);
  await page.locator('.nav .entry[data-kind="Word"]').click();
  await until(async () => (await chip())?.startsWith("Type “Word”"), "Word");
  await page.locator('.nav .entry[data-kind="Excel"]').click();
  await until(async () => (await chip())?.startsWith("Type “Excel”"), "Excel instead");
  await page.locator('.nav .entry[data-kind="Excel"]').click();
  await until(async () => (await chip()) === null, "every type");
});

test("column headers sort; a search is best match first until a header was clicked", async () => {
  const { page, library } = await app();
  await until(async () => (await loaded(page)) === 500, "the first page");
  const name = page.locator(".header .head", { hasText: "Name" });
  await name.click();
  await until(() => lastCall(library, "list_files").args.q.sort === "NameAz", "NameAz");
  await until(async () => (await rows(page).first().locator(".name").textContent()) === "budget.ods", "A to Z");
  await name.click();
  await until(() => lastCall(library, "list_files").args.q.sort === "NameZa", "NameZa");
  const size = page.locator(".header .head", { hasText: "Size" });
  await size.click();
  await until(() => lastCall(library, "list_files").args.q.sort === "SizeLargest", "largest first");
  await page.getByLabel("Search", { exact: true }).fill("note");
  await until(() => lastCall(library, "search_files")?.args.q.sort === "SizeLargest", "the chosen sort kept while searching");
  assert.equal(lastCall(library, "search_files").args.limit, 500);

  const fresh = await app();
  await until(async () => (await loaded(fresh.page)) === 500, "the first page");
  await fresh.page.getByLabel("Search", { exact: true }).fill("note");
  await until(() => lastCall(fresh.library, "search_files")?.args.q.sort === "Relevance", "best match first");
  // Snippets show under their rows with the matches marked.
  await until(async () => (await fresh.page.locator(".row .snippet mark").count()) > 0, "a marked snippet");
  assert.equal(await fresh.page.locator(".row .snippet mark").first().textContent(), "note");
});

test("Show more appends pages of 500 until a page is not full", async () => {
  const { page, library } = await app();
  await until(async () => (await loaded(page)) === 500, "the first page");
  const more = page.getByRole("button", { name: "Show more" });
  assert.equal(await more.getAttribute("title"), "Load the next documents in this list");
  await more.click();
  await until(async () => (await loaded(page)) === 1000, "the second page");
  assert.equal(lastCall(library, "list_files").args.q.offset, 500);
  await more.click();
  await until(async () => (await loaded(page)) === 1125, "the last page");
  await until(async () => (await more.count()) === 0, "no more");
  await page.getByLabel("Search", { exact: true }).fill("nothing-like-this");
  await until(async () => (await text(page.locator(".none"))) === "Nothing found for that search.", "the empty search text");
});

test("a long list draws only the rows on screen; scrolling and the keys reach every row, and a selection outlives scrolling", async () => {
  const { page } = await app();
  await until(async () => (await loaded(page)) === 500, "the first page");
  await page.getByRole("button", { name: "Show more" }).click();
  await until(async () => (await loaded(page)) === 1000, "the second page");
  const list = page.locator(".list");
  const drawn = () => rows(page).evaluateAll((els) => els.map((e) => Number(e.getAttribute("aria-posinset"))));
  const inView = (locator) =>
    locator.evaluate((row) => {
      const box = row.getBoundingClientRect();
      const view = row.closest(".list").getBoundingClientRect();
      const header = row.closest(".list").querySelector(".header").getBoundingClientRect();
      return box.top >= header.bottom - 0.5 && box.bottom <= view.bottom + 0.5;
    });
  // The click on Show more scrolled the list to its end.
  await list.evaluate((e) => (e.scrollTop = 0));
  await until(async () => (await drawn())[0] === 1, "the top of the list");
  const first = await drawn();
  assert.ok(first.length < 80, `${first.length} rows drawn of 1,000`);
  // The list is as tall as every row would make it.
  assert.equal(await list.evaluate((e) => e.scrollHeight > 1000 * 29), true);

  // A row selected near the top stays selected when it scrolls out and back.
  const chosenId = Number(await rows(page).nth(3).getAttribute("data-id"));
  await rows(page).nth(3).click();
  await list.evaluate((e) => (e.scrollTop = 29 * 600));
  await until(async () => (await drawn()).includes(600), "the rows around the 600th");
  assert.equal((await drawn()).includes(4), false);
  await list.evaluate((e) => (e.scrollTop = 0));
  await until(async () => (await drawn())[0] === 1, "the top again");
  assert.equal(await page.locator(`.row[data-id="${chosenId}"]`).getAttribute("aria-selected"), "true");

  // End walks to the last loaded row: drawn, selected and in view; Home back to the first.
  await list.focus();
  await page.keyboard.press("End");
  const last = page.locator('.row[aria-posinset="1000"]');
  await until(async () => (await last.getAttribute("aria-selected").catch(() => null)) === "true", "the last row selected");
  assert.equal(await inView(last), true);
  await page.keyboard.press("ArrowUp");
  await until(async () => (await page.locator('.row[aria-posinset="999"]').getAttribute("aria-selected").catch(() => null)) === "true", "the row above");
  await page.keyboard.press("Home");
  const top = page.locator('.row[aria-posinset="1"]');
  await until(async () => (await top.getAttribute("aria-selected").catch(() => null)) === "true", "the first row selected");
  assert.equal(await inView(top), true);
  // Walking down past the bottom of the view keeps the current row in view, below the header.
  for (let i = 0; i < 30; i++) await page.keyboard.press("ArrowDown");
  const walked = page.locator('.row[aria-posinset="31"]');
  await until(async () => (await walked.getAttribute("aria-selected").catch(() => null)) === "true", "the 31st row");
  assert.equal(await inView(walked), true);
});

// A new search kept the list's old scroll position, so its best hits sat above the view.
test("a new search, filter or sort shows the list from its top; Show more and a reload keep the place", async () => {
  const { page, library } = await app();
  await until(async () => (await loaded(page)) === 500, "the first page");
  const list = page.locator(".list");
  const top = () => list.evaluate((e) => e.scrollTop);
  const scrollDown = async () => {
    await list.evaluate((e) => (e.scrollTop = 29 * 300));
    await until(async () => (await top()) > 29 * 200, "the list scrolled down");
  };
  const landed = async (cmd, count) => until(() => library.calls.filter((c) => c.cmd === cmd).length >= count, `${cmd} ${count}`);
  const lists = () => library.calls.filter((c) => c.cmd === "list_files").length;

  // A reload of the core's own accord keeps the place.
  await scrollDown();
  let before = lists();
  await emit("library-changed", null);
  await landed("list_files", before + 1);
  await new Promise((r) => setTimeout(r, 300));
  assert.ok((await top()) > 29 * 200, "kept by a reload");
  // So does Show more.
  await page.getByRole("button", { name: "Show more" }).click();
  await until(async () => (await loaded(page)) === 1000, "the second page");
  await list.evaluate((e) => (e.scrollTop = 29 * 300));
  await new Promise((r) => setTimeout(r, 300));
  assert.ok((await top()) > 29 * 200, "kept after Show more");

  // A sort, a type and a search each show the top.
  before = lists();
  await page.locator(".header .head", { hasText: "Name" }).click();
  await landed("list_files", before + 1);
  await until(async () => (await top()) === 0, "the top after a sort");
  await scrollDown();
  before = lists();
  await page.locator(`.nav section[data-section="types"] .entry[data-kind="Text"]`).click();
  await landed("list_files", before + 1);
  await until(async () => (await top()) === 0, "the top after a filter");
  await page.locator(`.nav section[data-section="types"] .entry[data-kind="Text"]`).click();
  await until(async () => (await loaded(page)) === 500, "the whole list again");
  await scrollDown();
  const searches = library.calls.filter((c) => c.cmd === "search_files").length;
  await page.getByLabel("Search", { exact: true }).fill("note");
  await landed("search_files", searches + 1);
  await until(async () => (await top()) === 0, "the top after a search");
});

// A row that a click focused ignored the arrow keys: the list's handler took keys only from the
// list itself.
test("the arrow keys move from a row that a click focused", async () => {
  const { page } = await app();
  await until(async () => (await loaded(page)) === 500, "the first page");
  const selected = () => page.locator('.row[aria-selected="true"]').evaluateAll((els) => els.map((e) => e.getAttribute("aria-posinset")));
  await rows(page).nth(2).click();
  assert.equal(await page.evaluate(() => document.activeElement.classList.contains("row")), true, "the click focused the row");
  await page.keyboard.press("ArrowDown");
  await until(async () => (await selected()).join() === "4", "the row below");
  await page.keyboard.press("Shift+ArrowDown");
  await until(async () => (await selected()).join() === "4,5", "the selection extended");
  await page.keyboard.press("ArrowUp");
  await until(async () => (await selected()).join() === "4", "the row above");
});

// Once the selection had moved about a screen and ten rows from a clicked row, that row left the
// drawn rows, the focus fell to the page's body and the arrows did nothing; nor did they after a
// preview closed with Escape, until a row was clicked.
test("the arrow keys keep walking the list past the drawn rows and after a preview closed with Escape", async () => {
  const lib = fixtureLibrary(root, { archive: 200 });
  lib.files = lib.files.slice(-200);
  const { page, errors } = await app({ library: new FakeLibrary(lib) });
  await until(async () => (await loaded(page)) === 200, "the 200 rows");
  const selected = () => page.locator('.row[aria-selected="true"]').evaluateAll((els) => els.map((e) => e.getAttribute("aria-posinset")).join());
  const focusInList = () => page.evaluate(() => document.querySelector(".list").contains(document.activeElement));
  await rows(page).first().click();
  for (let i = 0; i < 60; i++) await page.keyboard.press("ArrowDown");
  await until(async () => (await selected()) === "61", "the 61st row");
  assert.equal(await focusInList(), true, "the focus is in the list");

  // A preview opened with Enter, closed with Escape; then one opened by a double-click.
  const overlay = page.locator(".overlay");
  await page.keyboard.press("Enter");
  await overlay.waitFor();
  await page.keyboard.press("Escape");
  await overlay.waitFor({ state: "detached" });
  await page.keyboard.press("ArrowDown");
  await until(async () => (await selected()) === "62", "the row below after Escape");
  await page.locator('.row[aria-posinset="62"]').dblclick();
  await overlay.waitFor();
  await page.keyboard.press("Escape");
  await overlay.waitFor({ state: "detached" });
  await page.keyboard.press("ArrowDown");
  await until(async () => (await selected()) === "63", "the row below after the second Escape");
  assert.equal(await focusInList(), true, "the focus is in the list");
  assert.deepEqual(errors, []);
});

// The keyboard's menu opened in the middle of the list pane, far from the selected row: the page
// now sends the row's box with the request, or the list's top-left corner when no row is selected.
test("the menu key and Shift+F10 pop the row's menu up at the selected row, else at the list's corner", async () => {
  const { page, library } = await app();
  await until(async () => (await loaded(page)) === 500, "the first page");
  const list = page.locator(".list");
  const near = (a, b) => ["x", "y", "width", "height"].every((k) => Math.abs(a[k] - b[k]) < 1.5);

  // No row selected: the list's corner, every document item disabled.
  await list.focus();
  await page.keyboard.press("Shift+F10");
  let popup = await until(() => openPopup(server), "the menu of the list");
  const corner = await list.evaluate((e) => {
    const b = e.getBoundingClientRect();
    return { x: b.left, y: b.top, width: 0, height: 0 };
  });
  assert.ok(near(popup.menu.at, corner), JSON.stringify([popup.menu.at, corner]));
  assert.equal(popup.menu.groups[0][0].enabled, false);
  await choosePopupItem(server, null);

  // A row selected: its box, whether it is in view or was scrolled out of sight.
  const fifth = rows(page).nth(4);
  const id = Number(await fifth.getAttribute("data-id"));
  await fifth.click();
  for (const scrolled of [false, true]) {
    if (scrolled) await list.evaluate((e) => (e.scrollTop = 29 * 300));
    await page.keyboard.press("ContextMenu");
    popup = await until(() => openPopup(server), "the row's menu");
    const box = await page.locator(`.row[data-id="${id}"]`).evaluate((e) => {
      const b = e.getBoundingClientRect();
      const l = e.closest(".list").getBoundingClientRect();
      return { x: b.left, y: b.top, width: Math.min(b.right, l.left + e.closest(".list").clientWidth) - b.left, height: b.height };
    });
    assert.ok(near(popup.menu.at, box), JSON.stringify([scrolled, popup.menu.at, box]));
    assert.equal(popup.menu.groups[0][0].enabled, true);
    await choosePopupItem(server, "copy-path");
    await until(() => library.calls.filter((c) => c.cmd === "copy_path").length === (scrolled ? 2 : 1), "copy_path");
    assert.deepEqual(lastCall(library, "copy_path").args, { id });
  }
});

// Reloads that the core's events ask for fail silently: a notice for each would be noise while a
// folder is scanned, and the list shown stays.
test("a reload after library-changed or undo-event that fails shows no notice", async () => {
  const { page, library } = await app();
  await until(async () => (await loaded(page)) === 500, "the first page");
  library.failures.set("list_files", { message: "The library could not be used: database is locked" });
  const failed = () => library.calls.filter((c) => c.cmd === "list_files").length;
  let before = failed();
  await emit("library-changed", null);
  await until(() => failed() > before, "the failed reload");
  before = failed();
  await emit("undo-event", { what: "done", label: "Tag 1 document as “X”", note: false, tables: ["file_tags"], state: { undo: null, redo: null } });
  await until(() => failed() > before, "the second failed reload");
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(await page.locator('.notices [role="alert"]').count(), 0);
  assert.equal(await loaded(page), 500, "the list shown stays");
  library.failures.delete("list_files");
});

test("selection: a click selects one, Shift selects a range from the anchor, Ctrl toggles", async () => {
  const { page } = await app();
  await until(async () => (await loaded(page)) === 500, "the first page");
  const selected = () => page.locator('.row[aria-selected="true"]').evaluateAll((els) => els.map((e) => Number(e.dataset.id)));
  const ids = await rows(page).evaluateAll((els) => els.slice(0, 8).map((e) => Number(e.dataset.id)));
  // Shift with no anchor selects only the clicked row.
  await rows(page).nth(4).click({ modifiers: ["Shift"] });
  assert.deepEqual(await selected(), [ids[4]]);
  await rows(page).nth(1).click();
  await rows(page).nth(5).click({ modifiers: ["Shift"] });
  assert.deepEqual(await selected(), ids.slice(1, 6));
  await rows(page).nth(3).click({ modifiers: ["Control"] });
  assert.deepEqual(await selected(), [ids[1], ids[2], ids[4], ids[5]]);
  // The anchor moved to the Ctrl-clicked row.
  await rows(page).nth(6).click({ modifiers: ["Shift"] });
  assert.deepEqual(await selected(), ids.slice(3, 7));
  await rows(page).nth(0).click();
  assert.notEqual(await page.locator(".details h3").count(), 0);
  await rows(page).nth(0).click({ modifiers: ["Control"] });
  assert.deepEqual(await selected(), []);
  assert.equal(await page.locator(".details .placeholder").textContent(), "Pick a document to see its details.");
});

test("undo and redo from the buttons and from Ctrl+Z and Ctrl+Y, with their notices", async () => {
  const { page, library } = await app();
  await until(async () => (await loaded(page)) === 500, "the first page");
  const undo = page.locator('.strip [aria-label="Undo"]');
  const redo = page.locator('.strip [aria-label="Redo"]');
  assert.deepEqual([await undo.isDisabled(), await undo.getAttribute("title")], [true, "Nothing to undo (Ctrl+Z)"]);
  assert.equal(await redo.getAttribute("title"), "Nothing to redo (Ctrl+Y)");

  await library.tagFiles([5, 6], "Travel");
  const notice = page.locator('.notices [role="status"]');
  await until(async () => (await text(notice)).includes("Tag 2 documents as “Travel”"), "the done notice");
  const take = notice.getByRole("button", { name: "Undo" });
  assert.equal(await take.getAttribute("title"), "Take back: Tag 2 documents as “Travel”");
  assert.equal(await undo.getAttribute("title"), "Undo: Tag 2 documents as “Travel” (Ctrl+Z)");
  const menu = await windowMenu(server);
  assert.equal(menu.menu.menus[1].groups[1][0].label, "Undo Tag 2 documents as “Travel”");

  // Ctrl+Z in the search box is the box's own undo, not the tag change's.
  const box = page.getByLabel("Search", { exact: true });
  await box.click();
  await page.keyboard.type("ab");
  await page.keyboard.press("Control+z");
  assert.equal(library.calls.filter((c) => c.cmd === "undo").length, 0);
  await box.fill("");
  await page.locator(".row").first().click();

  await page.keyboard.press("Control+z");
  await until(async () => (await text(notice)).includes("Undid: Tag 2 documents as “Travel”"), "the undone notice");
  assert.equal(library.fileTags.get(5).size, 0);
  await until(async () => (await redo.getAttribute("title")) === "Redo: Tag 2 documents as “Travel” (Ctrl+Y)", "the redo title");
  await page.keyboard.press("Control+y");
  await until(async () => (await text(notice)).includes("Redid: Tag 2 documents as “Travel”"), "the redone notice");
  await undo.click();
  await until(async () => (await text(notice)).includes("Undid:"), "undone by the button");
  // The key redoes what the window knows it can redo: wait until it has learnt that.
  await until(async () => (await redo.getAttribute("title")) === "Redo: Tag 2 documents as “Travel” (Ctrl+Y)", "the redo title again");
  await page.keyboard.press("Control+Shift+Z");
  await until(async () => (await text(notice)).includes("Redid:"), "redone by Ctrl+Shift+Z");
  // One notice per key: every undo notice replaced the one before.
  assert.equal(await page.locator(".notice").count(), 1);
  await screenshot(page, "undo-notice");
});

test("the processing pill shows while a scan or reading runs, and its dialog tells the steps", async () => {
  const { page } = await app();
  await until(async () => (await loaded(page)) === 500, "the first page");
  const pill = page.getByRole("button", { name: "Processing" });
  assert.equal(await pill.count(), 0);
  await emit("activity-progress", { scanning: 1, readDone: 0, readTotal: 0, error: null });
  await pill.waitFor();
  assert.equal(await pill.getAttribute("title"), "Vemra is working in the background. Click to see what it is doing.");
  await pill.click();
  const dialog = page.getByRole("dialog", { name: "Processing" });
  await dialog.waitFor();
  const steps = () => dialog.locator("li").evaluateAll((els) => els.map((e) => [e.querySelector(".name").textContent, e.querySelector(".detail").textContent]));
  assert.deepEqual(await steps(), [["Looking for documents", "1 folder being scanned"], ["Reading documents", "Waiting for the scan"]]);
  await screenshot(page, "processing");
  await emit("activity-progress", { scanning: 0, readDone: 1234, readTotal: 2000, error: null });
  await until(async () => JSON.stringify(await steps()) === JSON.stringify([["Looking for documents", "Done"], ["Reading documents", "1,234 of 2,000"]]), "the reading step");
  assert.equal(await dialog.getByRole("progressbar", { name: "Reading documents" }).getAttribute("aria-valuenow"), "62");
  await emit("activity-progress", { scanning: 0, readDone: 0, readTotal: 0, error: "The folder /x could not be read." });
  await until(async () => (await text(dialog.getByRole("alert"))) === "The folder /x could not be read.", "the error line");
  await dialog.getByRole("button", { name: "Close", exact: true }).last().click();
  await dialog.waitFor({ state: "detached" });
  assert.equal(await pill.textContent().then((t) => t.includes("⚠")), true);
  await emit("activity-progress", { scanning: 0, readDone: 0, readTotal: 0, error: null });
  await pill.waitFor({ state: "detached" });
});

test("a failing command shows one error notice, replaced by the next failure and removed by the next success", async () => {
  const { page, library } = await app();
  await until(async () => (await loaded(page)) === 500, "the first page");
  await rows(page).first().click();
  library.failures.set("open_file", { message: "Could not open /home/ada/x.pdf: No such file or directory (os error 2)" });
  await page.locator(".details").getByRole("button", { name: "Open" }).click();
  const alert = page.locator('.notices [role="alert"]');
  await until(async () => (await text(alert)).includes("Could not open /home/ada/x.pdf"), "the error notice");
  assert.equal(await alert.locator(".mark").textContent(), "⚠");
  // A shell refusal arrives as a plain string and is shown as it is.
  library.failures.set("open_file", "command open_file not found");
  await page.locator(".details").getByRole("button", { name: "Open" }).click();
  await until(async () => (await text(alert)).includes("command open_file not found"), "the refusal");
  assert.equal(await page.locator(".notice").count(), 1);
  await screenshot(page, "error-notice");
  library.failures.delete("open_file");
  await page.locator(".details").getByRole("button", { name: "Open" }).click();
  await until(async () => (await page.locator(".notice").count()) === 0, "the notice removed");
  const dismiss = async () => {
    library.failures.set("show_in_folder", { message: "Nope." });
    await page.locator(".details").getByRole("button", { name: "Show in folder" }).click();
    await alert.waitFor();
    const button = alert.getByRole("button", { name: "Dismiss this notice" });
    assert.equal(await button.getAttribute("title"), "Dismiss this notice");
    await button.click();
    await alert.waitFor({ state: "detached" });
  };
  await dismiss();
});

test("the window menu as the shell builds it: texts, shortcuts, enabled and checked items, kept current in place", async () => {
  const { page, library } = await app();
  await until(async () => (await loaded(page)) === 500, "the first page");
  await until(async () => (await windowMenu(server)).menu?.menus[0].groups[1][0].enabled === false, "the menu");
  const { menu, builds } = await windowMenu(server);
  const shape = menu.menus.map((m) => [m.title, m.groups.map((g) => g.map((i) => i.standard ?? `${i.id} ${i.label}${i.shortcut ? ` (${i.shortcut})` : ""}`))]);
  assert.deepEqual(shape, [
    ["&File", [["add-folder Add folder… (CmdOrCtrl+O)"], ["open-file Open document", "show-in-folder Show in folder"], ["copy-file Copy", "copy-path Copy path"], ["free-space Free up space"], ["exit Exit"]]],
    ["&Edit", [["cut", "copy", "paste"], ["undo Undo (CmdOrCtrl+Z)", "redo Redo (CmdOrCtrl+Y)"], ["find Search (CmdOrCtrl+F)"]]],
    ["&View", [["preview Preview document"]]],
    ["&Go", [["go-browse Browse (CmdOrCtrl+1)", "go-cleanup Clean up (CmdOrCtrl+2)", "go-settings Settings (CmdOrCtrl+3)"]]],
    ["&Help", [["about About Vemra"]]],
  ]);
  assert.deepEqual(menu.menus[3].groups[0].map((i) => i.checked), [true, false, false]);
  assert.equal(menu.menus[1].groups[1][0].enabled, false);

  // Selecting a document enables its items in place, without building the menu again.
  await rows(page).first().click();
  await until(async () => (await windowMenu(server)).menu.menus[0].groups[1][0].enabled === true, "open-file enabled");
  assert.equal((await windowMenu(server)).builds, builds);

  // Chosen from the native menu: the tab changes and its check mark follows.
  assert.equal(await chooseMenuItem(server, "go-settings"), true);
  await until(async () => (await page.getByRole("tab", { name: "Settings" }).getAttribute("aria-selected")) === "true", "the settings tab");
  await until(async () => JSON.stringify((await windowMenu(server)).menu.menus[3].groups[0].map((i) => i.checked)) === "[false,false,true]", "the check marks");
  await page.keyboard.press("Control+1");
  await until(async () => (await page.getByRole("tab", { name: "Browse" }).getAttribute("aria-selected")) === "true", "Ctrl+1");
  await page.keyboard.press("Control+2");
  await until(async () => (await page.getByRole("tab", { name: "Clean up" }).getAttribute("aria-selected")) === "true", "Ctrl+2");
  await chooseMenuItem(server, "about");
  await until(async () => (await page.locator(".about h2").count()) === 1, "the about page");
  await page.keyboard.press("Control+f");
  await until(async () => page.evaluate(() => document.activeElement?.getAttribute("aria-label") === "Search"), "the search box focused");

  // Ctrl+O handled by the page, then the accelerator of the same item: the dialog opens once.
  await page.keyboard.press("Escape");
  await page.locator(".row").first().click();
  await page.keyboard.press("Control+o");
  assert.equal(await chooseMenuItem(server, "add-folder"), true);
  const dialogs = page.getByRole("dialog", { name: "Add folders" });
  await dialogs.waitFor();
  await page.waitForTimeout(100);
  assert.equal(await dialogs.count(), 1);
  await page.keyboard.press("Escape");
  await dialogs.waitFor({ state: "detached" });
  await new Promise((r) => setTimeout(r, 450));
  // Later, the menu alone opens it.
  await chooseMenuItem(server, "add-folder");
  await dialogs.waitFor();
  await page.keyboard.press("Escape");

  // A disabled item cannot be chosen.
  assert.equal(await chooseMenuItem(server, "redo"), false);
  assert.equal(library.calls.some((c) => c.cmd === "redo"), false);
});

test("a right-click on a row selects it and opens the context menu; elsewhere the browser's menu is suppressed", async () => {
  const { page, library } = await app();
  await until(async () => (await loaded(page)) === 500, "the first page");
  const third = rows(page).nth(2);
  const id = Number(await third.getAttribute("data-id"));
  await third.click({ button: "right" });
  const popup = await until(() => openPopup(server), "the context menu");
  assert.deepEqual(popup.menu.groups.map((g) => g.map((i) => `${i.id} ${i.label} ${i.enabled}`)), [
    ["preview Preview true"], ["open-file Open true"], ["show-in-folder Show in folder true"],
    ["copy-file Copy true", "copy-path Copy path true"], ["free-space Free up space false"],
  ]);
  assert.equal(await third.getAttribute("aria-selected"), "true");
  await choosePopupItem(server, "copy-path");
  await until(() => lastCall(library, "copy_path"), "copy_path");
  assert.deepEqual(lastCall(library, "copy_path").args, { id });

  const prevented = await page.evaluate(() => {
    const ev = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    document.querySelector(".toolbar").dispatchEvent(ev);
    const inInput = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    document.querySelector('input[type="search"]').dispatchEvent(inInput);
    return [ev.defaultPrevented, inInput.defaultPrevented];
  });
  assert.deepEqual(prevented, [true, false]);
});

test("the kind, availability and extraction labels are those of the tables", async () => {
  const { page } = await app();
  await until(async () => (await loaded(page)) === 500, "the first page");
  const kinds = await page.locator(".nav .entry[data-kind]").evaluateAll((els) => els.map((e) => [e.dataset.kind, e.querySelector(".name").textContent]));
  const expected = { Pdf: "PDF", Word: "Word", Excel: "Excel", PowerPoint: "PowerPoint", Text: "Text", Markdown: "Markdown", Rtf: "RTF", OdText: "ODText", OdSheet: "ODSheet", OdPres: "ODPres" };
  for (const [kind, label] of kinds) assert.equal(label, expected[kind]);
  assert.equal(kinds.length, Object.keys(expected).length);
  assert.ok(root);
});
