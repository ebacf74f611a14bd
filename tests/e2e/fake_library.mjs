// A scripted library that answers the browse, folder, tag and undo commands in the forms the core
// gives them, for the browser tests while those commands are not in the application yet. Its
// documents are the committed fixture files (their real names, sizes and times) and a generated
// archive folder large enough to page through. Calls are recorded for the tests to look at.
import fs from "node:fs";
import path from "node:path";

const kindOf = {
  pdf: "Pdf", doc: "Word", docx: "Word", odt: "OdText", ott: "OdText", rtf: "Rtf", xls: "Excel", xlsx: "Excel",
  ods: "OdSheet", ots: "OdSheet", ppt: "PowerPoint", pptx: "PowerPoint", odp: "OdPres", otp: "OdPres", txt: "Text", md: "Markdown",
};
export const kindOrder = ["Pdf", "Word", "Excel", "PowerPoint", "Text", "Markdown", "Rtf", "OdText", "OdSheet", "OdPres", "Other"];

function fileRow(id, p, size, kind, created, modified) {
  return { id, path: p, size, kind, created, modified, hash: id.toString(16).padStart(64, "0"), state: "Ok", extract: "Ok", title: null, pages: null, copies: 1 };
}

/** The folders and documents of the scripted library. */
export function fixtureLibrary(root, { archive = 1100 } = {}) {
  const folders = [];
  const files = [];
  let id = 1;
  const addFolder = (p) => {
    const f = { id: folders.length + 1, path: p, fetchCloud: false, files: 0, unavailable: false };
    folders.push(f);
    return f;
  };
  for (const name of ["office", "pdf"]) {
    const dir = path.join(root, "tests", "fixtures", name);
    const folder = addFolder(dir);
    for (const entry of fs.readdirSync(dir).sort()) {
      const ext = entry.split(".").pop().toLowerCase();
      if (!kindOf[ext]) continue;
      const st = fs.statSync(path.join(dir, entry));
      files.push({ folder: folder.id, row: fileRow(id++, path.join(dir, entry), st.size, kindOf[ext], null, Math.floor(st.mtimeMs / 1000)) });
    }
  }
  const notes = addFolder("/home/ada/Archive");
  // Spread over 2023 and 2024, one a day, sizes growing: every sort has a clear first row.
  const start = Date.UTC(2023, 0, 1) / 1000;
  for (let i = 0; i < archive; i++) {
    const ext = i % 3 === 0 ? "md" : "txt";
    const t = start + i * 86400 * 0.6;
    const sub = i % 2 === 0 ? "letters" : "notes";
    files.push({ folder: notes.id, row: fileRow(id++, `/home/ada/Archive/${sub}/note-${String(i).padStart(4, "0")}.${ext}`, 100 + i * 37, kindOf[ext], t - 3600, t) });
  }
  for (const f of folders) f.files = files.filter((x) => x.folder === f.id).length;
  return { folders, files };
}

const words = (text) => text.toLowerCase().split(/\s+/).filter(Boolean);
const nameOf = (p) => p.slice(Math.max(p.lastIndexOf("/"), p.lastIndexOf("\\")) + 1);

export class FakeLibrary {
  constructor({ folders, files }) {
    this.folders = folders;
    this.files = files;
    this.tags = []; // {id, name}
    this.fileTags = new Map(); // file id -> Set of tag ids
    this.undoStack = [];
    this.redoStack = [];
    this.calls = [];
    this.failures = new Map(); // command -> error value to reject with
    this.emit = async () => {};
    this.suggestions = []; // the FolderSuggestion answers of suggest_folders
    this.surveys = new Map(); // path -> FolderSuggestion answered by survey
    this.trash = null; // the folder the freedesktop Trash lives in ({home}/.local/share/Trash)
    this.analysis = { enabled: false, modelReady: false, phase: "off", done: 0, total: 0, pending: 0, message: null, modelName: "", downloadBytes: 0 };
    // One automatic category, into which the PDF documents are sorted.
    this.categories = [{ id: "invoice", name: "Invoice", count: files.filter((e) => e.row.kind === "Pdf").length }];
  }

  matches(entry, q, leaveOut) {
    const f = entry.row;
    if (leaveOut !== "kinds" && q.kinds?.length && !q.kinds.includes(f.kind)) return false;
    if (leaveOut !== "folder" && q.folder !== null && q.folder !== undefined) {
      if (entry.folder !== q.folder) return false;
      if (q.subdir && !f.path.startsWith(q.subdir + "/")) return false;
    }
    if (leaveOut !== "date" && q.date) {
      const t = q.dateKind === "Created" ? f.created : f.modified;
      if (t === null) return false;
      const d = new Date(t * 1000);
      if (d.getFullYear() !== q.date.year) return false;
      if (q.date.month != null && d.getMonth() + 1 !== q.date.month) return false;
      if (q.date.day != null && d.getDate() !== q.date.day) return false;
    }
    if (leaveOut !== "tag" && q.tag !== null && q.tag !== undefined && !this.fileTags.get(f.id)?.has(q.tag)) return false;
    if (leaveOut !== "auto" && q.auto && (q.auto !== "invoice" || f.kind !== "Pdf")) return false;
    if (q.id !== null && q.id !== undefined && f.id !== q.id) return false;
    if (q.text) {
      const name = nameOf(f.path).toLowerCase();
      if (!words(q.text).every((w) => name.includes(w))) return false;
    }
    return true;
  }

