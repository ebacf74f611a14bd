import { test } from "node:test";
import assert from "node:assert/strict";
import { autoEntryTitle, closedSections, dateLiesIn, headerTitle, lastPart, navSections, pathsToOpen, toggleClosed } from "../src/lib/nav.js";

test("the auto-tag title reads as a sentence: an before a vowel, a CV as it is", () => {
  const cases = [
    ["Invoice", "Show only the documents Vemra reckons are an invoice"],
    ["Insurance", "Show only the documents Vemra reckons are an insurance"],
    ["Order", "Show only the documents Vemra reckons are an order"],
    ["Letter", "Show only the documents Vemra reckons are a letter"],
    ["Receipt", "Show only the documents Vemra reckons are a receipt"],
    ["CV", "Show only the documents Vemra reckons are a CV"],
  ];
  for (const [name, title] of cases) assert.equal(autoEntryTitle(name, false), title, name);
  assert.equal(autoEntryTitle("Invoice", true), "Stop showing only these documents");
});

test("nothing stored means every section is closed; opening one stores the other four", () => {
  const closed = closedSections(null);
  assert.deepEqual(closed, navSections.map((s) => s.id));
  assert.deepEqual(toggleClosed(closed, "when"), ["mytags", "auto", "types", "folders"]);
  assert.deepEqual(toggleClosed(["folders", "when"], "types"), ["when", "types", "folders"]);
  assert.deepEqual(closedSections([]), []);
});

test("header titles: show or hide, and the two empty-section hints", () => {
  const [when, mytags, auto] = navSections;
  const some = { tagCount: 1, categoryCount: 1 };
  assert.equal(headerTitle(when, false, some), "Show when");
  assert.equal(headerTitle(auto, true, some), "Hide auto tags");
  assert.equal(headerTitle(mytags, true, { tagCount: 0, categoryCount: 1 }), "Tag documents in the details panel on the right and your tags are listed here.");
  assert.equal(headerTitle(auto, false, { tagCount: 1, categoryCount: 0 }), "Auto tags are off, or have not found anything yet. Switch them on in Settings.");
});

test("a date filter lies in an entry when each level the entry names is equal", () => {
  const day = { year: 2024, month: 3, day: 9 };
  const cases = [
    [day, { year: 2024 }, true],
    [day, { year: 2024, month: 3 }, true],
    [day, { year: 2024, month: 4 }, false],
    [day, { year: 2024, month: 3, day: 9 }, true],
    [{ year: 2024, month: 3, day: null }, { year: 2024, month: 3, day: 9 }, false],
    [{ year: 2024, month: null, day: null }, { year: 2024, month: 3 }, false],
    [day, { year: 2023 }, false],
    [null, { year: 2024 }, false],
  ];
  for (const [filter, entry, want] of cases) assert.equal(dateLiesIn(filter, entry), want, JSON.stringify([filter, entry]));
});

test("a sub-folder filter opens its library folder and each folder down to it", () => {
  const roots = [{ folderId: 4, path: "/lib", count: 3, children: [{ name: "a", path: "/lib/a", count: 2, children: [{ name: "b", path: "/lib/a/b", count: 1, children: [] }] }] }];
  assert.deepEqual(pathsToOpen(roots, 4, "/lib/a/b"), ["/lib", "/lib/a", "/lib/a/b"]);
  assert.deepEqual(pathsToOpen(roots, 5, "/lib/a"), []);
  assert.equal(lastPart("/home/me/Papers"), "Papers");
  assert.equal(lastPart("/"), "/");
});
