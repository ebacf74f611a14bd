// The shared formats and the preferences' reading rules.
import { test } from "node:test";
import assert from "node:assert/strict";
import { countPhrase, dateFilterLabel, errorText, fileName, folderOf, formatFileDate, formatSize } from "../src/lib/format.js";
import { prefs } from "../src/lib/prefs.js";

process.env.TZ = "UTC";

test("sizes", () => {
  const cases = [[0, "0 B"], [1023, "1023 B"], [1024, "1.0 KB"], [1536, "1.5 KB"], [1024 ** 2 - 1, "1024.0 KB"], [1024 ** 2, "1.0 MB"], [3.4 * 1024 ** 2, "3.4 MB"], [1024 ** 3, "1.0 GB"], [5 * 1024 ** 4, "5120.0 GB"]];
  for (const [bytes, text] of cases) assert.equal(formatSize(bytes), text, String(bytes));
});

test("count phrases, file dates, date filter labels, path parts and error texts", () => {
  assert.equal(countPhrase(1, "document"), "1 document");
  assert.equal(countPhrase(0, "document"), "0 documents");
  assert.equal(countPhrase(2, "extra copy", "extra copies"), "2 extra copies");
  assert.equal(countPhrase(1234, "document"), (1234).toLocaleString() + " documents");
  assert.equal(formatFileDate(null), "Unknown");
  assert.equal(formatFileDate(Date.UTC(2024, 2, 3, 12) / 1000), "3 Mar 2024");
  assert.equal(dateFilterLabel({ year: 2024, month: 3, day: 5 }), "5 Mar 2024");
  assert.equal(dateFilterLabel({ year: 2024, month: null, day: 5 }), "5 Jan 2024");
  assert.equal(dateFilterLabel({ year: 2024, month: 11 }), "November 2024");
  assert.equal(dateFilterLabel({ year: 2024 }), "2024");
  const paths = [["/a/b/c.pdf", "c.pdf", "/a/b"], ["C:\\x\\y.doc", "y.doc", "C:\\x"], ["plain.txt", "plain.txt", ""], ["/a\\b/c", "c", "/a\\b"]];
  for (const [p, name, folder] of paths) assert.deepEqual([fileName(p), folderOf(p)], [name, folder], p);
  assert.equal(errorText({ message: "That tag no longer exists." }), "That tag no longer exists.");
  assert.equal(errorText("command Undo not found"), "command Undo not found");
});

function storage(items) {
  const map = new Map(Object.entries(items));
  return { getItem: (k) => (map.has(k) ? map.get(k) : null), setItem: (k, v) => map.set(k, v), removeItem: (k) => map.delete(k) };
}

test("preferences fall back to their defaults and apply their rules", () => {
  assert.deepEqual(prefs.columns(storage({ "browse.columns": '{"name":5}' })), { name: 40, folder: 300, type: 80, cloud: 50, date: 100, size: 80 });
  assert.deepEqual(prefs.columns(storage({ "browse.columns": '{"name":5000,"size":99.6,"date":"x"}' })), { name: 1200, folder: 300, type: 80, cloud: 50, date: 100, size: 100 });
  assert.deepEqual(prefs.columns(storage({ "browse.columns": "not json" })).name, 300);
  assert.equal(prefs.viewerMode(storage({ viewerMode: '"tab"' })), "window");
  assert.equal(prefs.viewerMode(storage({ viewerMode: '"popout"' })), "popout");
  assert.equal(prefs.dateKind(storage({ "browse.dateKind": '"created"' })), "Modified");
  assert.equal(prefs.dateKind(storage({ "browse.dateKind": '"Created"' })), "Created");
  assert.equal(prefs.welcomed(storage({})), false);
  assert.equal(prefs.paneLeft(storage({ "pane.left": "100" })), 250);
  assert.equal(prefs.paneRight(storage({ "pane.right": "420" })), 420);
  assert.equal(prefs.navCollapsed(storage({})), null);
  assert.deepEqual(prefs.navCollapsed(storage({ "nav.collapsed": '["when","nope","types"]' })), ["when", "types"]);
  assert.equal(prefs.cleanupTool(storage({ "cleanup.tool": '"gone"' }), ["duplicates", "missing"]), "duplicates");
  const broken = { getItem: () => { throw new Error("refused"); }, setItem: () => { throw new Error("full"); } };
  assert.equal(prefs.settingsPage(broken), "folders");
  prefs.setWelcomed(broken, true); // a failed write is ignored
});
