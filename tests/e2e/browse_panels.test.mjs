// The browse tab's panels in Chromium against the real application on a library of fixture
// documents: the navigation panel's sections and filters, tag renaming and deleting, the document
// list's columns and snippets, the details panel and the tag picker.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, openApp, screenshot, startServer, until } from "./harness.mjs";
import { addLibrary, invoke, libraryFiles, makeLibraryFolder } from "./real_library.mjs";

let server;
let browser;
let library;

before(async () => {
  server = await startServer();
  library = makeLibraryFolder();
  await addLibrary(server, library.top);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  // With no folder left, the folder monitor has nothing to look at while the server ends.
  for (const folder of (await invoke(server, "list_folders").catch(() => [])) ?? []) await invoke(server, "remove_folder", { id: folder.id }).catch(() => {});
  const stderr = await server?.stop();
  library?.remove();
  assert.doesNotMatch(stderr ?? "", /runtime error:|AddressSanitizer/);
});

const allOpen = { welcomed: true, "nav.collapsed": [] };
async function app(storage = allOpen) {
  const opened = await openApp(browser, server, { library: null, storage });
  await until(async () => (await rows(opened.page).count()) === libraryFiles.length, "the documents");
  return opened;
}

const rows = (page) => page.locator('[role="listbox"] [role="option"]');
const names = (page) => rows(page).locator(".name").allTextContents();
const section = (page, id) => page.locator(`.nav section[data-section="${id}"]`);
const header = (page, id) => section(page, id).locator("button.header");
const listed = (page, n, what) => until(async () => (await rows(page).count()) === n, what);
const idOf = async (name) => (await invoke(server, "list_files", { q: { limit: null } })).find((f) => f.path.endsWith("/" + name)).id;

test("with nothing stored every section starts closed; opening When stores the other four", async () => {
  const { page, errors } = await app({ welcomed: true });
  const headers = await page.locator(".nav button.header").evaluateAll((els) => els.map((e) => [e.textContent.trim(), e.getAttribute("aria-expanded"), e.title]));
  assert.deepEqual(headers, [
    ["When", "false", "Show when"],
    ["Tags", "false", "Tag documents in the details panel on the right and your tags are listed here."],
    ["Auto tags", "false", "Auto tags are off, or have not found anything yet. Switch them on in Settings."],
    ["Document types", "false", "Show document types"],
    ["Folders", "false", "Show folders"],
  ]);
  // By keyboard alone.
  await header(page, "when").focus();
  await page.keyboard.press("Enter");
  await until(async () => (await header(page, "when").getAttribute("aria-expanded")) === "true", "When to open");
  assert.equal(await header(page, "when").getAttribute("title"), "Hide when");
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem("nav.collapsed"))), ["mytags", "auto", "types", "folders"]);
  await header(page, "mytags").click();
  assert.equal(await section(page, "mytags").locator(".empty").textContent(), "No tags yet. Select a document and use Tag as.");
  await header(page, "auto").click();
  assert.equal(await section(page, "auto").locator(".empty").textContent(), "Off, or nothing found yet. See Settings.");
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem("nav.collapsed"))), ["types", "folders"]);
  assert.deepEqual(errors, []);
});

