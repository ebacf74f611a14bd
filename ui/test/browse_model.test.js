// The browse model against a scripted command table: paging, sorts, filters and stale answers.
import { test } from "node:test";
import assert from "node:assert/strict";
import { BrowseModel, pageSize } from "../src/lib/browse_model.js";

const kv = { getItem: () => null, setItem: () => {} };
const row = (id) => ({ id, path: `/d/${id}.txt`, size: 1, kind: "Text", created: null, modified: 0, hash: null, state: "Ok", extract: null, title: null, pages: null, copies: 1 });

function api({ total = 10, gate = null } = {}) {
  const calls = [];
  const rows = (q, limit) => Array.from({ length: Math.max(0, Math.min(limit ?? total, total - q.offset)) }, (_, i) => row(q.offset + i + 1));
  const wait = async () => gate && (await gate());
  return {
    calls,
    listFiles: async (q) => (calls.push(["list_files", q]), await wait(), rows(q, q.limit)),
    searchFiles: async (q, limit) => (calls.push(["search_files", q, limit]), await wait(), rows(q, limit).map((file) => ({ file, snippet: file.id === 1 ? "a \u0001b\u0002" : "" }))),
    typeCounts: async (q) => (calls.push(["type_counts", q]), [["Text", total]]),
    dateTree: async () => [],
    folderTree: async () => [],
    tagCounts: async () => [[3, 2]],
    autoCounts: async () => [["invoice", 1]],
  };
}

test("a refresh lists page 0, counts without a limit, and a full page sets hasMore", async () => {
  const a = api({ total: 1000 });
  const m = new BrowseModel(a, kv);
  let changes = 0;
  m.onchange = () => changes++;
  await m.refresh();
  assert.equal(m.files.length, pageSize);
  assert.equal(m.hasMore, true);
  assert.deepEqual(a.calls.find((c) => c[0] === "type_counts")[1].limit, null);
  assert.deepEqual([...m.tagCounts], [[3, 2]]);
  await m.loadMore();
  assert.equal(m.files.length, 1000);
  assert.equal(m.hasMore, true);
  await m.loadMore(); // an empty page clears it
  assert.equal(m.hasMore, false);
  assert.equal(a.calls.at(-1)[1].offset, 1000);
  const before = changes;
  await m.loadMore(); // nothing to do
  assert.equal(changes, before);
});

test("only the answers of the latest refresh reach the list", async () => {
  const gates = [];
  const a = api({ gate: () => new Promise((r) => gates.push(r)) });
  const m = new BrowseModel(a, kv);
  const first = m.setText("old");
  const second = m.setText("new");
  gates[1]();
  await second;
  gates[0]();
  await first;
  assert.equal(m.query.text, "new");
  assert.equal(a.calls.filter((c) => c[0] === "search_files").length, 2);
  assert.equal(m.gen, 2);
});

test("a failure of a replaced refresh is dropped, the latest one's failure rejects", async () => {
  const gates = [];
  const a = api({ gate: () => new Promise((resolve, reject) => gates.push({ resolve, reject })) });
  const m = new BrowseModel(a, kv);
  const old = m.setText("old");
  const latest = m.setText("new");
  gates[0].reject({ message: "slow and failed" });
  await old; // resolves: nothing of it may reach the view or its notices
  gates[1].resolve();
  await latest;
  assert.equal(m.files.length, 10);
  const failing = m.setText("again");
  gates[2].reject({ message: "disk gone" });
  await assert.rejects(failing, { message: "disk gone" });
  assert.equal(m.files.length, 10); // the model keeps what it had
});

test("a loadMore started before a refresh is dropped", async () => {
  let release;
  const a = api({ total: 1200 });
  const m = new BrowseModel(a, kv);
  await m.refresh();
  const slow = { ...a, listFiles: (q) => new Promise((r) => (release = () => r(a.listFiles(q)))) };
  m.api = slow;
  const more = m.loadMore();
  m.api = a;
  await m.refresh();
  release();
  await more;
  assert.equal(m.files.length, 500);
});

