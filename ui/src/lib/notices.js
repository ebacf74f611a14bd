// The notice stack: one process-wide list of notices shown at the top of the main window. One
// notice per key; adding replaces the notice of the same key; an "info" notice goes by itself after
// 10 seconds, a "problem" notice stays until dismissed or replaced. It is a store (subscribe), so a
// view reads it as $notices.

export const infoLifetimeMs = 10000;

export function createNoticeStack({ setTimer = setTimeout, clearTimer = clearTimeout } = {}) {
  let list = []; // oldest first
  const timers = new Map(); // notice object -> timer
  const subscribers = new Set();

  const publish = () => {
    for (const fn of subscribers) fn(list);
  };

  function drop(notice) {
    const timer = timers.get(notice);
    if (timer !== undefined) {
      clearTimer(timer);
      timers.delete(notice);
    }
  }

  function add({ key, kind = "info", text, action = null, onDismiss = null }) {
    const old = list.find((n) => n.key === key);
    if (old) drop(old);
    const notice = { key, kind, text, action, onDismiss };
    list = [...list.filter((n) => n.key !== key), notice];
    if (kind === "info") {
      timers.set(
        notice,
        setTimer(() => {
          timers.delete(notice);
          if (list.includes(notice)) {
            list = list.filter((n) => n !== notice);
            publish();
          }
        }, infoLifetimeMs),
      );
    }
    publish();
    return notice;
  }

  /** Removes the notice of that key, without its dismissal callback. */
  function remove(key) {
    const old = list.find((n) => n.key === key);
    if (!old) return;
    drop(old);
    list = list.filter((n) => n !== old);
    publish();
  }

  /** The user dismissed it: removed, and its callback called. */
  function dismiss(notice) {
    if (!list.includes(notice)) return;
    drop(notice);
    list = list.filter((n) => n !== notice);
    publish();
    notice.onDismiss?.();
  }

  return {
    subscribe(fn) {
      subscribers.add(fn);
      fn(list);
      return () => subscribers.delete(fn);
    },
    add,
    info: (key, text, action = null) => add({ key, kind: "info", text, action }),
    problem: (key, text, action = null) => add({ key, kind: "problem", text, action }),
    remove,
    dismiss,
    get list() {
      return list;
    },
  };
}

export const notices = createNoticeStack();
