// What the main window waits for at start: the first page of documents is asked for first and shown
// while the folder list and the other reload answers are still on their way.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { FakeLibrary, fixtureLibrary } from "./fake_library.mjs";
import { launchBrowser, openApp, root, startServer, until } from "./harness.mjs";

let server;
let browser;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  const stderr = await server?.stop();
  assert.doesNotMatch(stderr ?? "", /runtime error:|AddressSanitizer/);
});

/** The fixture library with the answers of some commands held back until released. */
class HeldLibrary extends FakeLibrary {
  constructor(held) {
    super(fixtureLibrary(root));
    this.order = [];
    this.gates = new Map(held.map((cmd) => [cmd, withResolvers()]));
  }
  async answer(cmd, args) {
    this.order.push(cmd);
    await this.gates.get(cmd)?.promise;
    return super.answer(cmd, args);
  }
  release() {
    for (const gate of this.gates.values()) gate.resolve();
  }
}

function withResolvers() {
  let resolve;
  const promise = new Promise((r) => (resolve = r));
  return { promise, resolve };
}

test("the first rows are shown before the folder list, tags and categories have answered", async () => {
  const library = new HeldLibrary(["list_folders", "list_tags", "auto_categories"]);
  const { page, errors } = await openApp(browser, server, { library, storage: { welcomed: true, "nav.collapsed": [] } });
  try {
    await until(async () => (await page.locator(".row").count()) > 0, "the first rows while the folder list is held");
    const reload = ["list_folders", "list_tags", "auto_categories", "analysis_status", "undo_state"];
    const first = library.order.findIndex((cmd) => reload.includes(cmd));
    assert.ok(library.order.indexOf("list_files") < first, `list_files was asked for after ${library.order[first]}`);
    // Without the folder list the empty state must not show.
    assert.equal(await page.getByText("Add a folder to see your documents here.").count(), 0);
    library.release();
    await until(async () => (await page.locator(".toolbar .count").textContent()) === "1,125 documents", "the count");
    assert.deepEqual(errors, []);
  } finally {
    library.release();
  }
});
