// What the interop checks compare a USD layer with, read from the files it
// was converted from: a PC2 cache (its header and samples, bit for bit) and
// the OBJ rest mesh that gave a Mesh its faces.
'use strict';

const fs = require('fs');

function readPc2(file) {
  const bytes = fs.readFileSync(file);
  if (bytes.length < 32 || bytes.toString('latin1', 0, 11) !== 'POINTCACHE2') {
    throw new Error(`${file} is no PC2 file`);
  }
  const points = bytes.readInt32LE(16);
  const start = bytes.readFloatLE(20);
  const step = bytes.readFloatLE(24);
  const count = bytes.readInt32LE(28);
  const samples = [];
  for (let s = 0; s < count; ++s) {
    const at = 32 + s * points * 12;
    samples.push(new Float32Array(bytes.buffer.slice(bytes.byteOffset + at,
                                                     bytes.byteOffset + at + points * 12)));
  }
  // Sample s lies at frame start + s * step, a time code kept as a float.
  const times = samples.map((_, s) => Math.fround(start + s * step));
  return { points, times, samples };
}

// The faces of an OBJ file as a Mesh prim holds them, with its texture
// coordinates when every corner names one.
function readObjFaces(file) {
  const counts = [];
  const indices = [];
  const st = [];
  const stIndices = [];
  let texcoords = 0;
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const words = line.trim().split(/\s+/);
    if (words[0] === 'vt') {
      st.push(Math.fround(parseFloat(words[1])), Math.fround(parseFloat(words[2] || '0')));
      ++texcoords;
    } else if (words[0] === 'f') {
      counts.push(words.length - 1);
      for (const corner of words.slice(1)) {
        const [v, t] = corner.split('/');
        indices.push(parseInt(v, 10) - 1);
        stIndices.push(t ? parseInt(t, 10) - 1 : -1);
      }
    }
  }
  const uv = texcoords > 0 && stIndices.every((i) => i >= 0);
  return { counts, indices, st: uv ? st : [], stIndices: uv ? stIndices : [] };
}

// The same bits, for float32 values however they came (numbers, arrays).
function sameFloats(a, b) {
  const x = Float32Array.from(a);
  const y = Float32Array.from(b);
  if (x.length !== y.length) return false;
  const xb = new Uint32Array(x.buffer);
  const yb = new Uint32Array(y.buffer);
  return xb.every((bits, i) => bits === yb[i]);
}

function extentOf(sample) {
  const min = [Infinity, Infinity, Infinity];
  const max = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i < sample.length; ++i) {
    min[i % 3] = Math.min(min[i % 3], sample[i]);
    max[i % 3] = Math.max(max[i % 3], sample[i]);
  }
  return [...min, ...max];
}

module.exports = { readPc2, readObjFaces, sameFloats, extentOf };
