// Tag names as the user types them, and where a drop-down opens beside its button.

export const tagNameMax = 60;

/** Trimmed, one leading "#" dropped, runs of white space made one space; null when not valid. */
export function normaliseTagName(text) {
  let s = String(text ?? "").trim();
  if (s.startsWith("#")) s = s.slice(1);
  s = s.split(/\s+/).filter(Boolean).join(" ");
  if (s === "" || [...s].length > tagNameMax) return null;
  return s;
}

/**
 * What Enter chooses in the tag picker: {name} of a tag, {create} for a new name, or null. `usage`
 * holds {name, count}; a tag already on all `selected` documents is never chosen.
 */
export function enterChoice(text, usage, selected) {
  const name = normaliseTagName(text);
  if (name === null) return null;
  const lower = name.toLowerCase();
  const onAll = (t) => selected > 0 && t.count >= selected;
  const exact = usage.find((t) => t.name.toLowerCase() === lower);
  if (exact) return onAll(exact) ? null : { name: exact.name };
  const containing = usage.filter((t) => t.name.toLowerCase().includes(lower));
  if (containing.length === 1) return onAll(containing[0]) ? null : { name: containing[0].name };
  if (containing.length === 0) return { create: name };
  return null;
}

/** The drop-down's box beside the button's box `box` in a window of `win` {width, height}. */
export function placeDropdown(box, win, { width = null, alignRight = false } = {}) {
  const below = win.height - box.bottom - 8;
  const above = box.top - 8;
  const up = below < 300 && above > below;
  const place = up ? { up, bottom: win.height - (box.top - 4), maxHeight: above } : { up, top: box.bottom + 4, maxHeight: below };
  if (width !== null) {
    const left = alignRight ? box.right - width : box.left;
    place.left = Math.max(8, Math.min(left, win.width - width - 8));
  }
  return place;
}