test("the sort: best match while searching until a header is clicked, then the chosen one", async () => {
  const a = api();
  const m = new BrowseModel(a, kv);
  assert.equal(m.query.sort, "DateNewest");
  await m.setText("  word  ");
  assert.equal(m.query.text, "word");
  assert.equal(a.calls.at(-1)[1].sort, "Relevance");
  assert.equal(a.calls.find((c) => c[0] === "search_files")[2], 500);
  assert.deepEqual([...m.snippets], [[1, "a \u0001b\u0002"]]);
  await m.setSort("NameAz");
  await m.setText("other");
  assert.equal(a.calls.filter((c) => c[0] === "search_files").at(-1)[1].sort, "NameAz");
  await m.setText("   ");
  assert.equal(m.query.text, null);
  assert.equal(a.calls.at(-1)[0] === "list_files" || a.calls.some((c) => c[0] === "list_files"), true);
});

test("filters: one kind at a time, clearing keeps the date kind, collapse and sort; pruning", async () => {
  const m = new BrowseModel(api(), kv);
  await m.toggleKind("Pdf");
  assert.deepEqual(m.query.kinds, ["Pdf"]);
  await m.toggleKind("Word");
  assert.deepEqual(m.query.kinds, ["Word"]);
  await m.toggleKind("Word");
  assert.deepEqual(m.query.kinds, []);
  await m.setFolder(3, "/x/y");
  assert.deepEqual([m.query.folder, m.query.subdir], [3, "/x/y"]);
  await m.setFolder(null, "/x/y");
  assert.deepEqual([m.query.folder, m.query.subdir], [null, null]);
  await m.setDateKind("Created");
  await m.setSort("SizeLargest");
  await m.setTag(4);
  await m.setAuto("invoice");
  await m.setDate({ year: 2024, month: null, day: null });
  await m.clearFilters();
  const q = m.query;
  assert.deepEqual([q.kinds, q.date, q.folder, q.subdir, q.tag, q.auto, q.text, q.dateKind, q.collapse, q.sort], [[], null, null, null, null, null, null, "Created", true, "SizeLargest"]);
  await m.setTag(4);
  await m.setFolder(2, "/a");
  assert.equal(m.pruneFilters({ tags: [4], autos: [], folders: [2] }), false);
  assert.equal(m.pruneFilters({ tags: [], autos: [], folders: [] }), true);
  assert.deepEqual([m.query.tag, m.query.folder, m.query.subdir], [null, null, null]);
});

test("the list and the counts are asked for together; the list lands first, each count alone; stale ones are dropped", async () => {
  const held = [];
  const a = api({ total: 3 });
  const hold = (name, value) => (q) => (a.calls.push([name, q]), new Promise((r) => held.push(() => r(value))));
  Object.assign(a, { typeCounts: hold("type_counts", [["Text", 3]]), dateTree: hold("date_tree", [{ year: 2024, count: 3, months: [] }]) });
  const m = new BrowseModel(a, kv);
  const seen = [];
  m.onchange = () => seen.push([m.files.length, m.counts.length, m.tree.length]);
  const first = m.refresh();
  await new Promise((r) => setTimeout(r, 0));
  assert.deepEqual(seen[0], [3, 0, 0], "the rows are shown while the counts are out");
  assert.equal(a.calls.findIndex((c) => c[0] === "list_files") < a.calls.findIndex((c) => c[0] === "type_counts"), true);
  held[1](); // the date tree first
  await new Promise((r) => setTimeout(r, 0));
  assert.deepEqual(seen.at(-1), [3, 0, 1]);
  held[0]();
  await first;
  assert.deepEqual(seen.at(-1), [3, 1, 1]);

  // Counts of a refresh that a newer one replaced do not land.
  m.counts = [];
  const old = m.refresh();
  await new Promise((r) => setTimeout(r, 0));
  const newer = m.setText("x");
  held[2]();
  held[3]();
  await old;
  assert.deepEqual(m.counts, []);
  await new Promise((r) => setTimeout(r, 0));
  held[4]();
  held[5]();
  await newer;
  assert.deepEqual(m.counts, [["Text", 3]]);
});

