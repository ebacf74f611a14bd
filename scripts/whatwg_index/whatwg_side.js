// Prints one index of the WHATWG Encoding Standard as "pointer<TAB>code point" lines, from the
// index data of the reference polyfill (npm package text-encoding). Run by make_overlays.py only.
const [indexes, name] = process.argv.slice(2);
const index = require(indexes)['encoding-indexes'];
if (name === 'gb18030-four') {
  // Expand the ranges table over the BMP part of the four-byte form, with its one exception.
  const ranges = index['gb18030-ranges'];
  const lines = [];
  for (let p = 0; p <= 39419; ++p) {
    let cp;
    if (p === 7457) cp = 0xE7C7;
    else {
      let k = 0;
      for (let i = 0; i < ranges.length; ++i) if (ranges[i][0] <= p) k = i;
      cp = ranges[k][1] + p - ranges[k][0];
    }
    lines.push(p + '\t' + cp.toString(16).toUpperCase());
  }
  console.log(lines.join('\n'));
} else {
  const table = index[name];
  const lines = [];
  for (let p = 0; p < table.length; ++p)
    if (table[p] !== null) lines.push(p + '\t' + table[p].toString(16).toUpperCase());
  console.log(lines.join('\n'));
}
