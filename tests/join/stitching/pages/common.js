// Deterministic filler text for the capture pages: the same page on every load.
function Numbers(seed) {
  let s = seed >>> 0;
  return (n) => {
    s = (Math.imul(s, 1103515245) + 12345) >>> 0;
    return (s >>> 8) % n;
  };
}
const kWords = ('logging handler level message record format stream file root logger debug ' +
  'info warning error critical config basic propagate filter thread process name time ' +
  'module function line output rotate size backup encoding delay mode queue socket http ' +
  'the a of to and in is it that for on with as by this be are from at').split(' ');
function Sentence(next, words) {
  const out = [];
  for (let i = 0; i < words; ++i) out.push(kWords[next(kWords.length)]);
  out[0] = out[0][0].toUpperCase() + out[0].slice(1);
  return out.join(' ') + '.';
}
function Paragraph(next, sentences) {
  const out = [];
  for (let i = 0; i < sentences; ++i) out.push(Sentence(next, 4 + next(9)));
  return out.join(' ');
}
function Params() {
  const p = {};
  for (const [k, v] of new URLSearchParams(location.search)) p[k] = v;
  return p;
}
// A scrollbar that every capture shows the same way, or none at all.
function Scrollbar(show) {
  const style = document.createElement('style');
  style.textContent = show
    ? 'html{overflow-y:scroll}::-webkit-scrollbar{width:12px}' +
      '::-webkit-scrollbar-track{background:#eee}::-webkit-scrollbar-thumb{background:#999}'
    : 'html{scrollbar-width:none}::-webkit-scrollbar{display:none;width:0}';
  document.head.appendChild(style);
}
