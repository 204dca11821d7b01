"use strict";
// Plays the samples that pcache embedded in this page. Frames between samples
// are computed as the playback operator computes them: the same rule from a
// frame to a place among the samples and the same five curves, in doubles on
// the stored float values.
(() => {
  const $ = (id) => document.getElementById(id);
  // A page that stops half-way says so instead of leaving a still canvas.
  window.addEventListener("error", (event) => showMessage("The preview stopped: " + event.message));
  const data = JSON.parse($("preview-data").textContent);
  const canvas = $("canvas");
  const context = canvas.getContext("2d");
  const slider = $("slider");
  const playButton = $("play");
  const modeSelect = $("mode");
  const frameOutput = $("frame");
  const guidesBox = $("guides");

  const kFitMargin = 0.08;  // of the canvas's width and height, on each side
  const kBackground = "#20242a";
  // The ground grid, and the axis gizmo's X, Y and Z.
  const kGridColour = "#465060";
  const kAxisColours = ["#f0605a", "#6fcf5f", "#5aa0ff"];
  const kGizmoLength = 30;  // pixels
  const kGizmoInset = 44;   // from the canvas's bottom left corner to the gizmo's origin

  function showMessage(text) {
    const message = $("message");
    const line = document.createElement("p");
    line.textContent = text;
    message.appendChild(line);
    message.hidden = false;
  }

  // --- The embedded values: little-endian 32-bit words in base64. ---------
  function decodeWords(text, Type) {
    const binary = atob(text.trim());
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    if (new Uint8Array(new Uint32Array([1]).buffer)[0] !== 1) {
      for (let i = 0; i + 3 < bytes.length; i += 4) {
        [bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]] =
            [bytes[i + 3], bytes[i + 2], bytes[i + 1], bytes[i]];
      }
    }
    return new Type(bytes.buffer, 0, bytes.length >> 2);
  }
  const samples = decodeWords($("preview-positions").textContent, Float32Array);
  const faceWords = decodeWords($("preview-faces").textContent, Int32Array);
  const faceStarts = faceWords.subarray(0, data.faces + 1);
  const corners = faceWords.subarray(data.faces + 1);
  const valuesPerSample = data.points * 3;

  // --- The operator's curves, argument for argument. -----------------------
  function linear(y1, y2, mu) {
    return y1 * (1.0 - mu) + y2 * mu;
  }
  function cosineEase(mu) {
    return (1.0 - Math.cos(mu * 3.141592653589793)) * 0.5;
  }
  function cubic(y0, y1, y2, y3, mu) {
    const mu2 = mu * mu;
    const a0 = y3 - y2 - y0 + y1;
    const a1 = y0 - y1 - a0;
    const a2 = y2 - y0;
    const a3 = y1;
    return a0 * mu * mu2 + a1 * mu2 + a2 * mu + a3;
  }
  function hermite(y0, y1, y2, y3, mu, tension, bias) {
    const mu2 = mu * mu;
    const mu3 = mu2 * mu;
    const m0 = (y1 - y0) * (1 + bias) * (1 - tension) / 2 +
               (y2 - y1) * (1 - bias) * (1 - tension) / 2;
    const m1 = (y2 - y1) * (1 + bias) * (1 - tension) / 2 +
               (y3 - y2) * (1 - bias) * (1 - tension) / 2;
    const a0 = 2 * mu3 - 3 * mu2 + 1;
    const a1 = mu3 - 2 * mu2 + mu;
    const a2 = mu3 - mu2;
    const a3 = -2 * mu3 + 3 * mu2;
    return a0 * y1 + a1 * m0 + a2 * m1 + a3 * y2;
  }
  function bezier(p0, p1, p2, p3, mu) {
    const s = 1.0 - mu;
    return s * s * s * p0 + 3 * mu * s * s * p1 + 3 * mu * mu * s * p2 + mu * mu * mu * p3;
  }

  // The header keeps its start frame and step as float32, so a frame that was
  // recorded on a sample can land a hair off it (frame 2 of a cache from
  // frame 1 with a step of 0.1 lands at 9.99999985). Within what that rounding
  // can cause, a position is the whole sample; the operator does the same.
  function snapToWholeSample(position, startFrame, sampleRate) {
    const kFloatRounding = 1.0 / 16777216.0 + 1e-15;
    const kMaxReach = 1.0 / 256.0;
    const nearest = Math.floor(position + 0.5);
    const reach = kFloatRounding * (Math.abs(nearest) + Math.abs(startFrame / sampleRate));
    // A reach that is not a number is held to kMaxReach, as std::fmin holds it.
    const held = reach < kMaxReach ? reach : kMaxReach;
    return Math.abs(position - nearest) <= held ? nearest : position;
  }

  // Where a frame falls among the samples: before the first sample the first,
  // after the last the last; on a sample (f 0) that sample alone.
  function locate(frame) {
    if (!data.playable) return null;
    if (data.startFrame > frame) frame = data.startFrame;
    let p = snapToWholeSample((frame - data.startFrame) * (1.0 / data.sampleRate),
                              data.startFrame, data.sampleRate);
    const last = data.sampleCount - 1;
    if (p > last) p = last;
    if (!(p >= 0.0)) return null;
    const i0 = Math.floor(p);
    const i1 = Math.ceil(p);
    return {
      i0, i1, f: p - i0,
      previous: i0 > 0 ? i0 - 1 : 0,
      next: i1 + 1 < data.sampleCount ? i1 + 1 : data.sampleCount - 1,
    };
  }

  function sampleOffset(sample) {
    const local = sample - data.firstSample;
    if (local < 0 || local >= data.embeddedSamples) {
      throw new Error("sample " + sample + " is not in the page");
    }
    return local * valuesPerSample;
  }

  // The positions at `frame` under curve `mode`, into `out`; the place among
  // the samples, or null when the cache places no frame.
  function positionsAt(frame, mode, out) {
    const where = locate(frame);
    if (!where) return null;
    const n = valuesPerSample;
    const a = sampleOffset(where.i0);
    if (where.f === 0.0) {
      for (let i = 0; i < n; ++i) out[i] = samples[a + i];
      return where;
    }
    const b = sampleOffset(where.i1);
    const f = where.f;
    if (mode === 0 || mode === 1) {
      const mu = mode === 0 ? f : cosineEase(f);
      for (let i = 0; i < n; ++i) out[i] = linear(samples[a + i], samples[b + i], mu);
      return where;
    }
    const p = sampleOffset(where.previous);
    const q = sampleOffset(where.next);
    for (let i = 0; i < n; ++i) {
      const y0 = samples[p + i], y1 = samples[a + i], y2 = samples[b + i], y3 = samples[q + i];
      out[i] = mode === 2   ? cubic(y0, y1, y2, y3, f)
               : mode === 3 ? hermite(y0, y1, y2, y3, f, data.tension, data.bias)
                            : bezier(y0, y1, y2, y3, f);
    }
    return where;
  }

  // --- The view: an orthographic camera that orbits the cache's box. -------
  const hash = new URLSearchParams(location.hash.slice(1));
  const hashNumber = (name, fallback) => {
    const value = parseFloat(hash.get(name));
    return Number.isFinite(value) ? value : fallback;
  };
  const view = {yaw: hashNumber("yaw", 30), pitch: hashNumber("pitch", 25), scale: 1, panX: 0,
                panY: 0};
  // Until the view is turned, moved or zoomed, it follows the window's size.
  let fitted = true;
  const box = data.bbox;
  const center = box ? box.min.map((low, c) => (low + box.max[c]) / 2) : [0, 0, 0];

  function rotation() {
    const yaw = view.yaw * Math.PI / 180;
    const pitch = view.pitch * Math.PI / 180;
    return {cy: Math.cos(yaw), sy: Math.sin(yaw), cp: Math.cos(pitch), sp: Math.sin(pitch)};
  }
  // View coordinates of a point: x right, y up, z towards the viewer.
  function toView(x, y, z, r, out) {
    x -= center[0];
    y -= center[1];
    z -= center[2];
    const x1 = r.cy * x + r.sy * z;
    const z1 = -r.sy * x + r.cy * z;
    out[0] = x1;
    out[1] = r.cp * y - r.sp * z1;
    out[2] = r.sp * y + r.cp * z1;
  }

  function canvasSize() {
    return {width: canvas.clientWidth, height: canvas.clientHeight};
  }

  // Scales the view so that the box of the samples the frames span fills
  // the canvas but for a margin; it then stays put while the cache moves.
  function fit() {
    view.panX = 0;
    view.panY = 0;
    if (!box) return;
    const r = rotation();
    const v = [0, 0, 0];
    let width = 0, height = 0;
    for (let k = 0; k < 8; ++k) {
      toView(k & 1 ? box.max[0] : box.min[0], k & 2 ? box.max[1] : box.min[1],
             k & 4 ? box.max[2] : box.min[2], r, v);
      width = Math.max(width, 2 * Math.abs(v[0]));
      height = Math.max(height, 2 * Math.abs(v[1]));
    }
    const size = canvasSize();
    const roomX = size.width * (1 - 2 * kFitMargin);
    const roomY = size.height * (1 - 2 * kFitMargin);
    view.scale = Math.min(width > 0 ? roomX / width : Infinity,
                          height > 0 ? roomY / height : Infinity);
    if (!Number.isFinite(view.scale)) view.scale = 1;  // one point: any scale shows it
  }

  // --- Guides: a grid on the ground under the cache, and the page's axes. ---
  // The page shows Y up, so the grid lies in the plane of X and Z at the
  // bottom of the box; a cache that stands upright stands on it, one that
  // lies on its back lies on it. Its spacing is a round number (1, 2 or 5
  // times a power of ten) that cuts the larger side of the box's footprint
  // into about eight, and it covers the footprint with whole cells.
  function gridLines() {
    if (!box) return null;
    const extentX = box.max[0] - box.min[0], extentZ = box.max[2] - box.min[2];
    let extent = Math.max(extentX, extentZ);
    if (!(extent > 0)) extent = Math.max(box.max[1] - box.min[1], 1);
    const rough = extent / 8;
    const power = Math.pow(10, Math.floor(Math.log10(rough)));
    const spacing = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= rough);
    const from = [Math.floor(box.min[0] / spacing), Math.floor(box.min[2] / spacing)];
    const to = [Math.ceil(box.max[0] / spacing), Math.ceil(box.max[2] / spacing)];
    for (let c = 0; c < 2; ++c) {
      if (to[c] === from[c]) {
        from[c] -= 1;
        to[c] += 1;
      }
    }
    return {y: box.min[1], spacing, from, to};
  }
  const grid = gridLines();

  function drawGrid() {
    if (!grid) return;
    const r = rotation();
    const size = canvasSize();
    const a = [0, 0, 0], b = [0, 0, 0];
    const line = (x0, z0, x1, z1) => {
      toView(x0, grid.y, z0, r, a);
      toView(x1, grid.y, z1, r, b);
      context.moveTo(size.width / 2 + view.panX + a[0] * view.scale,
                     size.height / 2 + view.panY - a[1] * view.scale);
      context.lineTo(size.width / 2 + view.panX + b[0] * view.scale,
                     size.height / 2 + view.panY - b[1] * view.scale);
    };
    const s = grid.spacing;
    context.beginPath();
    for (let i = grid.from[0]; i <= grid.to[0]; ++i) line(i * s, grid.from[1] * s, i * s, grid.to[1] * s);
    for (let k = grid.from[1]; k <= grid.to[1]; ++k) line(grid.from[0] * s, k * s, grid.to[0] * s, k * s);
    context.strokeStyle = kGridColour;
    context.lineWidth = 1;
    context.stroke();
  }

  // Where the gizmo's origin and the ends of its X, Y and Z lie on the canvas
  // under the view's rotation; the end of an axis that points at the viewer
  // lies on the origin.
  function gizmo() {
    const r = rotation();
    const size = canvasSize();
    const origin = [kGizmoInset, size.height - kGizmoInset];
    const v = [0, 0, 0];
    const ends = [0, 1, 2].map((axis) => {
      toView(center[0] + (axis === 0), center[1] + (axis === 1), center[2] + (axis === 2), r, v);
      return {axis, x: origin[0] + v[0] * kGizmoLength, y: origin[1] - v[1] * kGizmoLength, depth: v[2]};
    });
    return {origin, ends};
  }

  function drawGizmo() {
    const g = gizmo();
    context.lineWidth = 2;
    context.lineCap = "round";
    context.font = "bold 12px system-ui, sans-serif";
    context.textAlign = "center";
    context.textBaseline = "middle";
    // The axis furthest from the viewer first.
    for (const end of [...g.ends].sort((p, q) => p.depth - q.depth)) {
      context.strokeStyle = context.fillStyle = kAxisColours[end.axis];
      context.beginPath();
      context.moveTo(g.origin[0], g.origin[1]);
      context.lineTo(end.x, end.y);
      context.stroke();
      const dx = end.x - g.origin[0], dy = end.y - g.origin[1];
      const length = Math.hypot(dx, dy);
      const away = length > 1 ? 9 / length : 0;
      context.fillText("XYZ"[end.axis], end.x + dx * away, end.y + dy * away);
    }
  }

  // --- Drawing. ------------------------------------------------------------
  const current = new Float64Array(valuesPerSample);
  const screenX = new Float32Array(data.points);
  const screenY = new Float32Array(data.points);
  const depth = new Float32Array(data.points);
  const viewValues = new Float32Array(valuesPerSample);
  const shades = Array.from({length: 64}, (_, k) => {
    const light = 0.3 + 0.7 * k / 63;
    return "rgb(" + [110, 165, 225].map((c) => Math.round(c * light)).join(",") + ")";
  });
  let drawnExtent = null;

  function project() {
    const r = rotation();
    const size = canvasSize();
    const v = [0, 0, 0];
    let drawn = 0;
    drawnExtent = null;
    for (let i = 0; i < data.points; ++i) {
      toView(current[3 * i], current[3 * i + 1], current[3 * i + 2], r, v);
      viewValues.set(v, 3 * i);
      screenX[i] = size.width / 2 + view.panX + v[0] * view.scale;
      screenY[i] = size.height / 2 + view.panY - v[1] * view.scale;
      depth[i] = v[2];
      if (Number.isFinite(screenX[i]) && Number.isFinite(screenY[i])) ++drawn;
    }
    return drawn;
  }

  function grow(x, y) {
    if (!drawnExtent) drawnExtent = [x, y, x, y];
    drawnExtent[0] = Math.min(drawnExtent[0], x);
    drawnExtent[1] = Math.min(drawnExtent[1], y);
    drawnExtent[2] = Math.max(drawnExtent[2], x);
    drawnExtent[3] = Math.max(drawnExtent[3], y);
  }

  function drawPoints() {
    // Nearer points lighter; one path per shade keeps the canvas calls few.
    let near = -Infinity, far = Infinity;
    for (let i = 0; i < data.points; ++i) {
      if (Number.isFinite(depth[i])) {
        near = Math.max(near, depth[i]);
        far = Math.min(far, depth[i]);
      }
    }
    const size = data.points > 2000 ? 2 : 4;
    const buckets = 8;
    for (let b = 0; b < buckets; ++b) {
      context.beginPath();
      for (let i = 0; i < data.points; ++i) {
        const x = screenX[i], y = screenY[i];
        if (!Number.isFinite(x) || !Number.isFinite(y)) continue;
        const t = near > far ? (depth[i] - far) / (near - far) : 1;
        if (Math.min(buckets - 1, Math.floor(t * buckets)) !== b) continue;
        context.rect(x - size / 2, y - size / 2, size, size);
        grow(x - size / 2, y - size / 2);
        grow(x + size / 2, y + size / 2);
      }
      context.fillStyle = shades[Math.round(20 + 43 * b / (buckets - 1))];
      context.fill();
    }
  }

  const faceOrder = Array.from({length: data.faces}, (_, f) => f);
  const faceDepth = new Float32Array(data.faces);
  const light = [-0.35, 0.55, 0.76];

  function drawFaces() {
    // Far faces first; each face lit on both sides by its normal (Newell's
    // sum, so polygons that are not flat still get one).
    for (let f = 0; f < data.faces; ++f) {
      let sum = 0;
      for (let k = faceStarts[f]; k < faceStarts[f + 1]; ++k) sum += depth[corners[k]];
      faceDepth[f] = sum / (faceStarts[f + 1] - faceStarts[f]);
    }
    faceOrder.sort((a, b) => faceDepth[a] - faceDepth[b]);
    context.lineWidth = 0.75;
    context.lineJoin = "round";
    for (const f of faceOrder) {
      if (!Number.isFinite(faceDepth[f])) continue;
      const first = faceStarts[f], end = faceStarts[f + 1];
      let nx = 0, ny = 0, nz = 0;
      context.beginPath();
      for (let k = first; k < end; ++k) {
        const i = corners[k], j = corners[k + 1 < end ? k + 1 : first];
        const [ax, ay, az] = viewValues.subarray(3 * i, 3 * i + 3);
        const [bx, by, bz] = viewValues.subarray(3 * j, 3 * j + 3);
        nx += (ay - by) * (az + bz);
        ny += (az - bz) * (ax + bx);
        nz += (ax - bx) * (ay + by);
        if (k === first) context.moveTo(screenX[i], screenY[i]);
        else context.lineTo(screenX[i], screenY[i]);
        grow(screenX[i], screenY[i]);
      }
      context.closePath();
      const length = Math.hypot(nx, ny, nz);
      const lit = length > 0 ? Math.abs(nx * light[0] + ny * light[1] + nz * light[2]) / length : 0;
      context.fillStyle = context.strokeStyle = shades[Math.round(lit * 63)];
      context.fill();
      context.stroke();  // closes the hairline seams between neighbours
    }
  }

  let frame = data.firstFrame;
  let mode = data.mode;
  let where = null;

  function draw() {
    const size = canvasSize();
    const ratio = window.devicePixelRatio || 1;
    if (canvas.width !== Math.round(size.width * ratio) ||
        canvas.height !== Math.round(size.height * ratio)) {
      canvas.width = Math.round(size.width * ratio);
      canvas.height = Math.round(size.height * ratio);
    }
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    context.fillStyle = kBackground;
    context.fillRect(0, 0, size.width, size.height);
    drawnExtent = null;
    if (guidesBox.checked) drawGrid();
    if (where) {
      const drawn = project();
      if (drawn > 0) data.faces > 0 ? drawFaces() : drawPoints();
    }
    if (guidesBox.checked) drawGizmo();
    if (!drawnExtent && where && $("message").hidden) {
      showMessage("Nothing to draw at frame " + frame + ": no point there has finite coordinates.");
    }
    if (hash.has("probe")) writeProbe();
  }

  function describe() {
    if (!where) return "frame " + frame.toFixed(3);
    const place = where.f === 0 ? "sample " + where.i0
                                : "between samples " + where.i0 + " and " + where.i1 +
                                  " (" + where.f.toFixed(3) + ")";
    return "frame " + frame.toFixed(3) + ", " + place;
  }

  // The curve shown, named beside the other facts as the list names it.
  function nameCurve() {
    $("fact-curve").textContent = modeSelect.options[modeSelect.selectedIndex].dataset.described;
  }

  function show(newFrame) {
    frame = Math.min(Math.max(newFrame, data.firstFrame), data.lastFrame);
    where = data.playable && data.embeddedSamples > 0 ? positionsAt(frame, mode, current) : null;
    if (!data.playable && data.embeddedSamples > 0) {
      current.set(samples.subarray(0, valuesPerSample));  // the first sample, still
      where = {i0: data.firstSample, f: 0};
    }
    slider.value = frame;
    frameOutput.textContent = describe();
    draw();
  }

  // --- Controls. -----------------------------------------------------------
  let playing = false;
  let lastTime = 0;
  // The frame `milliseconds` after `from` at the page's frame rate, from the
  // last frame round to the first again.
  function advance(from, milliseconds) {
    const span = data.lastFrame - data.firstFrame;
    const next = from + milliseconds / 1000 * data.framesPerSecond;
    if (next <= data.lastFrame) return next;
    return data.firstFrame + (span > 0 ? (next - data.lastFrame) % span : 0);
  }
  function tick(time) {
    if (!playing) return;
    const next = advance(frame, time - lastTime);
    lastTime = time;
    show(next);
    requestAnimationFrame(tick);
  }
  function setPlaying(on) {
    playing = on && data.playable && data.lastFrame > data.firstFrame;
    playButton.textContent = playing ? "Pause" : "Play";
    if (playing) {
      lastTime = performance.now();
      requestAnimationFrame(tick);
    }
  }
  // The frame of the sample `step` samples from the one shown (or from the
  // one before, between samples).
  function stepSample(step) {
    if (!where) return;
    const target = where.f === 0 || step > 0 ? where.i0 + step : where.i0;
    show(data.startFrame + target * data.sampleRate);
  }

  playButton.addEventListener("click", () => setPlaying(!playing));
  $("previous").addEventListener("click", () => stepSample(-1));
  $("next").addEventListener("click", () => stepSample(1));
  slider.addEventListener("input", () => {
    setPlaying(false);
    show(parseFloat(slider.value));
  });
  modeSelect.addEventListener("change", () => {
    mode = Number(modeSelect.value);
    nameCurve();
    show(frame);
  });
  guidesBox.addEventListener("change", draw);
  document.addEventListener("keydown", (event) => {
    if (event.target === modeSelect) return;
    if (event.key === " ") setPlaying(!playing);
    else if (event.key === "ArrowLeft") stepSample(-1);
    else if (event.key === "ArrowRight") stepSample(1);
    else return;
    event.preventDefault();
  });

  let drag = null;
  canvas.addEventListener("pointerdown", (event) => {
    drag = {x: event.clientX, y: event.clientY, pan: event.shiftKey || event.button !== 0};
    canvas.setPointerCapture(event.pointerId);
    canvas.classList.add("dragging");
  });
  canvas.addEventListener("pointermove", (event) => {
    if (!drag) return;
    const dx = event.clientX - drag.x, dy = event.clientY - drag.y;
    drag.x = event.clientX;
    drag.y = event.clientY;
    fitted = false;
    if (drag.pan) {
      view.panX += dx;
      view.panY += dy;
    } else {
      view.yaw += dx * 0.5;
      view.pitch = Math.max(-90, Math.min(90, view.pitch + dy * 0.5));
    }
    draw();
  });
  const endDrag = () => {
    drag = null;
    canvas.classList.remove("dragging");
  };
  canvas.addEventListener("pointerup", endDrag);
  canvas.addEventListener("pointercancel", endDrag);
  canvas.addEventListener("contextmenu", (event) => event.preventDefault());
  canvas.addEventListener("wheel", (event) => {
    event.preventDefault();
    fitted = false;
    view.scale *= Math.pow(1.0015, -event.deltaY);
    draw();
  }, {passive: false});
  canvas.addEventListener("dblclick", () => {
    fitted = true;
    fit();
    draw();
  });
  window.addEventListener("resize", () => {
    if (fitted) fit();
    draw();
  });

  // --- Start. --------------------------------------------------------------
  slider.min = data.firstFrame;
  slider.max = data.lastFrame;
  slider.disabled = !data.playable || !(data.lastFrame > data.firstFrame);
  playButton.disabled = slider.disabled;
  modeSelect.value = String(mode);
  if (hash.has("mode") && /^[0-4]$/.test(hash.get("mode"))) {
    mode = Number(modeSelect.value = hash.get("mode"));
  }
  nameCurve();
  if (hash.get("guides") === "0") guidesBox.checked = false;
  fit();
  show(hashNumber("frame", data.firstFrame));
  if (!hash.has("probe") && !hash.has("frame")) setPlaying(true);

  // For tests: the canvas and the drawn extent in page pixels, the frame
  // rate and where playing for "probeAdvance" milliseconds from the first
  // frame leads, the guides (the grid's plane, spacing and cells, the gizmo
  // in page pixels), then the positions of points A to B - 1 ("probe=A:B")
  // at each frame of "probeFrames" under every curve. Nothing is exposed
  // unless asked.
  function writeProbe() {
    const [first, end] = hash.get("probe").split(":").map(Number);
    const frames = (hash.get("probeFrames") || String(frame)).split(",").map(Number);
    const rect = canvas.getBoundingClientRect();
    const lines = ["canvas " + [rect.left, rect.top, rect.width, rect.height].join(" ")];
    if (drawnExtent) {
      lines.push("extent " + [drawnExtent[0] + rect.left, drawnExtent[1] + rect.top,
                              drawnExtent[2] + rect.left, drawnExtent[3] + rect.top].join(" "));
    }
    lines.push("rate " + data.framesPerSecond);
    const milliseconds = Number(hash.get("probeAdvance") || 0);
    lines.push("advance " + milliseconds + " " + advance(data.firstFrame, milliseconds));
    if (grid) {
      lines.push("grid " + [grid.y, grid.spacing, grid.from[0], grid.to[0], grid.from[1],
                            grid.to[1]].join(" "));
    }
    const g = gizmo();
    lines.push("gizmo " + [g.origin[0] + rect.left, g.origin[1] + rect.top].join(" ") + " " +
               g.ends.map((end) => (end.x + rect.left) + " " + (end.y + rect.top)).join(" "));
    const values = new Float64Array(valuesPerSample);
    for (let m = 0; m < 5; ++m) {
      for (const at of frames) {
        if (!positionsAt(at, m, values)) continue;
        const shown = Array.from(values.subarray(3 * first, 3 * Math.min(end, data.points)));
        lines.push("at " + m + " " + at + " " + shown.join(" "));
      }
    }
    $("probe").textContent = lines.join("\n");
  }
})();
