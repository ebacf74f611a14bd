// The label tables that every view shares: document kinds, availability, extraction notes, months
// and weekdays.

export const docKinds = ["Pdf", "Word", "Excel", "PowerPoint", "Text", "Markdown", "Rtf", "OdText", "OdSheet", "OdPres", "Other"];

export const kindLabels = {
  Pdf: "PDF",
  Word: "Word",
  Excel: "Excel",
  PowerPoint: "PowerPoint",
  Text: "Text",
  Markdown: "Markdown",
  Rtf: "RTF",
  OdText: "ODText",
  OdSheet: "ODSheet",
  OdPres: "ODPres",
  Other: "Other",
};

export const kindLabel = (kind) => kindLabels[kind] ?? String(kind);

export const availability = {
  Ok: { label: "OK", explanation: "The document is in its folder and can be opened." },
  Missing: {
    label: "Missing",
    explanation: "The document is no longer in its folder (deleted or moved). Vemra keeps its tags in case it comes back.",
  },
  Unavailable: {
    label: "Unavailable",
    explanation:
      "The document is in a folder or drive that cannot be reached right now (a drive that is unplugged, for example).",
  },
  NotDownloaded: {
    label: "Not downloaded",
    explanation: "The document is kept online by a cloud service and has not been downloaded to this computer.",
  },
};

/** The note of the details panel for an extraction result; null for none. */
export const extractNotes = {
  Ok: null,
  NoText: "No text (scan)",
  Encrypted: "Password protected",
  TooLarge: "Too large to read",
  Corrupt: "Could not be read",
  Unsupported: "Not readable",
};

export const monthNames = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];
export const shortMonth = (month) => (monthNames[month - 1] ?? "").slice(0, 3);

export const weekdayShort = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
export const isWeekend = (weekday) => weekday === 0 || weekday === 6;
