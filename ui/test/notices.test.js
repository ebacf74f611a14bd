// The notice stack: one notice per key, info notices going by themselves after 10 seconds.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createNoticeStack } from "../src/lib/notices.js";

function clock() {
  const timers = new Map();
  let next = 1;
  return {
    setTimer: (fn, ms) => (timers.set(next, { fn, ms }), next++),
    clearTimer: (id) => timers.delete(id),
    fire: (id) => timers.get(id)?.fn(),
    timers,
  };
}

test("a second notice of a key replaces the first; problems stay, info goes after 10 s", () => {
  const c = clock();
  const stack = createNoticeStack(c);
  stack.problem("error", "first");
  stack.problem("error", "second");
  assert.deepEqual(stack.list.map((n) => n.text), ["second"]);
  assert.equal(c.timers.size, 0);
  stack.info("undo", "Undid: x");
  assert.equal([...c.timers.values()][0].ms, 10000);
  c.fire([...c.timers.keys()][0]);
  assert.deepEqual(stack.list.map((n) => n.key), ["error"]);
});

test("an info notice replaced before its time is not removed by the old timer", () => {
  const c = clock();
  const stack = createNoticeStack(c);
  stack.info("undo", "one");
  const [oldTimer] = c.timers.keys();
  const oldFn = c.timers.get(oldTimer).fn;
  stack.info("undo", "two");
  assert.equal(c.timers.has(oldTimer), false);
  oldFn(); // even if it fired anyway
  assert.deepEqual(stack.list.map((n) => n.text), ["two"]);
});

test("dismissing calls the notice's callback; removing by key does not", () => {
  const stack = createNoticeStack(clock());
  let called = 0;
  const n = stack.add({ key: "viewer", kind: "problem", text: "x", onDismiss: () => called++ });
  stack.dismiss(n);
  stack.dismiss(n);
  assert.equal(called, 1);
  stack.add({ key: "viewer", kind: "problem", text: "y", onDismiss: () => called++ });
  stack.remove("viewer");
  assert.equal(called, 1);
  assert.equal(stack.list.length, 0);
});