test("a year chosen twice clears the filter; a day, then its month chip, narrows to the month", async () => {
  const { page } = await app();
  const when = section(page, "when");
  const year = when.locator('.year[data-year="2024"]');
  assert.equal(await year.getAttribute("title"), "Show only this date, and open it to see the days inside");
  await year.click();
  await listed(page, 4, "the documents of 2024");
  assert.equal(await year.getAttribute("aria-expanded"), "true");
  const chips = await when.locator(".months > *").evaluateAll((els) => els.map((e) => [e.tagName, e.textContent.trim()]));
  assert.equal(chips.length, 12);
  assert.deepEqual(chips.filter(([tag]) => tag === "BUTTON").map(([, t]) => t), ["Mar", "May"]);
  assert.deepEqual(await when.locator(".months").evaluate((e) => getComputedStyle(e).gridTemplateColumns), "42px 42px 42px 42px");
  assert.equal(await when.locator('.mchip[data-month="3"]').getAttribute("title"), "March 2024: 3");
  await year.click();
  await listed(page, 6, "every document again");
  assert.equal(await year.getAttribute("aria-expanded"), "false");
  assert.equal(await page.locator('[data-chip="date"]').count(), 0);

  await year.click();
  await when.locator('.mchip[data-month="3"]').click();
  await listed(page, 3, "the documents of March");
  const days = await when.locator(".day").evaluateAll((els) => els.map((e) => [e.querySelector(".badge").textContent, e.querySelector(".name").textContent, e.querySelector(".n").textContent]));
  assert.deepEqual(days, [["Sat", "16", "1"], ["Sat", "9", "2"]]);
  assert.equal(await when.locator(".day .badge.weekend").count(), 2);
  await when.locator('.day[data-day="9"]').click();
  await listed(page, 2, "the documents of 9 March");
  assert.deepEqual((await names(page)).sort(), ["deck.pptx", "report.docx"]);
  await when.locator('.mchip[data-month="3"]').click();
  await listed(page, 3, "March again");
  assert.equal(await when.locator('.mchip[data-month="3"]').getAttribute("aria-pressed"), "true");
  assert.equal(await when.locator('.day[data-day="9"] .check').textContent(), "");
  assert.equal(await year.locator(".check").textContent(), "✓");
  // Closed, the header shows the chosen month.
  await header(page, "when").click();
  assert.equal((await header(page, "when").textContent()).trim(), "When · March 2024");
  await page.locator('[data-chip="date"] button').click();
  await listed(page, 6, "the filter to go");
});

test("a sub-folder after its folder replaces the filter, and choosing it again clears both", async () => {
  const { page } = await app();
  const folders = section(page, "folders");
  const top = folders.locator(".frow").first();
  assert.equal(await top.locator(".pick .name").textContent(), "Library");
  assert.equal(await top.locator(".pick").getAttribute("title"), `Show only documents in ${library.top}, and in the folders inside it`);
  await top.locator(".pick").click();
  await until(async () => (await page.locator('[data-chip="folder"]').count()) === 1, "the folder filter");
  assert.equal(await top.locator(".pick").getAttribute("title"), `Stop showing only ${library.top}`);
  const twist = top.locator(".twist");
  assert.equal(await twist.getAttribute("aria-label"), "Show the folders inside Library");
  // Keyboard: the twist opens the sub-folders.
  await twist.focus();
  await page.keyboard.press("Enter");
  const papers = folders.locator(`.frow[data-path="${library.top}/Papers"]`);
  await papers.waitFor();
  assert.equal(await twist.getAttribute("aria-expanded"), "true");
  assert.equal(await papers.evaluate((e) => e.style.paddingLeft), "20px");
  await papers.locator(".pick").click();
  await listed(page, 3, "the documents in Papers");
  assert.equal(await papers.locator(".check").textContent(), "✓");
  assert.equal(await top.locator(".check").textContent(), "");
  await papers.locator(".twist").click();
  const tax = folders.locator(`.frow[data-path="${library.top}/Papers/Tax"]`);
  assert.equal(await tax.evaluate((e) => e.style.paddingLeft), "32px");
  await tax.locator(".pick").click();
  await listed(page, 2, "the documents in Tax");
  await header(page, "folders").click();
  assert.equal((await header(page, "folders").textContent()).trim(), "Folders · Tax");
  await header(page, "folders").click();
  await tax.locator(".pick").click();
  await listed(page, 6, "every document");
  assert.equal(await page.locator('[data-chip="folder"]').count(), 0);
});

