// The duplicate sets' rules: each set's keeper (the user's choice, else the suggested one), the
// extras left to move, their size, and the bin's name.

/** "Recycle Bin" on Windows; "Trash" elsewhere (the Mac's bin, and the freedesktop Trash on Linux). */
export const binName = (userAgent) => (/Windows/.test(String(userAgent ?? "")) ? "Recycle Bin" : "Trash");

export function keeperOf(group, keepers) {
  return keepers.get(group.hash) ?? group.suggestedKeeper;
}

export function extrasOf(group, keepers) {
  const keep = keeperOf(group, keepers);
  return group.files.filter((f) => f.id !== keep);
}

export const allExtras = (groups, keepers) => groups.flatMap((g) => extrasOf(g, keepers));

export const totalSize = (files) => files.reduce((sum, f) => sum + Number(f.size), 0);

/** The keeper choices whose set is still there. */
export function keptChoices(keepers, groups) {
  const hashes = new Set(groups.map((g) => g.hash));
  return new Map([...keepers].filter(([hash]) => hashes.has(hash)));
}

/**
 * Each copy's folder as its set shows it. Copies of one document often lie in folders that differ
 * only near their end, and a folder cut at its end then reads the same for every copy: the
 * beginning that the set's folders share is left out ("…/"), so that where they differ comes first.
 * Folders that are all the same, or that share no more than their root, stay whole.
 */
export function folderLabels(folders) {
  if (new Set(folders).size < 2) return folders.slice();
  // Where each part of each folder starts: after the root, and after every separator.
  const starts = folders.map((f) => [0, ...[...f.matchAll(/[\\/]/g)].map((m) => m.index + 1)]);
  const part = (i, k) => folders[i].slice(starts[i][k], (starts[i][k + 1] ?? folders[i].length + 1) - 1);
  let shared = 0;
  while (starts.every((s, i) => shared < s.length && part(i, shared) === part(0, shared))) shared++;
  if (shared <= 1) return folders.slice();
  // A folder that holds the others shows its last part, and so do they, to read as the path below it.
  const from = starts.some((s) => s.length === shared) ? shared - 1 : shared;
  return folders.map((f, i) => `…${f[starts[i][from] - 1]}${f.slice(starts[i][from])}`);
}
