// What three.js shows of a glTF asset animated by morph weights: GLTFLoader
// parses the asset, an AnimationMixer plays its first animation (once,
// holding the last keyframe), and each vertex's position comes from the
// mesh's own morphing of it (Mesh.getVertexPosition), rounded to float32 as
// a GPU holds it (a cloud of points is morphed by the same code as a mesh).
// A .gltf's buffers are read from beside it and handed to the loader as data
// URLs, since node's fetch reads no files; the loader reports their progress
// with the browser's ProgressEvent, which node lacks and is given here.
//   node three_positions.mjs ASSET SECONDS...
// Prints "vertices N", "point V P" for each vertex when the mesh names the
// cache point of each vertex (its _POINT attribute), "weights N" (the morph
// targets), then for each time "time T" and "V x y z" for each vertex.
// A mesh whose targets move its normals also prints its triangles ("faces"
// and the vertices of each), "rest V x y z" for each vertex's position and
// normal at rest, and at each time "normal V x y z": the normal three.js
// lights it with (the rest's plus each target's weighted change, as its
// shaders add them).
import fs from 'node:fs';
import path from 'node:path';
import * as THREE from 'three';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';

globalThis.ProgressEvent ??= class ProgressEvent extends Event {
  constructor(type, init = {}) {
    super(type);
    Object.assign(this, init);
  }
};

const [file, ...times] = process.argv.slice(2);
const folder = path.dirname(path.resolve(file));
const bytes = fs.readFileSync(file);
const data = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);

const manager = new THREE.LoadingManager();
manager.setURLModifier((url) => {
  if (url.startsWith('data:')) return url;
  const name = path.join(folder, decodeURIComponent(url));
  return 'data:application/octet-stream;base64,' + fs.readFileSync(name).toString('base64');
});
const gltf = await new Promise((resolve, reject) =>
  new GLTFLoader(manager).parse(data, '', resolve, reject));

let mesh = null;
gltf.scene.traverse((object) => {
  if (object.isMesh || object.isPoints) mesh = mesh ?? object;
});
if (!mesh) throw new Error('no mesh in the asset');
const mixer = new THREE.AnimationMixer(gltf.scene);
const action = mixer.clipAction(gltf.animations[0]);
action.setLoop(THREE.LoopOnce, 1);
action.clampWhenFinished = true;
action.play();

const position = mesh.geometry.getAttribute('position');
const out = [`vertices ${position.count}`];
const point = mesh.geometry.getAttribute('_point');
if (point) {
  for (let v = 0; v < point.count; ++v) {
    out.push(`point ${v} ${point.getX(v) + 65536 * point.getY(v)}`);
  }
}
out.push(`weights ${mesh.morphTargetInfluences.length}`);
const vertex = new THREE.Vector3();
const f = (value) => Math.fround(value).toPrecision(9);
const normal = mesh.geometry.getAttribute('normal');
const morphNormals = mesh.geometry.morphAttributes.normal;
if (normal && morphNormals) {
  if (!mesh.geometry.morphTargetsRelative) throw new Error('morph normals are not relative');
  const index = mesh.geometry.index;
  out.push(`faces ${index.count / 3} ${Array.from(index.array).join(' ')}`);
  for (let v = 0; v < position.count; ++v) {
    out.push(`rest ${v} ${position.getX(v)} ${position.getY(v)} ${position.getZ(v)} ` +
             `${normal.getX(v)} ${normal.getY(v)} ${normal.getZ(v)}`);
  }
}
const lit = (v) => {
  const n = [normal.getX(v), normal.getY(v), normal.getZ(v)];
  mesh.morphTargetInfluences.forEach((weight, t) => {
    n[0] += weight * morphNormals[t].getX(v);
    n[1] += weight * morphNormals[t].getY(v);
    n[2] += weight * morphNormals[t].getZ(v);
  });
  return n;
};
for (const time of times) {
  // A finished action holds still; each time is played afresh from the start.
  action.reset();
  mixer.setTime(Number(time));
  out.push(`time ${time}`);
  for (let v = 0; v < position.count; ++v) {
    THREE.Mesh.prototype.getVertexPosition.call(mesh, v, vertex);
    out.push(`${v} ${f(vertex.x)} ${f(vertex.y)} ${f(vertex.z)}`);
  }
  for (let v = 0; normal && morphNormals && v < position.count; ++v) {
    out.push(`normal ${v} ${lit(v).map(f).join(' ')}`);
  }
}
console.log(out.join('\n'));
