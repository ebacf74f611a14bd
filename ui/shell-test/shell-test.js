// Checks the shell from inside the page: a command with and without the managed state, a refused
// command, an event sent to every window and received here, a page of the custom scheme, the
// content policy and local storage. The verdict goes into the window title, where the smoke test
// reads it.
import { appVersion, currentWindow, emit, invoke, listen, transport, vemraUrl } from "./lib/bridge.js";

const list = document.getElementById("checks");
const failures = [];

function check(name, ok, detail = "") {
  const item = document.createElement("li");
  item.className = ok ? "pass" : "fail";
  item.textContent = detail ? `${name} (${detail})` : name;
  list.appendChild(item);
  if (!ok) failures.push(name);
}

async function attempt(name, body) {
  try {
    await body();
  } catch (error) {
    check(name, false, typeof error === "string" ? error : JSON.stringify(error) ?? String(error));
  }
}

function withTimeout(promise, ms, what) {
  return Promise.race([
    promise,
    new Promise((_, reject) => setTimeout(() => reject(`${what} did not arrive`), ms)),
  ]);
}

async function run() {
  check(`transport ${transport}, window ${currentWindow.label}`, true);

  await attempt("the version", async () => {
    const version = await appVersion();
    check("the version", version === "0.1.1", version);
  });

  await attempt("build_info answers", async () => {
    const info = await invoke("build_info");
    check("build_info answers", typeof info.commit === "string" && typeof info.modified === "boolean",
      JSON.stringify(info));
  });

  await attempt("activity_status reads the managed state", async () => {
    const activity = await invoke("activity_status");
    const keys = JSON.stringify(Object.keys(activity));
    check("activity_status reads the managed state",
      keys === '["scanning","readDone","readTotal","error"]' && activity.error === null, keys);
  });

  await attempt("an unknown command is refused", async () => {
    let refusal = null;
    try {
      await invoke("Undo");
    } catch (error) {
      refusal = error;
    }
    check("an unknown command is refused with a plain string", typeof refusal === "string",
      String(refusal));
  });

  await attempt("an event reaches every window", async () => {
    let stop;
    const received = new Promise((resolve) => {
      listen("shell-test", (e) => resolve(e.payload)).then((unlisten) => (stop = unlisten));
    });
    await new Promise((resolve) => setTimeout(resolve, 0));
    await emit("shell-test", { n: 42, text: "é" });
    const payload = await withTimeout(received, 5000, "the event");
    stop?.();
    check("an event reaches every window", payload.n === 42 && payload.text === "é",
      JSON.stringify(payload));
  });

  await attempt("a vemra address answers", async () => {
    const response = await fetch(vemraUrl("preview/424242"));
    const text = await response.text();
    check("a vemra address answers", response.status === 404 &&
      text === "That document is no longer in the library.", `${response.status} ${text}`);
  });

  await attempt("pdf_url answers a loopback address that loads in a frame", async () => {
    const address = await invoke("pdf_url", { id: 1 });
    const ok = typeof address === "string" &&
      /^http:\/\/127\.0\.0\.1:[0-9]+\/[0-9a-f]{32}\/1\.pdf$/.test(address);
    check("pdf_url answers a loopback address", ok, String(address));
    if (!ok) return;
    const frame = document.createElement("iframe");
    frame.style.display = "none";
    const loaded = new Promise((resolve) => frame.addEventListener("load", resolve, { once: true }));
    frame.src = address;
    document.body.appendChild(frame);
    await withTimeout(loaded, 5000, "the PDF server's frame");
    check("the PDF server's address loads in a frame", true);
  });

  await attempt("a vemra address loads in a frame", async () => {
    const frame = document.getElementById("preview");
    const loaded = new Promise((resolve) => frame.addEventListener("load", resolve, { once: true }));
    frame.src = vemraUrl("preview/1");
    await withTimeout(loaded, 5000, "the frame");
    check("a vemra address loads in a frame", true);
  });

  // With a library that holds document 1 (plain text with the word "plain") and document 2 (a
  // PDF), as the preview smoke test prepares it: the page in a sandboxed frame with its marks, and
  // the PDF from the loopback server.
  const info = await fetch(vemraUrl("preview-info/1")).then((r) => r.text()).catch(() => "");
  if (info.startsWith('{"kind":"flow"')) {
    await attempt("a text preview loads in a sandboxed frame with its marks", async () => {
      const page = await fetch(vemraUrl("preview/1?q=plain")).then((r) => r.text());
      check("the text preview marks its terms", page.includes("<mark"), `${page.length} bytes`);
      const frame = document.createElement("iframe");
      frame.setAttribute("sandbox", "allow-scripts");
      frame.title = "Preview of the text document";
      frame.style.height = "160px";
      const loaded = new Promise((resolve) => frame.addEventListener("load", resolve, { once: true }));
      frame.src = vemraUrl("preview/1?q=plain");
      document.getElementById("app").appendChild(frame);
      await withTimeout(loaded, 5000, "the text preview's frame");
      check("a text preview loads in a sandboxed frame", true);
    });
    await attempt("a PDF frame from the loopback server", async () => {
      const address = await invoke("pdf_url", { id: 2 });
      const frame = document.createElement("iframe");
      frame.title = "Preview of the PDF";
      frame.style.height = "300px";
      // The web view's PDF viewer fires no load event in the frame: the smoke test's screenshot
      // shows the PDF.
      frame.src = address;
      document.getElementById("app").appendChild(frame);
      check("a PDF frame from the loopback server", typeof address === "string", address);
    });
  }

  let blocked = false;
  try {
    new Function("return 1")();
  } catch {
    blocked = true;
  }
  check("the content policy refuses eval", blocked);

  await attempt("local storage keeps a value", async () => {
    localStorage.setItem("shell-test", JSON.stringify(7));
    check("local storage keeps a value", JSON.parse(localStorage.getItem("shell-test")) === 7);
    localStorage.removeItem("shell-test");
  });

  const previews = info.startsWith('{"kind":"flow"') ? " with previews" : "";
  const verdict = failures.length === 0 ? `passed${previews}` : `FAILED: ${failures.join("; ")}`;
  document.getElementById("verdict").textContent = `Shell check ${verdict}`;
  await currentWindow.setTitle(`Vemra shell check ${verdict}`);
}

run();
