// The preview's rules: its details, addresses, zoom and fit, moving between units, the viewer's
// messages and the forwarded keys; the duplicates' keepers; the folder picker's ticks and texts.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  effectiveZoom, fitZoom, forwardedKey, frameAddress, moveIndex, positionLabel, previewAddress, readDetails, readViewerShow, stepZoom, unitCount,
} from "../src/lib/preview.js";
import { allExtras, binName, extrasOf, folderLabels, keeperOf, keptChoices, totalSize } from "../src/lib/duplicates.js";
import { applyTick, documentCount, initialRows, liesInside, overlaps, pickedText, watchedMessage } from "../src/lib/folders.js";

test("preview details are kept only when valid", () => {
  const cases = [
    ['{"kind":"flow","units":1,"pages":3}', { kind: "flow", units: 1, pages: 3 }],
    ['{"kind":"sheets","units":3,"unitNames":["A","B","C"]}', { kind: "sheets", units: 3, unitNames: ["A", "B", "C"] }],
    ['{"kind":"slides","units":2,"size":[720,540,1]}', { kind: "slides", units: 2, size: [720, 540] }],
    ['{"kind":"slides","units":2,"size":[720,0],"pages":0,"unitNames":[1]}', { kind: "slides", units: 2 }],
    ['{"kind":"flow","units":1,"pages":1.5}', { kind: "flow", units: 1 }],
    ['{"kind":"pages","units":1}', null],
    ['{"kind":"flow","units":-1}', null],
    ['{"kind":"flow"}', null],
    ["[1]", null],
    ["null", null],
    ["not json", null],
  ];
  for (const [text, details] of cases) assert.deepEqual(readDetails(text), details, text);
});

test("preview addresses carry the unit, the search text and the page", () => {
  const url = (p) => `vemra://localhost/${p}`;
  assert.equal(previewAddress(7, { url }), "vemra://localhost/preview/7");
  assert.equal(previewAddress(7, { url, text: "a&b c", page: 2 }), "vemra://localhost/preview/7?q=a%26b%20c#p2");
  assert.equal(previewAddress(7, { url, unit: 0, text: "x" }), "vemra://localhost/preview/7?unit=0&q=x");
  assert.equal(previewAddress(7, { url, route: "preview-info" }), "vemra://localhost/preview-info/7");
});

test("a text's frame loads before its details, with the address they would give; a deck's waits", () => {
  const url = (p) => `vemra://localhost/${p}`;
  const flow = { kind: "flow", units: 1, pages: 3 };
  const cases = [
    // [kind, details, settled, index, address]
    ["Text", null, false, 0, "vemra://localhost/preview/7?q=fox#p1"],
    ["Text", flow, true, 0, "vemra://localhost/preview/7?q=fox#p1"],
    ["Text", null, true, 0, "vemra://localhost/preview/7?q=fox#p1"],
    ["Word", flow, true, 2, "vemra://localhost/preview/7?q=fox#p3"],
    ["PowerPoint", null, false, 0, null],
    ["PowerPoint", { kind: "slides", units: 4 }, true, 1, "vemra://localhost/preview/7?unit=1&q=fox"],
    ["Excel", null, true, 0, "vemra://localhost/preview/7?q=fox"],
    // A file named as text that the core reads as a workbook reloads with its unit.
    ["Text", { kind: "sheets", units: 2 }, true, 0, "vemra://localhost/preview/7?unit=0&q=fox"],
  ];
  for (const [kind, details, settled, index, address] of cases) {
    assert.equal(frameAddress({ id: 7, kind }, { details, settled, index, text: "fox", url }), address, `${kind} ${JSON.stringify(details)} ${settled}`);
  }
});

test("zoom levels, the fit of a slide and the effective zoom", () => {
  assert.deepEqual([stepZoom(110, 1), stepZoom(110, -1), stepZoom(200, 1), stepZoom(50, -1), stepZoom(100, 1)], [125, 100, 200, 50, 125]);
  const slides = { kind: "slides", units: 3, size: [720, 540] };
  assert.equal(fitZoom(slides, { width: 960, height: 752 }), 96);
  assert.equal(effectiveZoom(96, 100), 96);
  assert.equal(fitZoom(slides, { width: 480, height: 752 }), 48);
  assert.equal(fitZoom(slides, { width: 10, height: 10 }), 10);
  assert.equal(fitZoom(slides, { width: 0, height: 752 }), 100);
  assert.equal(fitZoom({ kind: "flow", units: 1 }, { width: 960, height: 752 }), 100);
  assert.equal(effectiveZoom(12, 50), 10);
});

