// The thread worker of the OpenUSD WebAssembly build, under node. The
// build's own worker runs under node's worker threads, but it evaluates the
// build's main script, whose bundled resource package asks for the page's
// location and fetches its data with XMLHttpRequest; a worker thread has
// neither. Both are given here, the data read from the package's folder.
const fs = require('fs');
const path = require('path');

const external = path.join(__dirname, '..', 'openusd', 'node_modules', 'three-usdz-loader',
                           'external');
global.location = { pathname: external + '/', href: external + '/' };
global.XMLHttpRequest = class {
  open(method, url) { this.url = url; }
  send() {
    const bytes = fs.readFileSync(path.join(external, path.basename(this.url)));
    this.status = 200;
    this.response = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
    setImmediate(() => this.onload({}));
  }
};
require(path.join(external, 'emHdBindings.worker.js'));
