// The shared text and number formats: sizes, counted phrases, file dates, date filters, path parts
// and error texts.
import { monthNames, shortMonth } from "./labels.js";

export function formatSize(bytes) {
  const n = Number(bytes);
  if (n < 1024) return `${n} B`;
  if (n < 1024 ** 2) return `${(n / 1024).toFixed(1)} KB`;
  if (n < 1024 ** 3) return `${(n / 1024 ** 2).toFixed(1)} MB`;
  return `${(n / 1024 ** 3).toFixed(1)} GB`;
}

/** A number in the user's locale format. */
export const formatNumber = (n) => Number(n).toLocaleString();

/** "1 document", "3 documents", "1 extra copy", "2 extra copies". */
export function countPhrase(n, singular, plural = `${singular}s`) {
  return `${formatNumber(n)} ${n === 1 ? singular : plural}`;
}

/** A file time (seconds since 1970) as "3 Mar 2024" in local time; "Unknown" when there is none. */
export function formatFileDate(seconds) {
  if (seconds === null || seconds === undefined) return "Unknown";
  const d = new Date(Number(seconds) * 1000);
  if (Number.isNaN(d.getTime())) return "Unknown";
  return `${d.getDate()} ${shortMonth(d.getMonth() + 1)} ${d.getFullYear()}`;
}

export function dateFilterLabel(filter) {
  if (!filter) return "";
  if (filter.day !== null && filter.day !== undefined) return `${filter.day} ${shortMonth(filter.month ?? 1)} ${filter.year}`;
  if (filter.month !== null && filter.month !== undefined) return `${monthNames[filter.month - 1] ?? filter.month} ${filter.year}`;
  return `${filter.year}`;
}

function lastSeparator(path) {
  return Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
}

export function fileName(path) {
  const p = String(path ?? "");
  return p.slice(lastSeparator(p) + 1);
}

export function folderOf(path) {
  const p = String(path ?? "");
  const i = lastSeparator(p);
  return i < 0 ? "" : p.slice(0, i);
}

/** A failed call as the user reads it: its message when it has one, else its text. */
export function errorText(error) {
  if (error && typeof error === "object" && typeof error.message === "string") return error.message;
  if (typeof error === "string") return error;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}
