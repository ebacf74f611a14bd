// The document list's columns: their sort pairs, order words and what a header click chooses.

export const listColumns = [
  { id: "name", label: "Name", word: "name", pair: ["NameAz", "NameZa"] },
  { id: "folder", label: "Folder", word: "folder", pair: ["PathAz", "PathZa"] },
  { id: "type", label: "Type", pair: null },
  { id: "cloud", label: "Cloud", pair: null },
  { id: "date", label: null, word: "date", pair: ["DateNewest", "DateOldest"] },
  { id: "size", label: "Size", word: "size", pair: ["SizeLargest", "SizeSmallest"] },
];

export const orderWords = {
  NameAz: "A to Z",
  PathAz: "A to Z",
  NameZa: "Z to A",
  PathZa: "Z to A",
  DateNewest: "newest first",
  DateOldest: "oldest first",
  SizeLargest: "largest first",
  SizeSmallest: "smallest first",
  Relevance: "best match first",
};

export const descendingSorts = ["NameZa", "PathZa", "DateNewest", "SizeLargest"];

/** The sort a click on a column chooses: the pair's second when its first is current, else its first. */
export function nextSort(pair, current) {
  return current === pair[0] ? pair[1] : pair[0];
}

export const sortTitle = (column, current) => `Sort by ${column.word}, ${orderWords[nextSort(column.pair, current)]}`;

/** Snippet pieces: split at U+0001 and U+0002; the odd-numbered pieces are matches. */
export function snippetText(snippet) {
  return String(snippet).split(/[\u0001\u0002]/).map((text, i) => ({ text, match: i % 2 === 1 }));
}
