// The Khronos glTF validator on one asset (.glb, or .gltf with its buffers
// beside it): prints "errors E warnings W infos I hints H", then one line per
// issue ("severity code pointer: message"), and exits 0 when it could
// validate at all.
//   node validate.mjs ASSET
import fs from 'node:fs';
import path from 'node:path';
import validator from 'gltf-validator';

const file = process.argv[2];
const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
  uri: path.basename(file),
  maxIssues: 0,
  externalResourceFunction: (uri) =>
    fs.promises.readFile(path.resolve(path.dirname(file), decodeURIComponent(uri))),
});
const issues = report.issues;
console.log(`errors ${issues.numErrors} warnings ${issues.numWarnings} ` +
            `infos ${issues.numInfos} hints ${issues.numHints}`);
const severities = ['error', 'warning', 'info', 'hint'];
for (const message of issues.messages) {
  console.log(`${severities[message.severity]} ${message.code} ${message.pointer ?? ''}: ` +
              message.message);
}
