// Selection rules, the menus' descriptions and their in-place updates, and shortcut matching.
import { test } from "node:test";
import assert from "node:assert/strict";
import { clickSelect, currentDocument } from "../src/lib/selection.js";
import { createMenuKeeper, isMenuKey, menuChanges, menuPlace, menuStructure, shortcutItem, shortcutMatches, windowMenu } from "../src/lib/menu.js";
import { pillState, processingSteps } from "../src/lib/processing.js";

test("selection by click, Shift and Ctrl", () => {
  const listed = [1, 2, 3, 4, 5];
  const cases = [
    [{ selection: [], anchor: null }, 3, { shift: true }, [3], 3],
    [{ selection: [9], anchor: 9 }, 3, { shift: true }, [3], 3],
    [{ selection: [2], anchor: 2 }, 4, { shift: true }, [2, 3, 4], 2],
    [{ selection: [4], anchor: 4 }, 2, { shift: true }, [2, 3, 4], 4],
    [{ selection: [2, 3], anchor: 2 }, 5, { ctrl: true }, [2, 3, 5], 5],
    [{ selection: [2, 3], anchor: 2 }, 2, { ctrl: true }, [3], 2],
    [{ selection: [2], anchor: 2 }, 2, { ctrl: true }, [], 2],
    [{ selection: [2, 3], anchor: 2 }, 5, {}, [5], 5],
  ];
  for (const [state, id, mods, selection, anchor] of cases) assert.deepEqual(clickSelect(state, listed, id, mods), { selection, anchor }, JSON.stringify([state, id, mods]));
  const files = [{ id: 1 }, { id: 2 }];
  assert.deepEqual(currentDocument([2, 1], files), { id: 1 });
  assert.equal(currentDocument([2, 7], files), null);
  assert.equal(currentDocument([], files), null);
});

const state = { hasCurrent: false, canFree: false, undoLabel: null, redoLabel: null, hasFolders: true, tab: "browse" };

test("shortcuts: CmdOrCtrl is Ctrl here, Shift and Alt exactly, Cmd not held; Ctrl+Shift+Z redoes", () => {
  const key = (k, mods = {}) => ({ key: k, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...mods });
  assert.equal(shortcutMatches("CmdOrCtrl+O", key("o", { ctrlKey: true })), true);
  assert.equal(shortcutMatches("CmdOrCtrl+O", key("O", { ctrlKey: true })), true);
  assert.equal(shortcutMatches("CmdOrCtrl+O", key("o", { ctrlKey: true, metaKey: true })), false);
  assert.equal(shortcutMatches("CmdOrCtrl+O", key("o", { ctrlKey: true, shiftKey: true })), false);
  assert.equal(shortcutMatches("CmdOrCtrl+O", key("o", { metaKey: true })), false);
  assert.equal(shortcutMatches("CmdOrCtrl+O", key("o", { metaKey: true }), { mac: true }), true);
  assert.equal(shortcutMatches("CmdOrCtrl++", key("+", { ctrlKey: true })), true);
  assert.equal(shortcutMatches("Alt+F", key("f", { altKey: true })), true);
  const menu = windowMenu({ ...state, undoLabel: "Tag", redoLabel: "Tag" });
  assert.equal(shortcutItem(menu, key("z", { ctrlKey: true })), "undo");
  assert.equal(shortcutItem(menu, key("Z", { ctrlKey: true, shiftKey: true })), "redo");
  assert.equal(shortcutItem(menu, key("y", { ctrlKey: true })), "redo");
  assert.equal(shortcutItem(windowMenu(state), key("z", { ctrlKey: true })), null); // disabled
  assert.equal(shortcutItem(menu, key("2", { ctrlKey: true })), "go-cleanup");
});

