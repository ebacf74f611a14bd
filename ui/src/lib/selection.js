// The selection rules of a click on a document row: Shift extends from the anchor, Ctrl (or Cmd)
// toggles, a plain click selects one. The selection keeps the order of selecting; its last id is
// the current document.

/** Gives {selection, anchor} after a click on `id` among the listed ids (in list order). */
export function clickSelect({ selection, anchor }, listed, id, { shift = false, ctrl = false } = {}) {
  if (shift && anchor !== null && anchor !== undefined && listed.includes(anchor)) {
    const from = listed.indexOf(anchor);
    const to = listed.indexOf(id);
    if (to >= 0) {
      const [lo, hi] = from <= to ? [from, to] : [to, from];
      return { selection: listed.slice(lo, hi + 1), anchor };
    }
  }
  if (ctrl) {
    const next = selection.includes(id) ? selection.filter((s) => s !== id) : [...selection, id];
    return { selection: next, anchor: id };
  }
  return { selection: [id], anchor: id };
}

/** The current document: the listed row whose id is the last of the selection, or null. */
export function currentDocument(selection, files) {
  if (selection.length === 0) return null;
  const last = selection[selection.length - 1];
  return files.find((f) => f.id === last) ?? null;
}