test("moving between pages, slides and sheets, and the position's label", () => {
  const cases = [[0, 1, 3, 1], [2, 1, 3, 2], [0, -1, 3, 0], [1, "first", 3, 0], [0, "last", 3, 2], [0, "last", 0, 0], [5, 0, 3, 2]];
  for (const [index, step, count, want] of cases) assert.equal(moveIndex(index, step, count), want, `${index} ${step} ${count}`);
  assert.equal(unitCount({ kind: "flow", units: 1 }), 1);
  assert.equal(unitCount({ kind: "flow", units: 1, pages: 4 }), 4);
  assert.equal(unitCount({ kind: "sheets", units: 0 }), 1);
  assert.equal(positionLabel({ kind: "flow", units: 1 }, 0), "Page 1 of 1");
  assert.equal(positionLabel({ kind: "slides", units: 5 }, 1), "Slide 2 of 5");
  assert.equal(positionLabel({ kind: "sheets", units: 3, unitNames: ["Costs", "Income", "Notes"] }, 1), "Income");
  assert.equal(positionLabel({ kind: "sheets", units: 3 }, 2), "Sheet 3");
});

test("the viewer keeps only valid viewer-show messages; keys are forwarded only from the preview frame", () => {
  const file = { id: 3, kind: "Text", path: "/a/b.txt" };
  assert.deepEqual(readViewerShow({ file, query: "q", follow: true }), { file, query: "q", follow: true });
  assert.deepEqual(readViewerShow({ file: { ...file, extra: 1 }, query: 5, follow: "true" }), { file, query: "", follow: false });
  assert.equal(readViewerShow({ file, query: "x".repeat(600) }).query.length, 500);
  for (const bad of [{ file: { ...file, kind: "Other" } }, { file: { ...file, id: 3.5 } }, { file: { ...file, path: 1 } }, { file: null }, null]) {
    assert.equal(readViewerShow(bad), null, JSON.stringify(bad));
  }
  const frame = {};
  assert.equal(forwardedKey({ source: frame, data: { vemraKey: "PageDown" } }, frame), "PageDown");
  assert.equal(forwardedKey({ source: {}, data: { vemraKey: "Escape" } }, frame), null);
  assert.equal(forwardedKey({ source: frame, data: { vemraKey: "Enter" } }, frame), null);
  assert.equal(forwardedKey({ source: frame, data: "Escape" }, frame), null);
  assert.equal(forwardedKey({ source: undefined, data: { vemraKey: "Escape" } }, undefined), null);
});

test("each duplicate set's keeper and extras; choices for sets that went are forgotten", () => {
  const f = (id, size) => ({ id, size, path: `/d/${id}` });
  const groups = [
    { hash: "a", files: [f(1, 10), f(2, 10), f(3, 10)], suggestedKeeper: 1 },
    { hash: "b", files: [f(4, 5), f(5, 5)], suggestedKeeper: 4 },
  ];
  const keepers = new Map([["b", 5], ["gone", 9]]);
  assert.equal(keeperOf(groups[0], keepers), 1);
  assert.deepEqual(extrasOf(groups[1], keepers).map((x) => x.id), [4]);
  const extras = allExtras(groups, keepers);
  assert.deepEqual([extras.map((x) => x.id), totalSize(extras)], [[2, 3, 4], 25]);
  assert.deepEqual([...keptChoices(keepers, groups)], [["b", 5]]);
  assert.deepEqual([binName("Mozilla/5.0 (X11; Linux x86_64)"), binName("Mozilla/5.0 (Macintosh)"), binName("Mozilla/5.0 (Windows NT 10.0)")], ["Trash", "Trash", "Recycle Bin"]);
});

