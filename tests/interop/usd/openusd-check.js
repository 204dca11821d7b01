// Checks a USD layer that pcache wrote against OpenUSD itself: the stage
// opens without a word from OpenUSD, reports the layer's time range, rate
// and metres per unit, its default prim is an Xform of kind component that
// holds the prim, and Hydra draws the prim with the cache's points at every time code,
// bit for bit, and their linear blend between time codes; a Mesh has the
// rest mesh's faces and texture coordinates.
//
//   node openusd-check.js LAYER SOURCE.pc2 FPS /ROOT/PRIM mesh|points METRES [REST.obj]
//
// Prints what it checked, or what differs and exits 1.
'use strict';

const openusd = require('./openusd.js');
const { readPc2, readObjFaces, sameFloats } = require('./cache-files.js');

const [layer, source, fps, primPath, kind, metres, rest] = process.argv.slice(2);
const problems = [];
const check = (ok, what) => { if (!ok) problems.push(what); };

function blendClose(got, a, b, alpha) {
  for (let i = 0; i < got.length; ++i) {
    const expected = a[i] + (b[i] - a[i]) * alpha;
    const slack = 4 * Math.max(Math.abs(a[i]), Math.abs(b[i])) * 2 ** -24 + 1e-37;
    if (!(Math.abs(got[i] - expected) <= slack)) return `value ${i} is ${got[i]}, not ${expected}`;
  }
  return '';
}

openusd.load().then((usd) => {
  const cache = readPc2(source);
  const inside = openusd.place(usd, layer);
  const times = [];
  for (let s = 0; s < cache.times.length; ++s) {
    times.push(cache.times[s]);
    if (s + 1 < cache.times.length) {
      times.push(cache.times[s] + (cache.times[s + 1] - cache.times[s]) * 0.25);
    }
  }
  const { drawn, stage } = openusd.drawnPoints(usd, inside, times);
  check(stage.GetStartTimeCode() === cache.times[0],
        `start time code ${stage.GetStartTimeCode()}, not ${cache.times[0]}`);
  check(stage.GetEndTimeCode() === cache.times[cache.times.length - 1],
        `end time code ${stage.GetEndTimeCode()}, not ${cache.times[cache.times.length - 1]}`);
  check(stage.GetTimeCodesPerSecond() === Number(fps),
        `${stage.GetTimeCodesPerSecond()} time codes per second, not ${fps}`);
  // What the stage composed, as OpenUSD writes it out.
  const composed = stage.ExportToString();
  const rootName = primPath.split('/')[1];
  check(composed.includes(`\n    metersPerUnit = ${metres}\n`),
        `the stage's metersPerUnit is not ${metres}`);
  check(composed.includes(`\n    defaultPrim = "${rootName}"\n`), `the default prim is not ${rootName}`);
  check(new RegExp(`\\ndef Xform "${rootName}" \\(\\n    kind = "component"\\n\\)`).test(composed),
        `/${rootName} is no Xform of kind component`);
  const ids = Object.keys(drawn);
  check(ids.length === 1 && ids[0] === primPath && drawn[primPath].type === kind,
        `Hydra draws ${JSON.stringify(ids.map((id) => [id, drawn[id].type]))}, not ${primPath} (${kind})`);
  const prim = drawn[primPath];
  if (prim) {
    for (let k = 0, s = 0; k < times.length; ++k) {
      const points = prim.points[k];
      if (!points) {
        problems.push(`no points at time code ${times[k]}`);
      } else if (k % 2 === 0) {
        check(sameFloats(points, cache.samples[s]), `the points at time code ${times[k]} differ from sample ${s}`);
        ++s;
      } else {
        const wrong = blendClose(points, cache.samples[s - 1], cache.samples[s], 0.25);
        check(!wrong, `at time code ${times[k]}, a quarter of the way from sample ${s - 1}: ${wrong}`);
      }
    }
  }
  if (rest) {
    const faces = readObjFaces(rest);
    const usdPrim = stage.GetPrimAtPath(primPath);
    const value = (name) => Array.from(usdPrim.GetAttribute(name).Get() || []);
    check(JSON.stringify(value('faceVertexCounts')) === JSON.stringify(faces.counts), 'faceVertexCounts differ');
    check(JSON.stringify(value('faceVertexIndices')) === JSON.stringify(faces.indices), 'faceVertexIndices differ');
    if (faces.st.length > 0) {
      check(sameFloats(value('primvars:st').flat(), faces.st), 'primvars:st differs');
      check(JSON.stringify(value('primvars:st:indices')) === JSON.stringify(faces.stIndices), 'primvars:st:indices differ');
    }
  }
  check(usd.messages.length === 0, `OpenUSD said: ${usd.messages.join(' | ')}`);
  if (problems.length > 0) {
    for (const problem of problems) console.log(`openusd: ${layer}: ${problem}`);
    process.exit(1);
  }
  console.log(`openusd: ${layer}: ${cache.times.length} samples of ${cache.points} points at every time code and between`);
  process.exit(0);
}).catch((error) => {
  console.log(`openusd: ${error.message || error}`);
  process.exit(1);
});
