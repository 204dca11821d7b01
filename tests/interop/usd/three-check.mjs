// Checks a USD layer that pcache wrote against three.js's own USD parsers,
// USDAParser and USDCParser, used directly (its loader keeps only the first
// sample): the layer's rate, up axis and metres per unit, the default prim
// an Xform of kind component that holds the prim, the prim's points at every
// time code bit for bit, each sample's extent, and a Mesh's faces and
// texture coordinates.
//
//   node three-check.mjs LAYER SOURCE.pc2 FPS /ROOT/PRIM Mesh|Points UPAXIS METRES [REST.obj]
//
// Prints what it checked, or what differs and exits 1.
import fs from 'fs';
import { createRequire } from 'module';

const require = createRequire(import.meta.url);
const { readPc2, readObjFaces, sameFloats, extentOf } = require('./cache-files.js');

let parsers;
try {
  parsers = {
    USDAParser: (await import('three/examples/jsm/loaders/usd/USDAParser.js')).USDAParser,
    USDCParser: (await import('three/examples/jsm/loaders/usd/USDCParser.js')).USDCParser,
  };
} catch (error) {
  console.log('three: three.js is missing: cd tests/interop && npm ci');
  process.exit(1);
}

const [layer, source, fps, primPath, typeName, upAxis, metres, rest] = process.argv.slice(2);
const problems = [];
const check = (ok, what) => { if (!ok) problems.push(what); };

const bytes = fs.readFileSync(layer);
const crate = bytes.toString('latin1', 0, 8) === 'PXR-USDC';
const { specsByPath } = crate
  ? new parsers.USDCParser().parseData(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length))
  : new parsers.USDAParser().parseData(bytes.toString('utf8'));

const cache = readPc2(source);
const root = specsByPath['/'].fields;
check(root.timeCodesPerSecond === Number(fps), `timeCodesPerSecond ${root.timeCodesPerSecond}, not ${fps}`);
check(root.upAxis === upAxis, `upAxis ${root.upAxis}, not ${upAxis}`);
check(root.metersPerUnit === Number(metres), `metersPerUnit ${root.metersPerUnit}, not ${metres}`);
const rootPath = primPath.slice(0, primPath.lastIndexOf('/'));
check(root.defaultPrim === rootPath.slice(1), `defaultPrim ${root.defaultPrim}, not ${rootPath.slice(1)}`);
const asset = specsByPath[rootPath];
// USDAParser keeps no prim metadata, so a text layer's kind is OpenUSD's to check.
check(asset && asset.fields.typeName === 'Xform' &&
      (crate ? asset.fields.kind === 'component' : asset.fields.kind === undefined),
      `${rootPath} is no Xform of kind component`);
const prim = specsByPath[primPath];
check(prim && prim.fields.typeName === typeName, `${primPath} is no ${typeName}`);

function samplesOf(name, expected) {
  const entry = specsByPath[`${primPath}.${name}`];
  if (!entry || !entry.fields.timeSamples) {
    problems.push(`${name} has no time samples`);
    return;
  }
  const { times, values } = entry.fields.timeSamples;
  check(sameFloats(times, cache.times), `the time codes of ${name} are ${times}, not ${cache.times}`);
  check(values.length === expected.length, `${values.length} samples of ${name}, not ${expected.length}`);
  for (let s = 0; s < Math.min(values.length, expected.length); ++s) {
    check(sameFloats(values[s], expected[s]), `sample ${s} of ${name} differs`);
  }
}
samplesOf('points', cache.samples);
samplesOf('extent', cache.samples.map(extentOf));

if (rest) {
  const faces = readObjFaces(rest);
  const value = (name) => {
    const entry = specsByPath[`${primPath}.${name}`];
    return entry ? Array.from(entry.fields.default || []) : [];
  };
  check(JSON.stringify(value('faceVertexCounts')) === JSON.stringify(faces.counts), 'faceVertexCounts differ');
  check(JSON.stringify(value('faceVertexIndices')) === JSON.stringify(faces.indices), 'faceVertexIndices differ');
  if (faces.st.length > 0) {
    check(sameFloats(value('primvars:st'), faces.st), 'primvars:st differs');
    check(JSON.stringify(value('primvars:st:indices')) === JSON.stringify(faces.stIndices), 'primvars:st:indices differ');
  }
}

if (problems.length > 0) {
  for (const problem of problems) console.log(`three: ${layer}: ${problem}`);
  process.exit(1);
}
console.log(`three: ${layer}: ${cache.times.length} samples of ${cache.points} points, bit for bit`);
