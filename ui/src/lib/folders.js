// Picking folders: comparing paths, the first ticks of suggested folders, the tick rule that keeps
// ticked folders from nesting, the message for a folder that overlaps a watched one, and the texts.
import { countPhrase } from "./format.js";

export const normalPath = (p) => String(p).replaceAll("\\", "/").replace(/\/+$/, "").toLowerCase();

/** Whether `inner` lies inside `outer` (and is not the same folder). */
export function liesInside(inner, outer) {
  const a = normalPath(inner);
  const b = normalPath(outer);
  return a !== b && a.startsWith(b + "/");
}

export const overlaps = (a, b) => normalPath(a) === normalPath(b) || liesInside(a, b) || liesInside(b, a);

/** Suggested rows with their first ticks: worth indexing, not Downloads, the outer folder wins. */
export function initialRows(suggestions) {
  const rows = suggestions.map((s) => ({ ...s, ticked: s.documents > 0 && s.name !== "Downloads" && !s.unreadable }));
  return rows.map((r) => (r.ticked && rows.some((o) => o !== r && o.ticked && liesInside(r.path, o.path)) ? { ...r, ticked: false } : r));
}

/** The rows after the user set the row of `path` to `ticked`: ticking clears every overlapping row. */
export function applyTick(rows, path, ticked) {
  return rows.map((r) => {
    if (r.path === path) return { ...r, ticked };
    if (ticked && r.ticked && overlaps(r.path, path)) return { ...r, ticked: false };
    return r;
  });
}

/** The refusal for a picked folder that overlaps a watched one, or null. */
export function watchedMessage(picked, watched) {
  const w = watched.find((path) => overlaps(picked, path));
  if (w === undefined) return null;
  if (normalPath(w) === normalPath(picked)) return "Vemra already watches that folder.";
  if (liesInside(picked, w)) return `That folder is inside ${w}, which Vemra already watches.`;
  return `${w} is inside that folder and Vemra already watches it. Remove it first to watch the bigger folder.`;
}

export function pickedText(rows) {
  const n = rows.filter((r) => r.ticked).length;
  return n === 0 ? "No folders picked" : `${countPhrase(n, "folder")} picked`;
}

export function documentCount(row) {
  if (row.unreadable) return "Cannot be opened";
  if (row.documents === 0) return "No documents";
  return `${row.capped ? "at least " : ""}${countPhrase(row.documents, "document")}`;
}
