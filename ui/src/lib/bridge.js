// The front end's side of the shell: invoke a command, listen to events and stop listening, send an
// event to every window, the current window (close it, set its title), the address of a path of
// the custom scheme "vemra", the folder dialog, the application's version, and the native menus
// (the window's menu bar and context menus).
//
// It works over either transport: inside the desktop shell (WebKitGTK) it posts to the script
// message handler that the shell defines as window.__VEMRA_SHELL__; in a browser served by the
// loopback HTTP shell (browser tests) it uses fetch and a server-sent event stream. Both carry the
// same messages and answer with the same envelope: {"ok": value} or {"err": value}.

const native = typeof window !== "undefined" ? window.__VEMRA_SHELL__ : undefined;

/** "webkit" inside the desktop shell, "http" in a browser. */
export const transport = native ? "webkit" : "http";

const label = native
  ? native.label
  : new URLSearchParams(location.search).get("viewer") === "1"
    ? "viewer"
    : "main";

function openEnvelope(text) {
  const envelope = JSON.parse(text);
  if (Object.prototype.hasOwnProperty.call(envelope, "ok")) return envelope.ok;
  throw envelope.err;
}

function post(text) {
  return fetch(`/__vemra/message?window=${encodeURIComponent(label)}`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: text,
  }).then((response) => response.text());
}

// Over HTTP a browser opens six connections to a host (the event stream holds one) and books every
// request: one command per selected document would queue for the connections. Calls of one
// command made in the same task go out in one request, whose answers stream back one line each
// ("<index> <envelope>") as each command answers; a command called once goes alone.
let queued = null; // command name -> [{text, resolve, reject}]

function postQueued() {
  const groups = queued;
  queued = null;
  for (const calls of groups.values()) {
    if (calls.length === 1) {
      post(calls[0].text).then(calls[0].resolve, calls[0].reject);
      continue;
    }
    const answered = new Set();
    fetch(`/__vemra/messages?window=${encodeURIComponent(label)}`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(calls.map((c) => c.text)),
    })
      .then(async (response) => {
        if (!response.ok) throw new Error(await response.text());
        const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
        let rest = "";
        for (;;) {
          const { value, done } = await reader.read();
          if (done) break;
          rest += value;
          let end;
          while ((end = rest.indexOf("\n")) >= 0) {
            const line = rest.slice(0, end);
            rest = rest.slice(end + 1);
            const space = line.indexOf(" ");
            const index = Number(line.slice(0, space));
            if (!calls[index] || answered.has(index)) continue;
            answered.add(index);
            calls[index].resolve(line.slice(space + 1));
          }
        }
        return "the shell ended the answers early";
      })
      .catch((error) => error)
      .then((error) => calls.forEach((call, i) => answered.has(i) || call.reject(error)));
  }
}

function send(message) {
  const text = JSON.stringify(message);
  if (native) return native.post(text).then(openEnvelope);
  if (message.kind !== "invoke") return post(text).then(openEnvelope);
  return new Promise((resolve, reject) => {
    if (queued === null) {
      queued = new Map();
      queueMicrotask(postQueued);
    }
    if (!queued.has(message.cmd)) queued.set(message.cmd, []);
    queued.get(message.cmd).push({ text, resolve, reject });
  }).then(openEnvelope);
}

/**
 * Invokes a named command with its arguments. Resolves with the command's JSON answer; rejects
 * with {message} when the command failed, or with a plain string when the shell refused the call
 * (unknown command, start-up not finished, a missing or ill-typed argument).
 */
export function invoke(command, args = {}) {
  return send({ kind: "invoke", cmd: command, args: JSON.stringify(args) });
}

// ---- events ----

const handlers = new Map(); // event name -> Set of handlers

function receive(event, payloadText) {
  let payload;
  try {
    payload = JSON.parse(payloadText);
  } catch {
    return;
  }
  for (const handler of [...(handlers.get(event) ?? [])]) {
    try {
      handler({ event, payload, windowLabel: label });
    } catch (error) {
      console.error(error);
    }
  }
}

