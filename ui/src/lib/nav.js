// The navigation panel's rules that do not need a page: its sections, the header and entry titles,
// whether a date filter lies in a date entry, which sections are closed, and which folder rows a
// sub-folder filter opens.

export const navSections = [
  { id: "when", label: "When", empty: "No documents yet." },
  { id: "mytags", label: "Tags", empty: "No tags yet. Select a document and use Tag as." },
  { id: "auto", label: "Auto tags", empty: "Off, or nothing found yet. See Settings." },
  { id: "types", label: "Document types", empty: "No documents yet." },
  { id: "folders", label: "Folders", empty: null },
];

/** The closed section ids: the stored list, or every section when nothing is stored. */
export function closedSections(stored) {
  return stored === null || stored === undefined ? navSections.map((s) => s.id) : stored;
}

/** The closed list after a click on a header: section order, the clicked id added or removed. */
export function toggleClosed(closed, id) {
  const nowClosed = !closed.includes(id);
  return navSections.map((s) => s.id).filter((s) => (s === id ? nowClosed : closed.includes(s)));
}

export function headerTitle(section, open, { tagCount, categoryCount }) {
  if (section.id === "mytags" && tagCount === 0) return "Tag documents in the details panel on the right and your tags are listed here.";
  if (section.id === "auto" && categoryCount === 0) return "Auto tags are off, or have not found anything yet. Switch them on in Settings.";
  return `${open ? "Hide" : "Show"} ${section.label.toLowerCase()}`;
}

/** "a CV", "an invoice", "a letter": the category as the end of a sentence. */
export function categoryPhrase(name) {
  if (name === "CV") return "a CV";
  const lower = String(name).toLowerCase();
  return /^[aeiou]/.test(lower) ? `an ${lower}` : `a ${lower}`;
}

export function autoEntryTitle(name, active) {
  return active ? "Stop showing only these documents" : `Show only the documents Vemra reckons are ${categoryPhrase(name)}`;
}

/** Whether the date filter lies in the entry: equal years, then each level the entry names. */
export function dateLiesIn(filter, entry) {
  if (!filter || filter.year !== entry.year) return false;
  if (entry.month != null && filter.month !== entry.month) return false;
  if (entry.day != null && filter.day !== entry.day) return false;
  return true;
}

export const sameDate = (a, b) => !!a && !!b && a.year === b.year && (a.month ?? null) === (b.month ?? null) && (a.day ?? null) === (b.day ?? null);

/** The last part of a path; the whole path when that is empty. */
export function lastPart(path) {
  const p = String(path ?? "");
  const trimmed = p.replace(/[\\/]+$/, "");
  const i = Math.max(trimmed.lastIndexOf("/"), trimmed.lastIndexOf("\\"));
  const name = trimmed.slice(i + 1);
  return name === "" ? p : name;
}

/** The paths to open for a sub-folder filter: the library folder, each folder between, the sub-folder. */
export function pathsToOpen(roots, folderId, subdir) {
  const root = roots.find((r) => (r.folderId ?? r.id) === folderId);
  if (!root || !subdir) return [];
  const trail = [];
  const walk = (nodes) => {
    for (const node of nodes) {
      if (node.path === subdir) {
        trail.push(node.path);
        return true;
      }
      if (walk(node.children ?? [])) {
        trail.push(node.path);
        return true;
      }
    }
    return false;
  };
  if (!walk(root.children ?? [])) return [root.path, subdir];
  return [root.path, ...trail.reverse()];
}

/** The weekday (0 Sunday) of a calendar day. */
export const weekdayOf = (year, month, day) => new Date(year, month - 1, day).getDay();