// Folders that differ only near their end were cut where they are the same, and every copy read
// "…/doc…": the set's shared beginning is left out, so that where they differ comes first.
test("a duplicate set's folders leave out the beginning they share", () => {
  const cases = [
    ["differ near the end", ["/home/ada/Reports/2023/final", "/home/ada/Reports/2024/final"], ["…/2023/final", "…/2024/final"]],
    ["one holds the other", ["/a/b", "/a/b/c"], ["…/b", "…/b/c"]],
    ["three, two alike", ["/x/y", "/x/y", "/x/w"], ["…/y", "…/y", "…/w"]],
    ["a name that starts another", ["/home/u/doc", "/home/u/docs"], ["…/doc", "…/docs"]],
    ["Windows separators", ["C:\\Users\\x\\One", "C:\\Users\\x\\Two"], ["…\\One", "…\\Two"]],
    ["only the root shared", ["/a/b", "/c/d"], ["/a/b", "/c/d"]],
    ["the root and below it", ["/", "/a"], ["/", "/a"]],
    ["all the same", ["/a/b", "/a/b"], ["/a/b", "/a/b"]],
  ];
  for (const [name, folders, labels] of cases) assert.deepEqual(folderLabels(folders), labels, name);
});

test("folder picking: paths, first ticks, the tick rule and the texts", () => {
  assert.equal(liesInside("/Home/Docs/x/", "/home/docs"), true);
  assert.equal(liesInside("/home/docsy", "/home/docs"), false);
  assert.equal(liesInside("C:\\Users\\a\\Docs", "c:/users/a"), true);
  assert.equal(overlaps("/a/b", "/A/B/"), true);
  const row = (path, name, documents, more = {}) => ({ path, name, cloud: false, documents, onlineOnly: 0, onlineOnlyBytes: 0, capped: false, unreadable: false, ...more });
  const rows = initialRows([row("/h/Documents", "Documents", 4), row("/h/Documents/Work", "Work", 2), row("/h/Downloads", "Downloads", 9), row("/h/Empty", "Empty", 0), row("/h/Locked", "Locked", 0, { unreadable: true })]);
  assert.deepEqual(rows.map((r) => r.ticked), [true, false, false, false, false]);
  const inner = applyTick(rows, "/h/Documents/Work", true);
  assert.deepEqual(inner.map((r) => r.ticked), [false, true, false, false, false]);
  assert.deepEqual(applyTick(inner, "/h/Downloads", true).map((r) => r.ticked), [false, true, true, false, false]);
  assert.deepEqual(applyTick(inner, "/h/Documents/Work", false).map((r) => r.ticked), [false, false, false, false, false]);
  assert.deepEqual([pickedText([]), pickedText(rows), pickedText(applyTick(inner, "/h/Downloads", true))], ["No folders picked", "1 folder picked", "2 folders picked"]);
  assert.deepEqual(
    [row("/x", "x", 0, { unreadable: true }), row("/x", "x", 0), row("/x", "x", 150, { capped: true }), row("/x", "x", 1)].map(documentCount),
    ["Cannot be opened", "No documents", "at least 150 documents", "1 document"],
  );
  const watched = ["/h/Docs"];
  assert.equal(watchedMessage("/h/docs/", watched), "Vemra already watches that folder.");
  assert.equal(watchedMessage("/h/Docs/Old", watched), "That folder is inside /h/Docs, which Vemra already watches.");
  assert.equal(watchedMessage("/h", watched), "/h/Docs is inside that folder and Vemra already watches it. Remove it first to watch the bigger folder.");
  assert.equal(watchedMessage("/h/Other", watched), null);
});

test("the open-source list: every package an entry, sorted by name then version, filtered by name or licence", async () => {
  const { filterEntries, noticeEntries } = await import("../src/lib/notices_list.js");
  const groups = [
    { license: "MIT", text: "mit text", packages: [{ name: "svelte", version: "5", url: "u" }, { name: "Éclair", version: "1", url: "u" }] },
    { license: "Apache-2.0", text: "apache", packages: [{ name: "eclair", version: "0.9", url: "u", note: "n" }, { name: "zlib1g", version: "1", url: "u" }] },
  ];
  const entries = noticeEntries(groups);
  assert.deepEqual(entries.map((e) => [e.number, e.name, e.version, e.license]), [
    [1, "eclair", "0.9", "Apache-2.0"], [2, "Éclair", "1", "MIT"], [3, "svelte", "5", "MIT"], [4, "zlib1g", "1", "Apache-2.0"],
  ]);
  assert.deepEqual(filterEntries(entries, "  mit ").map((e) => e.name), ["Éclair", "svelte"]);
  assert.deepEqual(filterEntries(entries, "ZLIB").map((e) => e.name), ["zlib1g"]);
  assert.equal(filterEntries(entries, "").length, 4);
  assert.deepEqual(noticeEntries(null), []);
});