let streamReady;
if (native) {
  window.__vemraReceive = receive;
  streamReady = Promise.resolve();
} else {
  const stream = new EventSource(`/__vemra/events?window=${encodeURIComponent(label)}`);
  streamReady = new Promise((resolve) => stream.addEventListener("open", () => resolve(), { once: true }));
  stream.addEventListener("message", (message) => {
    const data = JSON.parse(message.data);
    if (data.window === "destroyed") {
      window.close();
    } else if (typeof data.event === "string") {
      receive(data.event, JSON.stringify(data.payload));
    }
  });
}

/**
 * Calls handler({event, payload, windowLabel}) for every event of that name. Resolves, once the
 * subscription is live, with a function that stops listening.
 */
export async function listen(event, handler) {
  if (!handlers.has(event)) handlers.set(event, new Set());
  handlers.get(event).add(handler);
  await streamReady;
  return () => unlisten(event, handler);
}

/** Stops calling handler for that event. */
export function unlisten(event, handler) {
  const set = handlers.get(event);
  if (!set) return;
  set.delete(handler);
  if (set.size === 0) handlers.delete(event);
}

/** Sends an event with a JSON payload to every window, this one included. */
export function emit(event, payload = null) {
  return send({ kind: "emit", event, payload: JSON.stringify(payload ?? null) });
}

// ---- windows, addresses, dialogs ----

/** The window this page runs in. */
export const currentWindow = {
  label,
  close() {
    return send({ kind: "close" });
  },
  setTitle(title) {
    if (!native) document.title = title;
    return send({ kind: "title", title: String(title) });
  },
};

/** The address under which a path of the custom scheme "vemra" loads ("preview/12?q=a"). */
export function vemraUrl(path) {
  const relative = String(path).replace(/^\/+/, "");
  return native ? `vemra://localhost/${relative}` : `${location.origin}/vemra/${relative}`;
}

/** The system's folder dialog: resolves with the chosen folder's path, or null when cancelled. */
export function pickFolder({ title = "" } = {}) {
  return send({ kind: "folder", title });
}

/** The application's version, "0.1.1". */
export function appVersion() {
  return send({ kind: "version" });
}

// ---- native menus ----
//
// A menu is described as {menus: [{title, groups: [[item, ...], ...]}]}; an item is
// {id, label, enabled, shortcut (or null), checked (true/false for a check item, null for a plain
// one)} or a standard editing item {standard: "cut" | "copy" | "paste"}. A title may carry an
// access key as "&File". Choosing an item of the window menu reaches menuItemChosen's handlers.

/** Builds the window's menu bar from the description, replacing the one there. */
export function setWindowMenu(description) {
  return send({ kind: "menu", menu: JSON.stringify(description) });
}

/** Changes the text, enabled and checked state of items of the built menu, found by id. */
export function updateWindowMenu(items) {
  return send({ kind: "menu-update", items: JSON.stringify(items) });
}

/**
 * Opens a context menu of groups of items at the pointer, or, for a menu asked for from the
 * keyboard, at the place `at` ({x, y, width, height} in the view's CSS pixels). Resolves with the
 * chosen item's id, or null when the menu was closed without a choice.
 */
export function popupMenu(groups, at = null) {
  return send({ kind: "popup", menu: JSON.stringify(at ? { groups, at } : { groups }) });
}

// The shell tells a window that an item of its menu was chosen with this event.
const menuEvent = "vemra:menu";

/** Calls handler(id) whenever an item of this window's menu is chosen. Resolves with a stop function. */
export function onWindowMenuItem(handler) {
  const wrapped = (event) => {
    const payload = event.payload;
    if (payload && payload.window === label && typeof payload.id === "string") handler(payload.id);
  };
  return listen(menuEvent, wrapped);
}

/**
 * Whether the front end takes the macOS branches (Cmd shortcuts, the application menu). The
 * desktop shell runs on Linux only, so there its user agent is never consulted.
 */
export const isMac =
  !native && typeof navigator !== "undefined" && /^Mac/.test(navigator.platform || "");
