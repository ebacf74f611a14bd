// The preview's pure rules: reading the preview details, the addresses of a preview, the zoom
// levels and the fit of a slide, moving between pages, slides and sheets, the keys the preview
// page forwards, and checking a "viewer-show" message.
export const zoomLevels = [50, 75, 100, 125, 150, 200];
export const forwardedKeys = ["Escape", "PageUp", "PageDown", "Home", "End"];
export const previewKinds = ["Pdf", "Word", "Excel", "PowerPoint", "Text", "Markdown", "Rtf", "OdText", "OdSheet", "OdPres"];

const isCount = (v, min) => Number.isInteger(v) && v >= min;

/** The preview details kept from the answer's JSON text, or null when they are not valid. */
export function readDetails(text) {
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!value || typeof value !== "object" || Array.isArray(value)) return null;
  if (!["flow", "slides", "sheets"].includes(value.kind) || !isCount(value.units, 0)) return null;
  const details = { kind: value.kind, units: value.units };
  if (Array.isArray(value.unitNames) && value.unitNames.every((n) => typeof n === "string")) details.unitNames = value.unitNames;
  const size = value.size;
  if (Array.isArray(size) && size.length >= 2 && size.slice(0, 2).every((n) => typeof n === "number" && Number.isFinite(n) && n > 0)) {
    details.size = [size[0], size[1]];
  }
  if (isCount(value.pages, 1)) details.pages = value.pages;
  return details;
}

/** The address of a preview: "preview/{id}?unit=2&q=…#p3", its path made a URL by `url` (the shell's scheme facility). */
export function previewAddress(id, { unit = null, text = "", page = null, route = "preview", url } = {}) {
  const parts = [];
  if (unit !== null && unit !== undefined) parts.push(`unit=${unit}`);
  if (text) parts.push(`q=${encodeURIComponent(text)}`);
  const query = parts.length ? `?${parts.join("&")}` : "";
  const fragment = page !== null && page !== undefined ? `#p${page}` : "";
  return url(`${route}/${id}`) + query + fragment;
}

// Kinds whose page is always a flow: their frame need not wait for the details, which only add
// the page count. A workbook or a deck needs its unit in the address, so its frame waits.
const flowKinds = ["Word", "Text", "Markdown", "Rtf", "OdText"];

/**
 * The address the frame of a non-PDF document shows, or null while it must wait for the details
 * (`settled`: their answer or failure arrived): the unit of a slide or sheet, the page of a flow.
 */
export function frameAddress(file, { details, settled, index, text = "", url }) {
  if (details?.kind === "slides" || details?.kind === "sheets") return previewAddress(file.id, { unit: index, text, url });
  const flow = details?.kind === "flow" || (!details && flowKinds.includes(file.kind));
  if (!settled && !flow) return null;
  return previewAddress(file.id, { text, page: flow ? index + 1 : null, url });
}

/** The number of pages, slides or sheets the position moves through. */
export function unitCount(details) {
  if (!details) return 1;
  if (details.kind === "flow") return details.pages ?? 1;
  return details.units || 1;
}

/** The index after a step: "first", "last" or a signed number of steps, clamped to the count. */
export function moveIndex(index, step, count) {
  if (step === "first") return 0;
  if (step === "last") return Math.max(0, count - 1);
  return Math.min(Math.max(0, index + step), Math.max(0, count - 1));
}

export const unitWord = (details) => (details?.kind === "slides" ? "slide" : details?.kind === "sheets" ? "sheet" : "page");

/** "Page 2 of 5", "Slide 1 of 3", or a sheet's name ("Sheet 2" when the document names none). */
export function positionLabel(details, index) {
  if (details.kind === "flow") return `Page ${index + 1} of ${details.pages ?? 1}`;
  if (details.kind === "slides") return `Slide ${index + 1} of ${details.units}`;
  return details.unitNames?.[index] ?? `Sheet ${index + 1}`;
}

/** The next zoom level above (+1) or below (−1) the level, staying inside 50 … 200. */
export function stepZoom(level, direction) {
  if (direction > 0) return zoomLevels.find((z) => z > level) ?? zoomLevels[zoomLevels.length - 1];
  return [...zoomLevels].reverse().find((z) => z < level) ?? zoomLevels[0];
}

/** The zoom that fits a slide of [w, h] points into a box of W × H pixels; 100 for anything else. */
export function fitZoom(details, box) {
  if (details?.kind !== "slides" || !details.size || !box || box.width <= 0 || box.height <= 0) return 100;
  const [w, h] = details.size;
  const fit = Math.floor(96 * Math.min(box.width / ((w * 4) / 3), box.height / ((h * 4) / 3 + 32)));
  return Math.max(10, fit);
}

export const effectiveZoom = (fit, level) => Math.max(10, Math.round((fit * level) / 100));

/** A "viewer-show" payload as the viewer keeps it, or null when it is not one. */
export function readViewerShow(payload) {
  const file = payload?.file;
  if (!file || typeof file !== "object" || !Number.isInteger(file.id) || typeof file.path !== "string" || !previewKinds.includes(file.kind)) return null;
  const query = typeof payload.query === "string" ? payload.query.slice(0, 500) : "";
  return { file: { id: file.id, kind: file.kind, path: file.path }, query, follow: payload.follow === true };
}

/** The key a message from the preview frame forwards, or null when the message is not one. */
export function forwardedKey(event, frameWindow) {
  if (!frameWindow || event.source !== frameWindow) return null;
  const key = event.data?.vemraKey;
  return forwardedKeys.includes(key) ? key : null;
}