test("document types filter by their entry; tags are renamed and deleted from the panel", async () => {
  const { page } = await app();
  const pdf = section(page, "types").locator('.entry[data-kind="Pdf"]');
  assert.equal(await pdf.getAttribute("title"), "Show only PDF documents");
  await pdf.click();
  await listed(page, 1, "the PDF");
  assert.equal(await pdf.getAttribute("title"), "Stop showing only PDF documents");
  await pdf.click();
  await listed(page, 6, "every type");

  await invoke(server, "tag_files_as", { ids: [await idOf("notes.txt"), await idOf("guide.md")], name: "Minutes" });
  await invoke(server, "tag_files_as", { ids: [await idOf("deck.pptx")], name: "Slides" });
  const tags = section(page, "mytags");
  await until(async () => (await tags.locator(".entry").count()) === 2, "the two tags");
  // A tag with no document in the list still shows, with 0.
  await section(page, "types").locator('.entry[data-kind="Text"]').click();
  await listed(page, 1, "the text document");
  await until(async () => (await tags.locator(".entry .n").allTextContents()).join() === "1,0", "the counts to follow the filter");
  assert.equal(await tags.locator(".entry .n.zero").count(), 1);
  await section(page, "types").locator('.entry[data-kind="Text"]').click();
  await listed(page, 6, "every type");

  const minutes = tags.locator(".entry", { hasText: "Minutes" });
  await minutes.click();
  await listed(page, 2, "the tagged documents");
  const rename = tags.getByRole("button", { name: "Rename" });
  assert.equal(await rename.getAttribute("title"), "Change the name of the tag Minutes");
  assert.equal(await tags.getByRole("button", { name: "Delete" }).getAttribute("title"), "Delete the tag Minutes (your documents are not touched; Undo brings it back)");
  // Keyboard only: the same name, then blanks, then Escape change nothing; Enter renames.
  await rename.focus();
  await page.keyboard.press("Enter");
  const input = tags.getByLabel("New name for the tag Minutes");
  assert.equal(await input.evaluate((e) => [document.activeElement === e, e.selectionStart, e.selectionEnd, e.title].join()), "true,0,7,Type the new name and press Enter");
  await page.keyboard.press("Enter");
  await rename.focus();
  await page.keyboard.press("Enter");
  await page.keyboard.type("   ");
  await page.keyboard.press("Enter");
  await rename.focus();
  await page.keyboard.press("Enter");
  await page.keyboard.type("Notes");
  await page.keyboard.press("Escape");
  assert.deepEqual((await invoke(server, "list_tags")).map((t) => t.name), ["Minutes", "Slides"]);
  assert.deepEqual(await invoke(server, "undo_state").then((s) => s.undo?.startsWith("Tagged")), true);
  await rename.focus();
  await page.keyboard.press("Enter");
  await page.keyboard.type("Meeting notes");
  await page.keyboard.press("Enter");
  await until(async () => (await tags.locator(".entry .name").allTextContents()).join() === "Meeting notes,Slides", "the new name");
  await header(page, "mytags").click();
  assert.equal((await header(page, "mytags").textContent()).trim(), "Tags · Meeting notes");
  await header(page, "mytags").click();
  await tags.getByRole("button", { name: "Delete" }).click();
  await until(async () => (await tags.locator(".entry").count()) === 1, "the tag to go");
  await listed(page, 6, "the filter to go with it");
  await screenshot(page, "nav-panel");
});

test("a search shows each hit's snippet with its words marked, and nothing found says so", async () => {
  const { page } = await app();
  const box = page.getByLabel("Search", { exact: true });
  await box.fill("attendees");
  await listed(page, 1, "the hit");
  const row = rows(page).first();
  assert.equal(await row.locator(".name").textContent(), "notes.txt");
  assert.deepEqual(await row.locator(".snippet mark").allTextContents(), ["Attendees"]);
  assert.match(await row.locator(".snippet").textContent(), /^Meeting notes\s+Attendees:/);
  // The snippet is the row's second line, across the whole row.
  const [rowBox, snippetBox] = [await row.boundingBox(), await row.locator(".snippet").boundingBox()];
  assert.ok(snippetBox.y > rowBox.y + 20 && Math.abs(snippetBox.x - rowBox.x) < 40);
  await row.click();
  await page.locator(".details h3").waitFor();
  await screenshot(page, "browse-search-selection");
  // Best match first: no column holds the sort.
  assert.equal(await page.locator(".header .head.active").count(), 0);
  await box.fill("zzzqqq");
  await until(async () => (await page.locator(".list .none").count()) === 1, "the empty list");
  assert.equal(await page.locator(".list .none").textContent(), "Nothing found for that search.");
  await box.press("Escape");
  await listed(page, 6, "every document at once");
});

