// A small library of committed fixture documents for the tests that drive the real application:
// copied into a fresh folder tree with fixed modification times, so that the date tree, the folder
// tree and the order of the list are known; then added through the application's own command.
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
