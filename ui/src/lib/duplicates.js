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