test("columns sort by their pairs, resize by grip and arrow keys, reset on double-click and keep their widths", async () => {
  const { page } = await app();
  const head = (id) => page.locator(`.header .cell[data-column="${id}"] .head`);
  const grip = (id) => page.locator(`.header .cell[data-column="${id}"] .grip`);
  assert.equal(await head("name").getAttribute("title"), "Sort by name, A to Z");
  assert.equal(await head("date").getAttribute("title"), "Sort by date, oldest first");
  assert.equal((await head("date").textContent()).trim(), "Modified▼");
  assert.equal(await head("cloud").getAttribute("title"), "Whether a document kept in OneDrive, iCloud or another cloud folder is on this computer or online only");
  await head("name").click();
  await until(async () => (await names(page)).join() === "budget.xlsx,deck.pptx,guide.md,letter.pdf,notes.txt,report.docx", "A to Z");
  assert.equal((await head("name").textContent()).trim(), "Name▲");
  assert.equal(await head("name").getAttribute("title"), "Sort by name, Z to A");
  await head("name").click();
  await until(async () => (await names(page))[0] === "report.docx", "Z to A");
  assert.equal((await head("name").textContent()).trim(), "Name▼");
  await head("size").click();
  await until(async () => (await head("size").getAttribute("title")) === "Sort by size, smallest first", "largest first");

  const grips = await page.locator(".header .grip").evaluateAll((els) => els.map((e) => [e.getAttribute("aria-label"), e.getAttribute("aria-valuenow"), e.tabIndex]));
  assert.deepEqual(grips, [
    ["Width of the Name column", "300", 0],
    ["Width of the Folder column", "300", 0],
    ["Width of the Type column", "80", 0],
    ["Width of the Cloud column", "50", 0],
    ["Width of the Modified column", "100", 0],
    ["Width of the Size column", "80", 0],
  ]);
  assert.equal(await grip("name").getAttribute("title"), "Drag to change the width of the Name column (or use the left and right arrow keys); double-click to reset it");
  const nameWidth = () => rows(page).first().locator(".name").evaluate((e) => e.getBoundingClientRect().width);
  await grip("type").focus();
  for (const key of ["ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowRight"]) await page.keyboard.press(key);
  assert.equal(await grip("type").getAttribute("aria-valuenow"), "50");
  // Focus scrolled the list sideways; the name column's grip is in view again from the start.
  await page.locator(".list").evaluate((e) => (e.scrollLeft = 0));
  const box = await grip("name").boundingBox();
  await page.mouse.move(box.x + 3, box.y + 5);
  await page.mouse.down();
  await page.mouse.move(box.x - 500, box.y + 5, { steps: 4 });
  await page.mouse.up();
  assert.equal(await grip("name").getAttribute("aria-valuenow"), "40");
  assert.equal(await nameWidth(), 40);
  await page.mouse.move(box.x - 257, box.y + 5);
  const small = await grip("name").boundingBox();
  await page.mouse.move(small.x + 3, small.y + 5);
  await page.mouse.down();
  await page.mouse.move(small.x + 123, small.y + 5, { steps: 3 });
  await page.mouse.up();
  assert.equal(await grip("name").getAttribute("aria-valuenow"), "160");
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem("browse.columns"))), { name: 160, folder: 300, type: 50, cloud: 50, date: 100, size: 80 });

  // A reload keeps the widths.
  await page.reload();
  await listed(page, 6, "the documents after the reload");
  assert.equal(await grip("name").getAttribute("aria-valuenow"), "160");
  assert.equal(await nameWidth(), 160);
  await grip("name").dblclick();
  assert.equal(await grip("name").getAttribute("aria-valuenow"), "300");
  assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem("browse.columns"))).name, 300);
});

