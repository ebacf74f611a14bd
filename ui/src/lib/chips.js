// The filter chips of the browse tool bar, in their fixed order, from the query and the names the
// main window knows.
import { dateFilterLabel, fileName } from "./format.js";
import { kindLabel } from "./labels.js";

export function filterChips(query, { tags = [], categories = [], folders = [] } = {}) {
  const chips = [];
  if (query.text) chips.push({ id: "text", label: `Search “${query.text}”` });
  if (query.auto !== null) {
    const c = categories.find((x) => x.id === query.auto);
    if (c) chips.push({ id: "auto", label: `Auto tagged “${c.name}”` });
  }
  if (query.tag !== null) {
    const t = tags.find((x) => x.id === query.tag);
    if (t) chips.push({ id: "tag", label: `Tagged “${t.name}”` });
  }
  if (query.kinds.length > 0) {
    const labels = query.kinds.map(kindLabel).join(", ");
    chips.push({ id: "kinds", label: `${query.kinds.length === 1 ? "Type" : "Types"} “${labels}”` });
  }
  if (query.folder !== null) {
    const f = folders.find((x) => x.id === query.folder);
    if (f) chips.push({ id: "folder", label: `Folder “${fileName(query.subdir ?? f.path)}”` });
  }
  if (query.date) chips.push({ id: "date", label: `${query.dateKind}: ${dateFilterLabel(query.date)}` });
  return chips;
}