  select(q, leaveOut = null) {
    return this.files.filter((e) => this.matches(e, q, leaveOut)).map((e) => e.row);
  }

  sorted(rows, q) {
    const date = (r) => (q.dateKind === "Created" ? r.created ?? -Infinity : r.modified);
    const by = {
      PathAz: (a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0),
      NameAz: (a, b) => nameOf(a.path).localeCompare(nameOf(b.path)) || by.PathAz(a, b),
      SizeSmallest: (a, b) => a.size - b.size || by.PathAz(a, b),
      DateOldest: (a, b) => date(a) - date(b) || by.PathAz(a, b),
    };
    const order = {
      PathAz: by.PathAz, PathZa: (a, b) => by.PathAz(b, a), NameAz: by.NameAz, NameZa: (a, b) => by.NameAz(b, a),
      SizeSmallest: by.SizeSmallest, SizeLargest: (a, b) => by.SizeSmallest(b, a), DateOldest: by.DateOldest,
      DateNewest: (a, b) => by.DateOldest(b, a), Relevance: by.PathAz,
    };
    return [...rows].sort(order[q.sort] ?? by.PathAz);
  }

  page(rows, offset, limit) {
    return rows.slice(offset ?? 0, limit === null || limit === undefined ? undefined : (offset ?? 0) + limit);
  }

  undoState() {
    const label = (s) => (s.length ? s[s.length - 1].label : null);
    return { undo: label(this.undoStack), redo: label(this.redoStack) };
  }

  /** A tag change made elsewhere (the details panel): recorded as an undo step and announced. */
  async tagFiles(ids, name) {
    let tag = this.tags.find((t) => t.name === name);
    if (!tag) {
      tag = { id: this.tags.length + 1, name };
      this.tags.push(tag);
    }
    for (const id of ids) {
      if (!this.fileTags.has(id)) this.fileTags.set(id, new Set());
      this.fileTags.get(id).add(tag.id);
    }
    const label = `Tag ${ids.length === 1 ? "1 document" : `${ids.length} documents`} as “${name}”`;
    this.undoStack.push({ label, tag: tag.id, ids: [...ids] });
    this.redoStack = [];
    await this.emit("undo-event", { what: "done", label, note: true, tables: ["file_tags"], state: this.undoState() });
    return tag.id;
  }

  async step(from, to, what) {
    const s = from.pop();
    if (!s) return null;
    for (const id of s.ids) {
      if (what === "undone") this.fileTags.get(id)?.delete(s.tag);
      else this.fileTags.get(id)?.add(s.tag) ?? this.fileTags.set(id, new Set([s.tag]));
    }
    to.push(s);
    const result = { what, label: s.label, note: true, tables: ["file_tags"], state: this.undoState() };
    await this.emit("undo-event", result);
    return result;
  }

  /** Sets of two or more documents with one content hash, oldest first, then the shorter path. */
  duplicateGroups() {
    const byHash = new Map();
    for (const { row } of this.files) byHash.set(row.hash, [...(byHash.get(row.hash) ?? []), row]);
    const order = (a, b) => a.modified - b.modified || a.path.length - b.path.length || (a.path < b.path ? -1 : 1);
    return [...byHash.entries()]
      .filter(([, rows]) => rows.length > 1)
      .map(([hash, rows]) => {
        const files = [...rows].sort(order).map((r) => ({ ...r, copies: rows.length }));
        return { hash, files, suggestedKeeper: files[0].id };
      });
  }

  /** Moves the extra copies into the freedesktop Trash of the library's home, as the core does. */
  removeDuplicates(ids) {
    for (const id of ids) {
      const entry = this.files.find((e) => e.row.id === id);
      if (!entry || this.files.filter((e) => e.row.hash === entry.row.hash).length < 2) {
        throw { message: `${entry?.row.path ?? id} is not a duplicate, so Vemra will not remove it.` };
      }
      if (this.trash) {
        let name = nameOf(entry.row.path);
        for (let n = 2; fs.existsSync(path.join(this.trash, "files", name)); n++) name = `${n}.${nameOf(entry.row.path)}`;
        fs.mkdirSync(path.join(this.trash, "files"), { recursive: true });
        fs.mkdirSync(path.join(this.trash, "info"), { recursive: true });
        fs.renameSync(entry.row.path, path.join(this.trash, "files", name));
        fs.writeFileSync(path.join(this.trash, "info", `${name}.trashinfo`), `[Trash Info]\nPath=${entry.row.path}\nDeletionDate=2026-01-01T00:00:00\n`);
      }
      this.files = this.files.filter((e) => e !== entry);
    }
    return null;
  }

