// The window menu and the context menu as descriptions, the rule that keeps the native menu current
// (same structure: change texts and states in place; else build it again), and the keyboard
// shortcuts that run the same items.

/** The window menu for the state of the main window. */
export function windowMenu(s, { mac = false } = {}) {
  const item = (id, label, enabled, shortcut = null, checked = null) => ({ id, label, enabled, shortcut, checked });
  const doc = s.hasCurrent;
  const title = (t) => (mac ? t : `&${t}`);
  const file = [
    [item("add-folder", "Add folder…", true, "CmdOrCtrl+O")],
    [item("open-file", "Open document", doc), item("show-in-folder", "Show in folder", doc)],
    [item("copy-file", "Copy", doc), item("copy-path", "Copy path", doc)],
    [item("free-space", "Free up space", s.canFree)],
  ];
  if (!mac) file.push([item("exit", "Exit", true)]);
  const menus = [
    { title: title("File"), groups: file },
    {
      title: title("Edit"),
      groups: [
        [{ standard: "cut" }, { standard: "copy" }, { standard: "paste" }],
        [
          item("undo", s.undoLabel ? `Undo ${s.undoLabel}` : "Undo", !!s.undoLabel, "CmdOrCtrl+Z"),
          item("redo", s.redoLabel ? `Redo ${s.redoLabel}` : "Redo", !!s.redoLabel, "CmdOrCtrl+Y"),
        ],
        [item("find", "Search", s.hasFolders, "CmdOrCtrl+F")],
      ],
    },
    { title: title("View"), groups: [[item("preview", "Preview document", doc)]] },
    {
      title: title("Go"),
      groups: [
        [
          item("go-browse", "Browse", true, "CmdOrCtrl+1", s.tab === "browse"),
          item("go-cleanup", "Clean up", true, "CmdOrCtrl+2", s.tab === "cleanup"),
          item("go-settings", "Settings", true, "CmdOrCtrl+3", s.tab === "settings"),
        ],
      ],
    },
    { title: title("Help"), groups: [[item("about", "About Vemra", true)]] },
  ];
  return { menus };
}

/** The context menu of a document row. */
export function rowContextMenu(s) {
  const item = (id, label, enabled) => ({ id, label, enabled, shortcut: null, checked: null });
  const doc = s.hasCurrent;
  return [
    [item("preview", "Preview", doc)],
    [item("open-file", "Open", doc)],
    [item("show-in-folder", "Show in folder", doc)],
    [item("copy-file", "Copy", doc), item("copy-path", "Copy path", doc)],
    [item("free-space", "Free up space", s.canFree)],
  ];
}

/** Whether a key press asks for the context menu: the menu key, or Shift+F10. */
export function isMenuKey(event) {
  return event.key === "ContextMenu" || (event.key === "F10" && !!event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey);
}

/**
 * Where a context menu asked for from the keyboard pops up, in the view's CSS pixels: the selected
 * row's box, cut to the part the list shows; without one (or with the row out of sight), the list's
 * top-left corner. The shell opens the menu below the place, or above it when there is no room.
 */
export function menuPlace(rowBox, listBox) {
  const corner = { x: listBox.left, y: listBox.top, width: 0, height: 0 };
  if (!rowBox) return corner;
  const left = Math.max(rowBox.left, listBox.left);
  const right = Math.min(rowBox.right, listBox.right);
  const top = Math.max(rowBox.top, listBox.top);
  const bottom = Math.min(rowBox.bottom, listBox.bottom);
  if (right <= left || bottom <= top) return corner;
  return { x: left, y: top, width: right - left, height: bottom - top };
}

const items = (description) => description.menus.flatMap((m) => m.groups.flat());

/** What the native menu must be built again for: titles, ids, shortcuts, which items are check items. */
export function menuStructure(description) {
  return JSON.stringify(
    description.menus.map((m) => ({
      title: m.title,
      groups: m.groups.map((g) => g.map((i) => (i.standard ? { standard: i.standard } : { id: i.id, shortcut: i.shortcut, check: i.checked !== null }))),
    })),
  );
}

/** The items whose text, enabled or checked state differ between two menus of one structure. */
export function menuChanges(before, after) {
  const old = new Map(items(before).filter((i) => i.id).map((i) => [i.id, i]));
  return items(after)
    .filter((i) => i.id)
    .filter((i) => {
      const o = old.get(i.id);
      return !o || o.label !== i.label || o.enabled !== i.enabled || o.checked !== i.checked;
    })
    .map(({ id, label, enabled, checked }) => ({ id, label, enabled, checked }));
}

/**
 * Keeps the native menu current: the first call builds it, later calls update in place when the
 * structure holds, else build again. Calls run one after another, never overlapping; a failure is
 * left for the next call to mend (the menu is then built again).
 */
export function createMenuKeeper({ build, update }) {
  let built = null;
  let chain = Promise.resolve();
  return {
    sync(description) {
      chain = chain.then(async () => {
        try {
          if (built && menuStructure(built) === menuStructure(description)) {
            const changes = menuChanges(built, description);
            if (changes.length > 0) await update(changes);
          } else {
            await build(description);
          }
          built = description;
        } catch {
          built = null;
        }
      });
      return chain;
    },
  };
}

const textInputTypes = new Set(["", "text", "search", "email", "url", "tel", "password", "number", "date", "time", "datetime-local", "month", "week"]);

/** A text-like input, a text area, a select or an editable element. */
export function isEditable(element) {
  if (!element || element.nodeType !== 1) return false;
  const tag = element.tagName;
  if (tag === "INPUT") return textInputTypes.has((element.getAttribute("type") ?? "").toLowerCase());
  if (tag === "TEXTAREA" || tag === "SELECT") return true;
  return !!element.isContentEditable;
}

/** Whether a key event matches a shortcut such as "CmdOrCtrl+Shift+Z" ("CmdOrCtrl++" is the plus key). */
export function shortcutMatches(shortcut, event, { mac = false } = {}) {
  let rest = shortcut;
  let key;
  if (rest.endsWith("++")) {
    key = "+";
    rest = rest.slice(0, -2);
  } else {
    const i = rest.lastIndexOf("+");
    key = rest.slice(i + 1);
    rest = i < 0 ? "" : rest.slice(0, i);
  }
  const mods = rest === "" ? [] : rest.split("+");
  const wantCmdOrCtrl = mods.includes("CmdOrCtrl");
  const wantShift = mods.includes("Shift");
  const wantAlt = mods.includes("Alt");
  const primary = mac ? event.metaKey : event.ctrlKey;
  const other = mac ? event.ctrlKey : event.metaKey;
  if (primary !== wantCmdOrCtrl || other) return false;
  if (!!event.shiftKey !== wantShift || !!event.altKey !== wantAlt) return false;
  return String(event.key).toLowerCase() === key.toLowerCase();
}

/** The first enabled item of the menu that the key press runs, or null. */
export function shortcutItem(description, event, { mac = false } = {}) {
  for (const i of items(description)) {
    if (!i.id || !i.enabled) continue;
    if (i.shortcut && shortcutMatches(i.shortcut, event, { mac })) return i.id;
    if (i.id === "redo" && shortcutMatches("CmdOrCtrl+Shift+Z", event, { mac })) return i.id;
  }
  return null;
}

/** How long a menu choice of an item that a shortcut just ran is taken as the same key press. */
export const shortcutEchoMs = 400;
