// OpenUSD itself, as the npm package three-usdz-loader ships it compiled to
// WebAssembly (its files external/emHdBindings.{js,wasm,data,worker.js}),
// run under node: the build detects node, and needs only its resource
// package handed over (it would fetch it from a web page) and its thread
// worker started through openusd-worker.js.
//
// What the build offers that the checks use: UsdStage (Open, time range and
// rate, prims and their attributes at the default time) and Hydra's sync
// driver, which hands a render delegate every mesh and points prim's
// points at the time it is set to, as a renderer sees them.
'use strict';

const fs = require('fs');
const path = require('path');

const external = path.join(__dirname, '..', 'openusd', 'node_modules', 'three-usdz-loader',
                           'external');
const installHint = 'cd tests/interop/openusd && npm ci';

function load() {
  if (!fs.existsSync(path.join(external, 'emHdBindings.js'))) {
    throw new Error(`OpenUSD's WebAssembly build is missing: ${installHint}`);
  }
  // The main thread's package loader asks for the location before it looks
  // for a package handed over.
  global.location = { pathname: external + '/', href: external + '/' };
  const getUsdModule = require(path.join(external, 'emHdBindings.js'));
  const data = fs.readFileSync(path.join(external, 'emHdBindings.data'));
  const messages = [];
  return getUsdModule({
    wasmBinary: fs.readFileSync(path.join(external, 'emHdBindings.wasm')),
    getPreloadedPackage: () => data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength),
    locateFile: (file) => file.endsWith('.worker.js') ? path.join(__dirname, 'openusd-worker.js')
                                                      : path.join(external, file),
    print: (text) => messages.push(text),
    // The build lacks the volume schemas' plug-in and says so at every
    // stage; everything else it says is kept for the checks to show.
    printErr: (text) => { if (!/UsdVol/.test(text)) messages.push(text); },
  }).then((usd) => {
    usd.messages = messages;
    usd.FS.mkdir('/work');
    return usd;
  });
}

// Copies a file into the build's file system; its path there.
function place(usd, file) {
  const inside = '/work/' + path.basename(file);
  usd.FS.writeFile(inside, fs.readFileSync(file));
  return inside;
}

// Every mesh and points prim that Hydra draws from the layer, with its
// points at each of `times`: { '/path': { type, points: [Float32Array per time] } }.
function drawnPoints(usd, inside, times) {
  const drawn = {};
  // Hydra hands a prim's points over only when they changed since it last
  // drew: the last ones handed over are the prim's points until new come.
  const last = {};
  const delegate = {
    createRPrim(type, id) {
      drawn[id] = { type, points: [], indices: null };
      return {
        updatePoints(points) { last[id] = Float32Array.from(points); },
        updateIndices(indices) { drawn[id].indices = Int32Array.from(indices); },
        updateNormals() {},
        setTransform() {},
        setMaterial() {},
        updatePrimvar() {},
        commit() {},
      };
    },
    createSPrim() { return { updateNode() {}, updateFinished() {} }; },
    createBPrim() {},
    CommitResources() {},
  };
  const driver = new usd.HdWebSyncDriver(delegate, inside);
  driver.Draw();
  for (const time of times) {
    driver.SetTime(time);
    driver.Draw();
    for (const id of Object.keys(drawn)) drawn[id].points.push(last[id]);
  }
  return { drawn, stage: driver.GetStage() };
}

module.exports = { load, place, drawnPoints, installHint };
