// Preferences kept in the web view's local storage, each value as JSON text. Reading falls back to
// the default when the key is absent, the text does not parse or storage cannot be used; a failed
// write is ignored. Each key's rule on reading lives here, so every view reads it alike.

/** Local storage, or a stand-in that keeps nothing when storage cannot be used. */
export function defaultKv() {
  try {
    if (typeof localStorage !== "undefined") return localStorage;
  } catch {
    // storage refused (a private mode, a policy): fall through
  }
  return { getItem: () => null, setItem: () => {}, removeItem: () => {} };
}

export function readJson(kv, key, fallback) {
  try {
    const text = kv.getItem(key);
    if (text === null || text === undefined) return fallback;
    return JSON.parse(text);
  } catch {
    return fallback;
  }
}

export function writeJson(kv, key, value) {
  try {
    kv.setItem(key, JSON.stringify(value));
  } catch {
    // a full or refused storage loses the preference, nothing else
  }
}

export const columnDefaults = { name: 300, folder: 300, type: 80, cloud: 50, date: 100, size: 80 };
export const columnMin = 40;
export const columnMax = 1200;

export function clampColumn(value, fallback) {
  if (typeof value !== "number" || !Number.isFinite(value)) return fallback;
  return Math.min(columnMax, Math.max(columnMin, Math.round(value)));
}

export const navSectionIds = ["when", "mytags", "auto", "types", "folders"];

export const prefs = {
  welcomed: (kv) => readJson(kv, "welcomed", false) === true,
  setWelcomed: (kv, value) => writeJson(kv, "welcomed", !!value),

  dateKind: (kv) => (readJson(kv, "browse.dateKind", "Modified") === "Created" ? "Created" : "Modified"),
  setDateKind: (kv, kind) => writeJson(kv, "browse.dateKind", kind),

  columns(kv) {
    const stored = readJson(kv, "browse.columns", null);
    const source = stored && typeof stored === "object" && !Array.isArray(stored) ? stored : {};
    const out = {};
    for (const [key, fallback] of Object.entries(columnDefaults)) out[key] = clampColumn(source[key], fallback);
    return out;
  },
  setColumns: (kv, columns) => writeJson(kv, "browse.columns", columns),

  /** The open navigation sections; absent means every section is closed. */
  navCollapsed(kv, known = navSectionIds) {
    const stored = readJson(kv, "nav.collapsed", null);
    if (!Array.isArray(stored)) return null;
    return stored.filter((id) => known.includes(id));
  },
  setNavCollapsed: (kv, ids) => writeJson(kv, "nav.collapsed", ids),

  paneLeft(kv) {
    const v = readJson(kv, "pane.left", 260);
    return typeof v === "number" && Number.isFinite(v) ? Math.max(250, v) : 260;
  },
  setPaneLeft: (kv, px) => writeJson(kv, "pane.left", px),
  paneRight(kv) {
    const v = readJson(kv, "pane.right", 300);
    return typeof v === "number" && Number.isFinite(v) ? Math.max(300, v) : 300;
  },
  setPaneRight: (kv, px) => writeJson(kv, "pane.right", px),

  settingsPage(kv) {
    const v = readJson(kv, "settings.page", "folders");
    return typeof v === "string" ? v : "folders";
  },
  setSettingsPage: (kv, id) => writeJson(kv, "settings.page", id),

  cleanupTool(kv, known) {
    const v = readJson(kv, "cleanup.tool", "duplicates");
    return known.includes(v) ? v : known[0];
  },
  setCleanupTool: (kv, id) => writeJson(kv, "cleanup.tool", id),

  viewerMode: (kv) => (readJson(kv, "viewerMode", "window") === "popout" ? "popout" : "window"),
  setViewerMode: (kv, mode) => writeJson(kv, "viewerMode", mode),

  previewZoom(kv) {
    const v = readJson(kv, "previewZoom", 100);
    return typeof v === "number" && Number.isFinite(v) ? v : 100;
  },
  setPreviewZoom: (kv, percent) => writeJson(kv, "previewZoom", percent),
};