test("the details show one document's facts, and the tags that every selected document carries", async () => {
  for (const tag of await invoke(server, "list_tags")) await invoke(server, "delete_tag", { id: tag.id });
  const { page, errors } = await app();
  const details = page.locator(".details");
  assert.equal(await details.locator(".placeholder").textContent(), "Pick a document to see its details.");
  const row = (name) => rows(page).filter({ has: page.locator(".name", { hasText: new RegExp(`^${name.replace(".", "\\.")}$`) }) });
  await row("notes.txt").click();
  await details.locator("h3").waitFor();
  assert.equal(await details.locator("h3").textContent(), "notes.txt");
  const facts = await details.locator("dl dt").allTextContents();
  assert.deepEqual(facts, ["Status", "Type", "Size", "Created", "Modified", "Folder"]);
  assert.deepEqual(await details.locator("dl dd").evaluateAll((els) => els.slice(0, 3).map((e) => e.textContent)), ["OK", "Text", "120 B"]);
  assert.equal(await details.locator("dd.state").evaluate((e) => getComputedStyle(e).color), "rgb(30, 122, 60)");
  assert.equal(await details.locator("dd.folder").getAttribute("title"), library.top);
  assert.equal(await details.locator("dd").nth(4).textContent(), "20 Nov 2023");
  const buttons = await details.locator(".buttons button").evaluateAll((els) => els.map((e) => [e.textContent, e.title]));
  assert.deepEqual(buttons, [
    ["Preview", "See this document here in Vemra, with zoom and search words marked"],
    ["Open", "Open this document in its own application, where it is"],
    ["Show in folder", "Show this document's folder in your file manager with the document selected"],
  ]);

  // Tag notes.txt through the picker, by keyboard: a new name, then a second one by its create entry.
  const add = details.getByRole("button", { name: "Add a tag" });
  assert.equal(await add.getAttribute("title"), "Put a tag on 1 selected document");
  // One tags_of per selected document, and none again for a selection that did not change.
  const asked = [];
  const onRequest = (request) => request.url().includes("/__vemra/message") && asked.push(...(request.postData() ?? "").matchAll(/[^_]tags_of/g));
  page.on("request", onRequest);
  const settled = (n) => until(async () => (await add.getAttribute("title")).startsWith(`Put a tag on ${n} selected`) && (await details.locator(".tags").getAttribute("aria-busy")) === "false", `${n} selected`);
  await row("notes.txt").click();
  await row("guide.md").click({ modifiers: ["Control"] });
  await settled(2);
  page.off("request", onRequest);
  assert.equal(asked.length, 2);
  await row("notes.txt").click();
  await settled(1);
  await add.focus();
  await page.keyboard.press("Enter");
  const find = page.getByLabel("Find or create a tag");
  await until(() => find.evaluate((e) => document.activeElement === e), "the input to take the focus");
  assert.equal(await add.getAttribute("aria-expanded"), "true");
  assert.equal(await page.locator(".dropdown .more").textContent(), "No tags yet. Type a name to make one.");
  await page.keyboard.type("  #Tax   Papers ");
  assert.equal(await page.locator(".dropdown .create").textContent(), "+ Create tag “Tax Papers”");
  await page.keyboard.press("Escape");
  assert.equal(await page.locator(".dropdown").count(), 0);
  await add.click();
  await find.fill("x".repeat(61));
  assert.equal(await page.locator(".dropdown .create").count(), 0);
  await find.press("Enter");
  await find.fill("Invoices");
  await find.press("Enter");
  await until(async () => (await details.locator(".tag").allTextContents()).join() === "Invoices×", "the Invoices chip");
  await add.click();
  await find.fill("Investments");
  await page.locator(".dropdown .create").click();
  await until(async () => (await details.locator(".tag").count()) === 2, "the Investments chip");

  // Two documents selected: only the tags both carry show; Enter follows the matching rules.
  await row("guide.md").click({ modifiers: ["Control"] });
  await until(async () => (await details.locator("h3").textContent()) === "guide.md", "guide.md current");
  await until(async () => (await details.locator(".tag").count()) === 0, "no tag on both");
  assert.equal(await add.getAttribute("title"), "Put a tag on 2 selected documents");
  await add.click();
  const choices = () => page.locator(".dropdown .choice").evaluateAll((els) => els.map((e) => e.textContent.trim().replace(/\s+/g, " ")));
  // The notes come with the tag usage of the new selection.
  await until(async () => (await choices()).join() === "Investments on 1,Invoices on 1", "the notes of the two selected");
  await find.fill("inv");
  await find.press("Enter");
  assert.equal(await page.locator(".dropdown").count(), 1);
  await find.fill("invo");
  await find.press("Enter");
  await until(async () => (await details.locator(".tag").allTextContents()).join() === "Invoices×", "Invoices on both");
  const off = details.getByRole("button", { name: "Take the tag Invoices off the selected documents" });
  assert.equal(await off.getAttribute("title"), "Take the tag Invoices off 2 selected documents");
  await add.click();
  assert.deepEqual(await choices(), ["Investments on 1", "Invoices on all"]);
  assert.equal(await page.locator(".dropdown .choice[disabled]").getAttribute("title"), "Every selected document has this tag");
  // A press outside closes it.
  await page.locator(".toolbar").click();
  assert.equal(await page.locator(".dropdown").count(), 0);
  await screenshot(page, "details-two-selected");

  // Undo takes the tagging back; the × takes a tag off.
  await page.keyboard.press("Control+z");
  await until(async () => (await details.locator(".tag").count()) === 0, "the tagging undone");
  await row("guide.md").click();
  await add.click();
  await find.fill("Invoices");
  await find.press("Enter");
  await until(async () => (await details.locator(".tag").count()) === 1, "Invoices on guide.md");
  await off.click();
  await until(async () => (await details.locator(".tag").count()) === 0, "Invoices off guide.md");
  assert.deepEqual(errors, []);
});

