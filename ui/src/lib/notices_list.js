// The open-source list's entries: every package of the notices' licence groups, sorted by name
// (case and accents ignored) then version, numbered in that order, and the filter by name or licence.

const collator = new Intl.Collator("en", { sensitivity: "base" });

export function noticeEntries(groups) {
  if (!Array.isArray(groups)) return [];
  const entries = [];
  for (const group of groups) {
    for (const p of Array.isArray(group?.packages) ? group.packages : []) {
      entries.push({ name: String(p.name ?? ""), version: String(p.version ?? ""), url: p.url ?? "", note: p.note ?? "", license: String(group.license ?? ""), text: String(group.text ?? "") });
    }
  }
  entries.sort((a, b) => collator.compare(a.name, b.name) || collator.compare(a.version, b.version));
  return entries.map((e, i) => ({ ...e, number: i + 1 }));
}

export function filterEntries(entries, search) {
  const wanted = String(search ?? "").trim().toLowerCase();
  if (!wanted) return entries;
  return entries.filter((e) => e.name.toLowerCase().includes(wanted) || e.license.toLowerCase().includes(wanted));
}
