// The browse model: the main window's browse query and everything fetched for it (a page of
// documents with their snippets, the counts of the navigation panel, the date and folder trees). It
// sends the query with every browse command, pages the list 500 at a time, picks the sort, and
// drops answers of an older query: every refresh is numbered (gen) and only the latest may land.
import { prefs } from "./prefs.js";

export const pageSize = 500;

export function initialQuery(kv) {
  return {
    kinds: [],
    date: null,
    dateKind: prefs.dateKind(kv),
    folder: null,
    subdir: null,
    text: null,
    tag: null,
    auto: null,
    id: null,
    collapse: true,
    sort: "DateNewest",
    limit: pageSize,
    offset: 0,
  };
}

const pairsToMap = (pairs) => new Map((pairs ?? []).map(([key, count]) => [key, count]));

export class BrowseModel {
  constructor(api, kv) {
    this.api = api;
    this.kv = kv;
    this.query = initialQuery(kv);
    this.files = [];
    this.snippets = new Map();
    this.counts = [];
    this.tagCounts = new Map();
    this.autoCounts = new Map();
    this.tree = [];
    this.folderTree = [];
    this.hasMore = false;
    this.onchange = () => {};
    this.gen = 0;
    this.sortChosen = false;
    // The counts and trees of a refresh that a newer one replaced before they all landed: still
    // owed, so the next refresh asks for them even when only the order changed.
    this.countsOwed = false;
    // Goes up each time the list of a new query, filter or sort lands: the list then shows its top,
    // where the best rows are. "Show more" and reloads of the same query keep their place. Owed
    // from the change until a list lands, also one of a reload that replaced the change's own.
    this.topKey = 0;
    this.topOwed = false;
  }

  /** Best match first while searching, until the user picks a sort by a column header. */
  get sort() {
    return this.query.text && !this.sortChosen ? "Relevance" : this.query.sort;
  }

  page(offset) {
    return { ...this.query, kinds: [...this.query.kinds], offset, limit: pageSize, sort: this.sort };
  }

  async fetch(q) {
    if (q.text) return this.api.searchFiles(q, pageSize);
    const rows = await this.api.listFiles(q);
    return rows.map((file) => ({ file, snippet: "" }));
  }

  /**
   * Reloads page 0 and, unless only the order changed (and no counts are owed), the counts and
   * trees, all asked for together. The list lands as soon as its own answer does; each count lands once the list has,
   * as its answer comes, so the rows never wait for the slowest count. Every answer is dropped once
   * a newer refresh has started. Resolves when all have landed.
   */
  async refresh({ counts = true, top = false } = {}) {
    const gen = ++this.gen;
    if (top) this.topOwed = true;
    const listQuery = this.page(0);
    const list = this.fetch(listQuery); // asked first, so that its request goes out first
    const countQuery = { ...listQuery, limit: null };
    const askCounts = counts || this.countsOwed;
    if (askCounts) this.countsOwed = true;
    const asked = askCounts
      ? [
          ["typeCounts", (a) => (this.counts = a)],
          ["dateTree", (a) => (this.tree = a)],
          ["folderTree", (a) => (this.folderTree = a)],
          ["tagCounts", (a) => (this.tagCounts = pairsToMap(a))],
          ["autoCounts", (a) => (this.autoCounts = pairsToMap(a))],
        ].map(([command, store]) => ({ answer: this.api[command](countQuery), store }))
      : [];
    // Taken up only once the list has landed; a failure before that is handled there.
    for (const { answer } of asked) answer.catch(() => {});
    let hits;
    try {
      hits = await list;
    } catch (error) {
      // The failure of a query the user has moved on from is dropped like its answer would be:
      // it must not show an error over the newer query's list.
      if (gen !== this.gen) return;
      throw error;
    }
    if (gen !== this.gen) return;
    this.files = hits.map((h) => h.file);
    this.snippets = new Map(hits.filter((h) => h.snippet).map((h) => [h.file.id, h.snippet]));
    this.hasMore = this.files.length === pageSize;
    if (this.topOwed) {
      this.topOwed = false;
      this.topKey += 1;
    }
    this.onchange();
    await Promise.all(
      asked.map(({ answer, store }) =>
        answer.then(
          (value) => {
            if (gen !== this.gen) return;
            store(value);
            this.onchange();
          },
          (error) => {
            if (gen !== this.gen) return;
            throw error;
          },
        ),
      ),
    );
    if (askCounts && gen === this.gen) this.countsOwed = false;
  }

  /** A refresh for a query the user changed: its list shows from the top. */
  changed(options = {}) {
    return this.refresh({ ...options, top: true });
  }

  async loadMore() {
    if (!this.hasMore) return;
    const gen = this.gen;
    let hits;
    try {
      hits = await this.fetch(this.page(this.files.length));
    } catch (error) {
      if (gen !== this.gen) return; // a refresh has replaced the list this page was for
      throw error;
    }
    if (gen !== this.gen) return;
    const snippets = new Map(this.snippets);
    for (const h of hits) if (h.snippet) snippets.set(h.file.id, h.snippet);
    this.snippets = snippets;
    this.files = [...this.files, ...hits.map((h) => h.file)];
    this.hasMore = hits.length === pageSize;
    this.onchange();
  }

  setSort(sort) {
    this.query.sort = sort;
    this.sortChosen = true;
    // The counts and trees do not depend on the order.
    return this.changed({ counts: false });
  }

  setText(text) {
    const trimmed = String(text ?? "").trim();
    this.query.text = trimmed === "" ? null : trimmed;
    return this.changed();
  }

  setDateKind(kind) {
    this.query.dateKind = kind;
    prefs.setDateKind(this.kv, kind);
    return this.changed();
  }

  toggleKind(kind) {
    const k = this.query.kinds;
    this.query.kinds = k.length === 1 && k[0] === kind ? [] : [kind];
    return this.changed();
  }

  setDate(filter) {
    this.query.date = filter ?? null;
    return this.changed();
  }

  setAuto(key) {
    this.query.auto = key ?? null;
    return this.changed();
  }

  setTag(id) {
    this.query.tag = id ?? null;
    return this.changed();
  }

  setFolder(folder, subdir = null) {
    this.query.folder = folder ?? null;
    this.query.subdir = this.query.folder === null ? null : subdir ?? null;
    return this.changed();
  }

  clearKinds() {
    this.query.kinds = [];
    return this.changed();
  }

  clearFilters() {
    Object.assign(this.query, { kinds: [], date: null, folder: null, subdir: null, tag: null, auto: null, text: null });
    return this.changed();
  }

  /** Drops filters on tags, categories or folders that no longer exist; true when one went. */
  pruneFilters({ tags, autos, folders }) {
    let cleared = false;
    const q = this.query;
    if (q.tag !== null && !tags.includes(q.tag)) {
      q.tag = null;
      cleared = true;
    }
    if (q.auto !== null && !autos.includes(q.auto)) {
      q.auto = null;
      cleared = true;
    }
    if (q.folder !== null && !folders.includes(q.folder)) {
      q.folder = null;
      q.subdir = null;
      cleared = true;
    }
    return cleared;
  }
}