test("near the bottom of the window the tag drop-down opens upwards", async () => {
  const { page } = await openApp(browser, server, { library: null, storage: allOpen, viewport: { width: 1200, height: 420 } });
  await listed(page, 6, "the documents");
  await rows(page).first().click();
  const add = page.locator(".details").getByRole("button", { name: "Add a tag" });
  await page.locator(".right").evaluate((e) => (e.scrollTop = e.scrollHeight));
  await add.click();
  const [button, drop] = [await add.boundingBox(), await page.locator(".dropdown").boundingBox()];
  assert.ok(drop.y + drop.height <= button.y - 3, `${JSON.stringify(drop)} above ${JSON.stringify(button)}`);
  assert.ok(Math.abs(drop.x + drop.width - (button.x + button.width)) < 1.5, "aligned to the button's right edge");
  await page.keyboard.press("Escape");
});

test("the splitters move the side panes within their bounds and keep the widths; the list is walked by keys", async () => {
  const { page } = await app();
  const [leftSplit, rightSplit] = [page.getByRole("separator", { name: "Width of the navigation panel" }), page.getByRole("separator", { name: "Width of the details panel" })];
  const width = (selector) => page.locator(selector).evaluate((e) => e.getBoundingClientRect().width);
  assert.deepEqual([await width(".left"), await width(".right")], [260, 300]);
  const box = await leftSplit.boundingBox();
  await page.mouse.move(box.x + 2, box.y + 100);
  await page.mouse.down();
  await page.mouse.move(box.x - 100, box.y + 100, { steps: 3 });
  await page.mouse.up();
  assert.equal(await width(".left"), 250);
  await page.mouse.move(box.x - 8, box.y + 100);
  await page.mouse.down();
  await page.mouse.move(box.x + 400, box.y + 100, { steps: 3 });
  await page.mouse.up();
  // At 1200 pixels the left pane stops at max(480, 1200 - 300 - 10 - 320).
  assert.equal(await width(".left"), 570);
  await rightSplit.focus();
  await page.keyboard.press("ArrowLeft");
  assert.equal(await width(".right"), 310);
  assert.deepEqual(await page.evaluate(() => [localStorage.getItem("pane.left"), localStorage.getItem("pane.right")]), ["570", "310"]);
  await page.reload();
  await listed(page, 6, "the documents after the reload");
  assert.deepEqual([await width(".left"), await width(".right")], [570, 310]);
  await page.evaluate(() => { localStorage.removeItem("pane.left"); localStorage.removeItem("pane.right"); });

  // Keyboard only: into the list, down twice, Shift+Down, and the details follow.
  await page.getByRole("listbox", { name: "Documents" }).focus();
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Shift+ArrowDown");
  const selectedNames = () => rows(page).evaluateAll((els) => els.filter((e) => e.getAttribute("aria-selected") === "true").map((e) => e.querySelector(".name").textContent));
  assert.deepEqual(await selectedNames(), ["letter.pdf", "report.docx"]);
  assert.equal(await page.locator(".details h3").textContent(), "report.docx");
  await page.keyboard.press("Home");
  assert.deepEqual(await selectedNames(), ["budget.xlsx"]);
});
