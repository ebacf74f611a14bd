// The processing pill's state and the steps of the processing dialog, from the activity and the
// analysis status.
import { countPhrase, formatNumber } from "./format.js";

const busyPhases = ["downloading", "loading", "tagging"];

/** "working", "error" or "none". */
export function pillState(activity, analysis) {
  if (activity.scanning > 0 || activity.readTotal > 0 || busyPhases.includes(analysis.phase)) return "working";
  if (activity.error || analysis.phase === "failed") return "error";
  return "none";
}

const percentOf = (done, total) => (total > 0 ? Math.min(100, Math.round((done / total) * 100)) : null);

/** The dialog's error line, or "". */
export function processingError(activity, analysis) {
  if (activity.error) return activity.error;
  if (analysis.phase === "failed") return analysis.message || "Auto tags could not run.";
  return "";
}

/** Steps: {name, detail, state: running | done | waiting | failed, percent (null: indeterminate)}. */
export function processingSteps(activity, analysis) {
  const steps = [];
  const scanning = activity.scanning > 0;
  steps.push(
    scanning
      ? { name: "Looking for documents", detail: countPhrase(activity.scanning, "folder being scanned", "folders being scanned"), state: "running", percent: null }
      : { name: "Looking for documents", detail: "Done", state: "done", percent: 100 },
  );
  const reading = activity.readTotal > 0;
  if (reading) {
    steps.push({
      name: "Reading documents",
      detail: `${formatNumber(activity.readDone)} of ${formatNumber(activity.readTotal)}`,
      state: "running",
      percent: percentOf(activity.readDone, activity.readTotal),
    });
  } else if (scanning) {
    steps.push({ name: "Reading documents", detail: "Waiting for the scan", state: "waiting", percent: 0 });
  } else {
    steps.push({ name: "Reading documents", detail: "Done", state: "done", percent: 100 });
  }
  if (analysis.enabled) {
    const name = "Auto tags";
    const p = analysis.phase;
    if (p === "failed") steps.push({ name, detail: analysis.message || "Failed", state: "failed", percent: 0 });
    else if (p === "downloading") steps.push({ name, detail: "Downloading the language model", state: "running", percent: null });
    else if (p === "loading") steps.push({ name, detail: "Starting", state: "running", percent: null });
    else if (p === "tagging")
      steps.push({ name, detail: `${formatNumber(analysis.done)} of ${formatNumber(analysis.total)}`, state: "running", percent: percentOf(analysis.done, analysis.total) });
    else if (scanning || reading)
      steps.push({ name, detail: scanning ? "Waiting for the scan" : "Waiting for documents to be read", state: "waiting", percent: 0 });
    else if (analysis.pending > 0) steps.push({ name, detail: countPhrase(analysis.pending, "document waiting", "documents waiting"), state: "waiting", percent: 0 });
    else steps.push({ name, detail: "Done", state: "done", percent: 100 });
  }
  return steps;
}