test("the counts go out while the list is still being answered", async () => {
  let release;
  const a = api({ gate: () => new Promise((r) => (release = r)) });
  const m = new BrowseModel(a, kv);
  const done = m.refresh();
  await new Promise((r) => setTimeout(r, 0));
  assert.deepEqual(a.calls.map((c) => c[0]), ["list_files", "type_counts"]);
  assert.equal(m.files.length, 0);
  release();
  await done;
  assert.equal(m.files.length, 10);
});

test("a new sort reloads the list only; a filter reloads the counts too", async () => {
  const a = api();
  const m = new BrowseModel(a, kv);
  await m.setSort("NameAz");
  assert.deepEqual(a.calls.map((c) => c[0]), ["list_files"]);
  await m.toggleKind("Text");
  assert.deepEqual(a.calls.map((c) => c[0]), ["list_files", "list_files", "type_counts"]);
  assert.equal(m.sort, "NameAz");
});

// A sort clicked while the counts of the refresh before were still out dropped those counts and
// asked for none, so every count kept its old value.
test("a sort that interrupts a refresh's counts asks for them again; once they landed it asks for none", async () => {
  const held = [];
  const a = api({ total: 3 });
  let answer = [["Text", 1]];
  a.typeCounts = (q) => (a.calls.push(["type_counts", q]), new Promise((r) => held.push(() => r(answer))));
  const m = new BrowseModel(a, kv);
  const filter = m.toggleKind("Text");
  await new Promise((r) => setTimeout(r, 0));
  const sort = m.setSort("NameAz");
  assert.equal(a.calls.filter((c) => c[0] === "type_counts").length, 2, "the sort asks for the owed counts");
  held[0]();
  await filter;
  assert.deepEqual(m.counts, [], "the replaced refresh's counts do not land");
  answer = [["Text", 3]];
  held[1]();
  await sort;
  assert.deepEqual(m.counts, [["Text", 3]]);
  // Nothing owed now: the next sort reloads the list alone.
  const before = a.calls.length;
  await m.setSort("NameZa");
  assert.deepEqual(a.calls.slice(before).map((c) => c[0]), ["list_files"]);
});

test("a changed query, filter or sort moves the list to its top when it lands; Show more and reloads do not", async () => {
  const a = api({ total: 1200 });
  const m = new BrowseModel(a, kv);
  await m.refresh();
  assert.equal(m.topKey, 0, "a reload keeps the place");
  const steps = [
    ["a search", () => m.setText("x")],
    ["a sort", () => m.setSort("NameAz")],
    ["a kind", () => m.toggleKind("Text")],
    ["a date", () => m.setDate({ year: 2024 })],
    ["a folder", () => m.setFolder(1)],
    ["a tag", () => m.setTag(3)],
    ["a category", () => m.setAuto("invoice")],
    ["the date kind", () => m.setDateKind("Created")],
    ["clearing the kinds", () => m.clearKinds()],
    ["clearing all", () => m.clearFilters()],
  ];
  for (const [what, step] of steps) {
    const before = m.topKey;
    await step();
    assert.equal(m.topKey, before + 1, what);
  }
  const before = m.topKey;
  await m.loadMore();
  await m.refresh();
  assert.equal(m.topKey, before, "Show more and a reload keep the place");
  // A change whose list a reload replaced still shows the top once the reload's list lands.
  const gates = [];
  const slow = api({ gate: () => new Promise((r) => gates.push(r)) });
  const n = new BrowseModel(slow, kv);
  const old = n.setText("old");
  const reload = n.refresh();
  gates[1]();
  await reload;
  assert.equal(n.topKey, 1);
  gates[0]();
  await old;
  assert.equal(n.topKey, 1);
});
