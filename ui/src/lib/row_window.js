// Which rows of the document list are in the page: every row has a fixed height (a plain row, or
// one with its two snippet lines), so the list's full height and any row's place follow from the
// rows alone, and only those on screen, with a few either side, are drawn.

/** Height of a row in pixels, its bottom rule included; with a snippet, two more lines. */
export const rowHeight = 29;
export const snippetRowHeight = 64;
/** Rows drawn beyond each edge of the screen, so a scrolled frame rarely shows a gap. */
export const overscan = 10;

/** The top of every row from the top of the first, and the total height at the end (n + 1 values). */
export function rowOffsets(files, snippets) {
  const offsets = new Float64Array(files.length + 1);
  for (let i = 0; i < files.length; i++) offsets[i + 1] = offsets[i] + (snippets.get(files[i].id) ? snippetRowHeight : rowHeight);
  return offsets;
}

/** The index of the row holding the height `y` (clamped to the rows). */
function rowAt(offsets, y) {
  const n = offsets.length - 1;
  let lo = 0;
  let hi = n;
  // The last row whose top is at or above y.
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (offsets[mid] <= y) lo = mid;
    else hi = mid - 1;
  }
  return Math.min(lo, Math.max(0, n - 1));
}

/**
 * The rows to draw, {first, end} (end excluded), for a view whose top lies `top` pixels below the
 * first row's top (negative above it) and which is `height` pixels high.
 */
export function rowWindow(offsets, top, height, extra = overscan) {
  const n = offsets.length - 1;
  if (n === 0) return { first: 0, end: 0 };
  const first = Math.max(0, rowAt(offsets, Math.max(0, top)) - extra);
  const end = Math.min(n, rowAt(offsets, Math.max(0, top + Math.max(height, 0))) + 1 + extra);
  return { first, end };
}

/**
 * The scroll position that shows the row at `index` whole below the sticky header while moving
 * as little as possible; the current one when the row is in view already.
 */
export function scrollToReveal(offsets, index, { scrollTop, viewHeight, headerHeight }) {
  const top = offsets[index];
  const bottom = offsets[index + 1];
  // Rows start below the header; the header stays over the top of the view.
  if (top < scrollTop) return top;
  if (headerHeight + bottom > scrollTop + viewHeight) return Math.max(0, headerHeight + bottom - viewHeight);
  return scrollTop;
}
