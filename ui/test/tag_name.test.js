import { test } from "node:test";
import assert from "node:assert/strict";
import { enterChoice, normaliseTagName, placeDropdown } from "../src/lib/tag_name.js";

test("tag names are trimmed, lose one leading hash and keep single spaces", () => {
  const cases = [
    ["  #Tax   Papers  ", "Tax Papers"],
    ["##x", "#x"],
    ["a\t\nb", "a b"],
    ["   ", null],
    ["#", null],
    ["x".repeat(60), "x".repeat(60)],
    ["x".repeat(61), null],
    ["é".repeat(60), "é".repeat(60)],
    ["😀".repeat(60), "😀".repeat(60)],
  ];
  for (const [typed, want] of cases) assert.equal(normaliseTagName(typed), want, typed);
});

test("Enter picks an equal name, the only containing tag or a new name, and nothing otherwise", () => {
  const usage = [{ name: "Invoices", count: 0 }, { name: "Investments", count: 1 }, { name: "Tax", count: 2 }];
  const cases = [
    ["inv", null],
    ["invo", { name: "Invoices" }],
    ["INVESTMENTS", { name: "Investments" }],
    ["tax", null], // already on both selected documents
    ["ta", null],
    ["#Bills  2024", { create: "Bills 2024" }],
    ["x".repeat(61), null],
    ["", null],
  ];
  for (const [typed, want] of cases) assert.deepEqual(enterChoice(typed, usage, 2), want, typed);
});

test("the drop-down opens upwards near the bottom and stays inside the window", () => {
  const win = { width: 1000, height: 800 };
  const low = placeDropdown({ top: 700, bottom: 724, left: 900, right: 930 }, win, { width: 240, alignRight: true });
  assert.deepEqual(low, { up: true, bottom: 104, maxHeight: 692, left: 690 });
  const high = placeDropdown({ top: 100, bottom: 124, left: 2, right: 30 }, win, { width: 240 });
  assert.deepEqual(high, { up: false, top: 128, maxHeight: 668, left: 8 });
  const right = placeDropdown({ top: 100, bottom: 124, left: 900, right: 990 }, win, { width: 240 });
  assert.equal(right.left, 752);
});
