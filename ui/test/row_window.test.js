import { test } from "node:test";
import assert from "node:assert/strict";
import { overscan, rowHeight, rowOffsets, rowWindow, scrollToReveal, snippetRowHeight } from "../src/lib/row_window.js";

const files = (n) => Array.from({ length: n }, (_, i) => ({ id: i + 1 }));

test("row offsets: plain rows and rows with a snippet, then the total height", () => {
  const offsets = rowOffsets(files(4), new Map([[2, "a \u0001hit\u0002"], [3, ""]]));
  // An empty snippet is no snippet.
  assert.deepEqual([...offsets], [0, rowHeight, rowHeight + snippetRowHeight, 2 * rowHeight + snippetRowHeight, 3 * rowHeight + snippetRowHeight]);
  assert.deepEqual([...rowOffsets([], new Map())], [0]);
});

test("the rows drawn cover the view and a few rows either side, never past the ends", () => {
  const offsets = rowOffsets(files(5000), new Map());
  const cases = [
    // name, top of the view below the first row, view height, expected {first, end}
    ["at the top", 0, 290, { first: 0, end: 10 + 1 + overscan }],
    ["above the first row (under the header)", -30, 290, { first: 0, end: 8 + 1 + overscan }],
    ["in the middle", 29 * 1000 + 5, 290, { first: 1000 - overscan, end: 1010 + 1 + overscan }],
    ["at the bottom", 29 * 5000 - 290, 290, { first: 4990 - overscan, end: 5000 }],
    ["scrolled past the end", 29 * 6000, 290, { first: 4999 - overscan, end: 5000 }],
    ["a view of no height yet", 0, 0, { first: 0, end: 1 + overscan }],
  ];
  for (const [name, top, height, expected] of cases) assert.deepEqual(rowWindow(offsets, top, height), expected, name);
  assert.deepEqual(rowWindow(rowOffsets([], new Map()), 0, 500), { first: 0, end: 0 }, "no rows");
  assert.deepEqual(rowWindow(rowOffsets(files(3), new Map()), 0, 500), { first: 0, end: 3 }, "fewer rows than the view holds");
});

test("the rows drawn follow rows of two heights", () => {
  // Every other row has a snippet: pairs of 29 + 64 = 93 pixels.
  const list = files(100);
  const offsets = rowOffsets(list, new Map(list.filter((f) => f.id % 2 === 0).map((f) => [f.id, "x"])));
  const { first, end } = rowWindow(offsets, 93 * 20, 93, 0);
  assert.deepEqual({ first, end }, { first: 40, end: 43 });
});

test("revealing a row scrolls as little as needed, and not at all when it is in view", () => {
  const offsets = rowOffsets(files(100), new Map());
  const view = { scrollTop: 290, viewHeight: 320, headerHeight: 30 };
  const cases = [
    ["in view", 12, 290],
    ["the row just above the view comes to the top", 9, 261],
    ["the first row", 0, 0],
    ["a row below comes to the bottom, clear of the header", 20, 30 + 21 * 29 - 320],
    ["the last row", 99, 30 + 100 * 29 - 320],
  ];
  for (const [name, index, expected] of cases) assert.equal(scrollToReveal(offsets, index, view), expected, name);
});
