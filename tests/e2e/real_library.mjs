// Libraries of committed fixture documents for the tests that drive the real application. A fixed
// tree with known modification times (for the date tree, the folder tree and the list's order),
// added through the application's own command; and folders made from fixtures whose rows are read
// back with "file_copies", so a scripted library can list exactly what the core holds.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { root, until } from "./harness.mjs";

const fixtures = path.join(root, "tests", "fixtures");

/** [path in the library, fixture, modification date (local noon)]. */
export const libraryFiles = [
  ["Papers/report.docx", "office/report.docx", [2024, 3, 9]],
  ["Papers/Tax/letter.pdf", "pdf/lo-letter.pdf", [2024, 3, 16]],
  ["Papers/Tax/2024/budget.xlsx", "office/budget.xlsx", [2024, 5, 2]],
  ["notes.txt", "text/notes.txt", [2023, 11, 20]],
  ["guide.md", "text/guide.md", [2023, 11, 20]],
  ["deck.pptx", "office/deck.pptx", [2024, 3, 9]],
];

export function makeLibraryFolder() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "vemra-lib-"));
  const top = path.join(dir, "Library");
  for (const [where, fixture, [y, m, d]] of libraryFiles) {
    const target = path.join(top, where);
    fs.mkdirSync(path.dirname(target), { recursive: true });
    fs.copyFileSync(path.join(fixtures, fixture), target);
    const when = new Date(y, m - 1, d, 12, 0, 0);
    fs.utimesSync(target, when, when);
  }
  return { dir, top, remove: () => fs.rmSync(dir, { recursive: true, force: true }) };
}

/** Calls a command of the application as the page would; rejects with its error. */
export async function invoke(server, cmd, args = {}) {
  const res = await fetch(`${server.url}/__vemra/message?window=main`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ kind: "invoke", cmd, args: JSON.stringify(args) }),
  });
  const envelope = await res.json();
  if ("err" in envelope) throw envelope.err;
  return envelope.ok;
}

/** Adds the folder and waits until its documents are listed and their text is read. */
export async function addLibrary(server, top) {
  await until(async () => {
    try {
      await invoke(server, "list_folders");
      return true;
    } catch {
      return false;
    }
  }, "the application to start");
  const id = await invoke(server, "add_folder", { path: top, fetchCloud: false });
  await until(async () => {
    const files = await invoke(server, "list_files", { q: { limit: null } });
    const activity = await invoke(server, "activity_status");
    return files.length === libraryFiles.length && activity.scanning === 0 && activity.readDone >= activity.readTotal;
  }, "the library to be scanned and read", 60000);
  // The text is searchable once the read queue is empty.
  await until(async () => (await invoke(server, "search_files", { q: { text: "Attendees" }, limit: 10 })).length === 1, "the text to be indexed", 60000);
  return id;
}

/** Calls a command of the application directly (not through the page). */
export async function invokeReal(server, cmd, args = {}) {
  const response = await fetch(`${server.url}/__vemra/invoke/${cmd}`, { method: "POST", body: JSON.stringify(args) });
  const envelope = await response.json();
  if (Object.prototype.hasOwnProperty.call(envelope, "ok")) return envelope.ok;
  throw envelope.err;
}

/** Copies each [source, name] into `dir` (made if needed); gives the copied paths. */
export function fillFolder(dir, files) {
  fs.mkdirSync(dir, { recursive: true });
  return files.map(([source, name]) => {
    const target = path.join(dir, name);
    fs.mkdirSync(path.dirname(target), { recursive: true });
    if (typeof source === "string") fs.copyFileSync(source, target);
    else fs.writeFileSync(target, source.text);
    return target;
  });
}

/**
 * Adds `dir` to the application's library and waits until it holds `expected` documents there;
 * gives {folders, files} in the scripted library's form, with the core's own ids and rows.
 */
export async function indexFolder(server, dir, expected) {
  // Start-up may still be running: the commands then refuse with "still starting".
  const folderId = await until(
    () => invokeReal(server, "add_folder", { path: dir, fetchCloud: false }).catch((e) => {
      if (/still starting/.test(String(e))) return null;
      throw e;
    }),
    "the application to finish starting",
    60000,
  );
  const rows = new Map();
  await until(async () => {
    for (let id = 1; id <= expected * 2 + 10; id++) {
      if (rows.has(id)) continue;
      try {
        for (const row of await invokeReal(server, "file_copies", { id })) if (row.path.startsWith(dir + "/")) rows.set(row.id, row);
      } catch {
        // no such document (yet)
      }
    }
    return rows.size >= expected;
  }, `the core to index ${expected} documents in ${dir}`, 60000);
  const folders = await invokeReal(server, "list_folders");
  return {
    folders: folders.filter((f) => f.id === folderId),
    files: [...rows.values()].sort((a, b) => a.id - b.id).map((row) => ({ folder: folderId, row })),
  };
}