  /** Answers one command, or gives undefined for a command this library does not play. */
  async answer(cmd, args) {
    if (this.failures.has(cmd)) {
      this.calls.push({ cmd, args });
      throw this.failures.get(cmd);
    }
    const value = await this.play(cmd, args);
    if (value !== undefined) this.calls.push({ cmd, args });
    return value;
  }

  async play(cmd, args) {
    const q = args.q;
    const count = (rows, key) => {
      const m = new Map();
      for (const r of rows) for (const k of key(r)) m.set(k, (m.get(k) ?? 0) + 1);
      return m;
    };
    switch (cmd) {
      case "list_folders":
        return this.folders;
      case "list_tags":
        return this.tags.map((t) => ({ ...t, count: [...this.fileTags.values()].filter((s) => s.has(t.id)).length }));
      case "auto_categories":
        return this.categories;
      case "analysis_status":
        return this.analysis;
      case "set_analysis":
        this.analysis = { ...this.analysis, enabled: args.enabled, phase: args.enabled ? "idle" : "off" };
        return this.analysis;
      case "duplicate_groups":
        return this.duplicateGroups();
      case "remove_duplicates":
        return this.removeDuplicates(args.ids);
      case "suggest_folders":
        return this.suggestions;
      case "survey":
        return this.surveys.get(args.path) ?? { path: args.path, name: nameOf(args.path), cloud: false, documents: 0, onlineOnly: 0, onlineOnlyBytes: 0, capped: false, unreadable: true };
      case "add_folder": {
        const folder = { id: Math.max(0, ...this.folders.map((f) => f.id)) + 1, path: args.path, fetchCloud: args.fetchCloud, files: 0, unavailable: false };
        this.folders.push(folder);
        // The folder's documents, found as a scan finds them.
        let id = Math.max(0, ...this.files.map((e) => e.row.id)) + 1;
        const walk = (dir) => {
          for (const entry of fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
            const p = path.join(dir, entry.name);
            if (entry.isDirectory()) walk(p);
            const kind = kindOf[entry.name.split(".").pop().toLowerCase()];
            if (!entry.isFile() || !kind) continue;
            const st = fs.statSync(p);
            this.files.push({ folder: folder.id, row: fileRow(id++, p, st.size, kind, null, Math.floor(st.mtimeMs / 1000)) });
          }
        };
        if (fs.existsSync(args.path)) walk(args.path);
        folder.files = this.files.filter((e) => e.folder === folder.id).length;
        await this.emit("library-changed", null);
        return folder.id;
      }
      case "remove_folder":
        this.folders = this.folders.filter((f) => f.id !== args.id);
        this.files = this.files.filter((e) => e.folder !== args.id);
        return null;
      case "set_fetch_cloud":
        for (const f of this.folders) if (f.id === args.id) f.fetchCloud = args.fetch;
        return null;
      case "open_viewer_window":
        return null;
      case "undo_state":
        return this.undoState();
      case "undo":
        return this.step(this.undoStack, this.redoStack, "undone");
      case "redo":
        return this.step(this.redoStack, this.undoStack, "redone");
      case "list_files":
        return this.page(this.sorted(this.select(q), q), q.offset, q.limit);
      case "search_files": {
        const terms = words(q.text ?? "");
        if (terms.length === 0) return [];
        return this.page(this.sorted(this.select(q), q), q.offset, args.limit).map((file) => ({
          file,
          snippet: nameOf(file.path).includes("note-00") ? `… \u0001${terms[0]}\u0002 in the text …` : "",
        }));
      }
      case "type_counts": {
        const m = count(this.select(q, "kinds"), (r) => [r.kind]);
        return kindOrder.filter((k) => m.has(k)).map((k) => [k, m.get(k)]);
      }
      case "tag_counts": {
        const m = count(this.select(q, "tag"), (r) => [...(this.fileTags.get(r.id) ?? [])]);
        return [...m.entries()];
      }
      case "auto_counts": {
        const n = this.select(q, "auto").filter((r) => r.kind === "Pdf").length;
        return n ? [["invoice", n]] : [];
      }
      case "date_tree": {
        const rows = this.select(q, "date");
        const years = count(rows, (r) => {
          const t = q.dateKind === "Created" ? r.created : r.modified;
          return t === null ? [] : [new Date(t * 1000).getFullYear()];
        });
        return [...years.entries()].sort((a, b) => b[0] - a[0]).map(([year, n]) => ({ year, count: n, months: [] }));
      }
      case "folder_tree": {
        const rows = this.select(q, "folder");
        return this.folders.map((f) => ({ id: f.id, path: f.path, count: rows.filter((r) => r.path.startsWith(f.path + "/")).length, children: [] }));
      }
      case "tags_of": {
        const ids = this.fileTags.get(args.id) ?? new Set();
        return this.tags.filter((t) => ids.has(t.id)).map((t) => ({ ...t, count: 1 }));
      }
      case "auto_tags_of":
        return [];
      case "cloud_status":
        return [];
      case "open_file":
      case "show_in_folder":
      case "copy_file":
      case "copy_path":
        return null;
      default:
        return undefined;
    }
  }
}
