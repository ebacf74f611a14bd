// The open-source notices written beside the front end (assets/notices.json): what the
// application ships, found when it is built, so that a dependency added later is listed without
// anyone editing a list.
//
// - Debian packages: the shared libraries the native program links (the NEEDED entries of a probe
//   linked exactly as it is, given in VEMRA_LINK_PROBE), each traced to its package with dpkg,
//   with the package's version and the licences and text of its copyright file.
// - npm packages: those whose modules Vite bundled into the page, with the version from the lock
//   file and their licence file.
// - ONNX Runtime and the category model, which the application loads at run time.
//
// The asset is an array of groups {license, text, packages: [{name, version, url, note?}]}.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

const run = (cmd, args) => {
  try {
    return execFileSync(cmd, args, { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
  } catch {
    return "";
  }
};

const commonLicence = (name) => {
  try {
    return fs.readFileSync(path.join("/usr/share/common-licenses", name), "utf8");
  } catch {
    return "";
  }
};

/** The licence names of a machine-readable copyright file, or "See the copyright file". */
function copyrightLicences(text) {
  const names = new Set();
  for (const m of text.matchAll(/^License:[ \t]*(\S[^\n]*)$/gm)) names.add(m[1].trim());
  return names.size ? [...names].sort().join(", ") : "See the copyright file";
}

/** The package that owns a library file (tried as given and with /usr/ merged in or out). */
function packageOf(file) {
  const real = fs.existsSync(file) ? fs.realpathSync(file) : file;
  const candidates = new Set([file, real]);
  for (const p of [...candidates]) {
    if (p.startsWith("/usr/")) candidates.add(p.slice(4));
    else candidates.add("/usr" + p);
  }
  for (const p of candidates) {
    const out = run("dpkg-query", ["-S", p]).split("\n")[0];
    const m = out.match(/^([^:\s,]+)(?::[^:\s]+)?: /);
    if (m) return m[1];
  }
  return null;
}

function debianPackages(probe) {
  if (!probe || !fs.existsSync(probe)) return [];
  const needed = [...run("readelf", ["-d", probe]).matchAll(/\(NEEDED\)\s+Shared library: \[([^\]]+)\]/g)].map((m) => m[1]);
  const where = new Map([...run("ldd", [probe]).matchAll(/^\s*(\S+) => (\/\S+)/gm)].map((m) => [m[1], m[2]]));
  const packages = new Map();
  for (const lib of needed) {
    const file = where.get(lib);
    const name = file && packageOf(file);
    if (!name || packages.has(name)) continue;
    const version = run("dpkg-query", ["-W", "-f=${Version}", name]).trim();
    let text = "";
    try {
      text = fs.readFileSync(`/usr/share/doc/${name}/copyright`, "utf8");
    } catch {
      // a package without a copyright file keeps its name and version
    }
    packages.set(name, { name, version, url: `https://packages.debian.org/bookworm/${name}`, license: copyrightLicences(text), text, note: `Debian package, linked as ${lib}` });
  }
  return [...packages.values()];
}

function npmPackages(moduleIds, root) {
  const lock = JSON.parse(fs.readFileSync(path.join(root, "package-lock.json"), "utf8")).packages ?? {};
  const names = new Set();
  for (const id of moduleIds) {
    const m = id.replaceAll("\\", "/").match(/\/node_modules\/((?:@[^/]+\/)?[^/]+)\//);
    if (m) names.add(m[1]);
  }
  return [...names].map((name) => {
    const entry = lock[`node_modules/${name}`] ?? {};
    const dir = path.join(root, "node_modules", name);
    const file = fs.existsSync(dir) ? fs.readdirSync(dir).find((f) => /^(licen[cs]e|copying)/i.test(f)) : null;
    return {
      name,
      version: entry.version ?? "",
      url: `https://www.npmjs.com/package/${name}`,
      license: entry.license ?? "See the licence file",
      text: file ? fs.readFileSync(path.join(dir, file), "utf8") : "",
      note: "Bundled into the application's window",
    };
  });
}

const runtimeParts = () => [
  {
    name: "ONNX Runtime",
    version: "1.22.0",
    url: "https://onnxruntime.ai",
    license: "MIT",
    text: "MIT License\n\nCopyright (c) Microsoft Corporation\n\nPermission is hereby granted, free of charge, to any person obtaining a copy\nof this software and associated documentation files (the \"Software\"), to deal\nin the Software without restriction, including without limitation the rights\nto use, copy, modify, merge, publish, distribute, sublicense, and/or sell\ncopies of the Software, and to permit persons to whom the Software is\nfurnished to do so, subject to the following conditions:\n\nThe above copyright notice and this permission notice shall be included in all\ncopies or substantial portions of the Software.\n\nTHE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR\nIMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,\nFITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE\nAUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER\nLIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,\nOUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE\nSOFTWARE.\n",
    note: "Runs the Auto tags language model",
  },
  {
    name: "paraphrase-multilingual-MiniLM-L12-v2",
    version: "int8 ONNX",
    url: "https://huggingface.co/sentence-transformers/paraphrase-multilingual-MiniLM-L12-v2",
    license: "Apache-2.0",
    text: commonLicence("Apache-2.0"),
    note: "The language model of Auto tags, downloaded only when they are switched on",
  },
];

/** Groups the entries by licence name; the group's text is that of its first entry. */
export function groupNotices(entries) {
  const groups = new Map();
  for (const e of entries) {
    const key = `${e.license}\u0000${e.text}`;
    if (!groups.has(key)) groups.set(key, { license: e.license, text: e.text, packages: [] });
    const p = { name: e.name, version: e.version, url: e.url };
    if (e.note) p.note = e.note;
    groups.get(key).packages.push(p);
  }
  return [...groups.values()];
}

/** The Vite plugin that writes assets/notices.json after the bundle is made. */
export function notices({ root }) {
  return {
    name: "vemra-notices",
    apply: "build",
    generateBundle(_options, bundle) {
      const ids = Object.values(bundle).flatMap((chunk) => (chunk.type === "chunk" ? Object.keys(chunk.modules) : []));
      const entries = [...debianPackages(process.env.VEMRA_LINK_PROBE), ...npmPackages(ids, root), ...runtimeParts()];
      this.emitFile({ type: "asset", fileName: "assets/notices.json", source: JSON.stringify(groupNotices(entries)) });
    },
  };
}