test("the native menu is updated in place while its structure holds, else built again, one call at a time", async () => {
  const a = windowMenu(state);
  const b = windowMenu({ ...state, hasCurrent: true, tab: "cleanup", undoLabel: "Tag 2 documents" });
  assert.equal(menuStructure(a), menuStructure(b));
  assert.deepEqual(menuChanges(a, b).map((c) => c.id).sort(), ["copy-file", "copy-path", "go-browse", "go-cleanup", "open-file", "preview", "show-in-folder", "undo"].sort());
  assert.equal(menuChanges(a, b).find((c) => c.id === "undo").label, "Undo Tag 2 documents");
  assert.notEqual(menuStructure(a), menuStructure(windowMenu(state, { mac: true })));
  const log = [];
  let running = 0;
  const slow = (what) => async (x) => {
    running++;
    assert.equal(running, 1);
    await new Promise((r) => setTimeout(r, 5));
    log.push([what, Array.isArray(x) ? x.length : "menu"]);
    running--;
  };
  const keeper = createMenuKeeper({ build: slow("build"), update: slow("update") });
  keeper.sync(a);
  keeper.sync(b);
  keeper.sync(b);
  await keeper.sync(windowMenu(state, { mac: true }));
  assert.deepEqual(log, [["build", "menu"], ["update", 8], ["build", "menu"]]);
});

test("the processing pill and steps", () => {
  const idle = { scanning: 0, readDone: 0, readTotal: 0, error: null };
  const off = { enabled: false, phase: "off", done: 0, total: 0, pending: 0, message: null };
  assert.equal(pillState(idle, off), "none");
  assert.equal(pillState({ ...idle, readTotal: 3 }, off), "working");
  assert.equal(pillState(idle, { ...off, phase: "tagging" }), "working");
  assert.equal(pillState({ ...idle, error: "x" }, off), "error");
  assert.equal(pillState(idle, { ...off, phase: "failed" }), "error");
  const on = { ...off, enabled: true };
  const cases = [
    [{ ...idle, scanning: 2 }, on, [["Looking for documents", "2 folders being scanned", null], ["Reading documents", "Waiting for the scan", 0], ["Auto tags", "Waiting for the scan", 0]]],
    [{ ...idle, readDone: 1, readTotal: 3 }, on, [["Looking for documents", "Done", 100], ["Reading documents", "1 of 3", 33], ["Auto tags", "Waiting for documents to be read", 0]]],
    [idle, { ...on, phase: "tagging", done: 5, total: 0 }, [["Looking for documents", "Done", 100], ["Reading documents", "Done", 100], ["Auto tags", "5 of 0", null]]],
    [idle, { ...on, pending: 1 }, [["Looking for documents", "Done", 100], ["Reading documents", "Done", 100], ["Auto tags", "1 document waiting", 0]]],
    [idle, { ...on, phase: "failed", message: null }, [["Looking for documents", "Done", 100], ["Reading documents", "Done", 100], ["Auto tags", "Failed", 0]]],
    [idle, { ...on, phase: "downloading" }, [["Looking for documents", "Done", 100], ["Reading documents", "Done", 100], ["Auto tags", "Downloading the language model", null]]],
  ];
  for (const [activity, analysis, steps] of cases) assert.deepEqual(processingSteps(activity, analysis).map((s) => [s.name, s.detail, s.percent]), steps);
});

// The keyboard's menu opened in the middle of the list pane, far from the selected row.
test("the keyboard's menu pops up at the selected row, else at the list's top-left corner", () => {
  const list = { left: 266, top: 150, right: 900, bottom: 760 };
  const box = (left, top, right, bottom) => ({ left, top, right, bottom });
  const cases = [
    ["a row in view", box(266, 200, 1400, 229), { x: 266, y: 200, width: 634, height: 29 }],
    ["a row half under the list's top", box(266, 140, 880, 169), { x: 266, y: 150, width: 614, height: 19 }],
    ["a row out of sight", box(266, 800, 880, 829), { x: 266, y: 150, width: 0, height: 0 }],
    ["no row", null, { x: 266, y: 150, width: 0, height: 0 }],
  ];
  for (const [name, row, place] of cases) assert.deepEqual(menuPlace(row, list), place, name);
  const key = (key, mods = {}) => ({ key, shiftKey: false, ctrlKey: false, altKey: false, metaKey: false, ...mods });
  assert.deepEqual(
    [key("ContextMenu"), key("F10", { shiftKey: true }), key("F10"), key("F10", { shiftKey: true, ctrlKey: true }), key("m")].map(isMenuKey),
    [true, true, false, false, false],
  );
});
