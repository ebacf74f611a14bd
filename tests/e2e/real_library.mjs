// Documents indexed by the application itself, for the tests whose previews come from its scheme:
// a folder made from the committed fixtures is added through the real "add_folder", and its rows
// are read back with "file_copies", so a scripted library can list exactly what the core holds.
import fs from "node:fs";
import path from "node:path";
import { until } from "./harness.mjs";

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
