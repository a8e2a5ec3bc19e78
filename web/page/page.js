// The page: a picture from a file, a drop or the clipboard; the settings
// form turned into a method and its options; the run in a Web Worker with
// its progress and cancellation; the original and the result shown, timed,
// sized as PNG and GIF and offered for download.
import { runInWorker } from '../src/in_worker.js';
import { KERNEL_NAMES } from '../src/options.js';
import { PALETTE_NAMES, parsePalette } from '../src/palettes.js';
import { encodeGif } from './gif_encoder.js';

const $ = (id) => document.getElementById(id);
const form = $('settings');
let original = null;
let result = null;
let filePalette = null;
let running = null;

function setState(state, message = '', isError = false) {
  document.body.dataset.state = state;
  $('status').textContent = message;
  $('status').classList.toggle('error', isError);
}

// ---- the settings

for (const name of KERNEL_NAMES) $('kernel').add(new Option(name, name));
for (const name of PALETTE_NAMES) $('palette').add(new Option(name, name, name === 'cga', name === 'cga'));
$('palette').add(new Option('from a file…', 'file'));

const TARGETS = {
  posterize: ['levels'],
  diffuse: ['levels', 'palette', 'colors'],
  dither: ['palette', 'colors'],
  matrix: ['levels', 'palette', 'colors'],
  bluenoise: ['levels', 'palette', 'colors'],
  randomDither: ['levels', 'palette', 'colors'],
};

const target = () => form.elements.target.value;

// Shows the fields the chosen method and target use, and no others.
function showFields() {
  const method = $('method').value;
  const targets = TARGETS[method];
  for (const radio of form.elements.target) {
    radio.disabled = !targets.includes(radio.value);
    radio.parentElement.hidden = radio.disabled;
  }
  if (!targets.includes(target())) form.elements.target.value = targets.at(-1);
  const onto = target();
  const shown = {
    levels: onto === 'levels',
    palette: onto === 'palette',
    'palette-file': onto === 'palette' && $('palette').value === 'file',
    colors: onto === 'colors',
    kernel: method === 'diffuse' || method === 'dither',
    threshold: ['matrix', 'bluenoise', 'randomDither'].includes(method),
    matrix: method === 'matrix',
    seed: method === 'randomDither',
    spread: onto !== 'levels',
  };
  for (const element of form.querySelectorAll('[data-for]')) {
    element.hidden = !shown[element.dataset.for];
    for (const input of element.querySelectorAll('input, select')) input.disabled = element.hidden;
  }
  if (!$('spread-auto').disabled) $('spread').disabled = $('spread-auto').checked;
  $('strength-value').value = `${Math.round((100 * $('strength').value) / 256)}%`;
}

function levelsValue() {
  const parts = $('levels').value.split(',').map((part) => Number(part.trim()));
  return parts.length === 1 ? parts[0] : parts;
}

// The method and its options as the package takes them.
function chosenRun() {
  const method = $('method').value;
  const options = {};
  const onto = target();
  if (onto === 'levels') options.levels = levelsValue();
  if (onto === 'palette') {
    if ($('palette').value !== 'file') options.palette = $('palette').value;
    else if (filePalette) options.palette = filePalette;
    else throw new Error('Choose a palette file first.');
  }
  if (onto === 'colors') options.colors = Number($('colors').value);
  if (method === 'diffuse' || method === 'dither') {
    Object.assign(options, {
      kernel: $('kernel').value,
      serpentine: $('serpentine').checked,
      linear: $('linear').checked,
      strength: Number($('strength').value) / 256,
    });
  }
  if (method === 'matrix') options.matrix = $('matrix').value;
  if (method === 'randomDither') options.seed = Number($('seed').value);
  if (onto !== 'levels' && method !== 'diffuse' && method !== 'dither') {
    options.spread = $('spread-auto').checked ? null : Number($('spread').value);
  }
  return { method, options };
}

// ---- the pictures

function draw(canvas, image) {
  canvas.width = image.width;
  canvas.height = image.height;
  canvas.getContext('2d').putImageData(image, 0, 0);
}

function applyZoom() {
  const zoom = $('zoom').value;
  $('panes').classList.toggle('fit', zoom === 'fit');
  for (const canvas of document.querySelectorAll('#panes canvas')) {
    canvas.style.width = zoom === 'fit' ? '' : `${canvas.width * Number(zoom)}px`;
    canvas.style.height = zoom === 'fit' ? '' : `${canvas.height * Number(zoom)}px`;
  }
}

function applyView() {
  const compare = $('view').value === 'compare';
  $('panes').classList.toggle('side', !compare);
  $('original-pane').hidden = compare;
  $('result-pane').hidden = compare;
  $('compare-pane').hidden = !compare;
  $('compare-label').hidden = !compare;
  $('compare-result').style.clipPath = `inset(0 0 0 ${$('compare').value}%)`;
  $('split').style.left = `${$('compare').value}%`;
}

function showPictures() {
  draw($('original-canvas'), original);
  draw($('compare-original'), original);
  if (result) {
    draw($('result-canvas'), result);
    draw($('compare-result'), result);
  } else {
    for (const id of ['result-canvas', 'compare-result']) {
      $(id).width = original.width;
      $(id).height = original.height;
    }
  }
  applyZoom();
  applyView();
}

async function readPicture(file) {
  if (!file || !file.type.startsWith('image/')) throw new Error('That is not a picture this browser can open.');
  const bitmap = await createImageBitmap(file, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.drawImage(bitmap, 0, 0);
  bitmap.close();
  return context.getImageData(0, 0, canvas.width, canvas.height);
}

async function openPicture(file) {
  try {
    cancelRun();
    original = await readPicture(file);
    result = null;
    setDownloads(null, null);
    $('result-facts').textContent = '';
    $('picture-info').textContent = `${file.name || 'Pasted picture'}: ${original.width} × ${original.height} pixels`;
    $('run').disabled = false;
    showPictures();
    setState('ready', 'Choose a method and press Dither.');
  } catch (error) {
    setState(original ? 'ready' : 'empty', error.message, true);
  }
}

// ---- the run

const kilobytes = (bytes) => `${(bytes / 1024).toFixed(bytes < 10240 ? 1 : 0)} KB`;

function setDownloads(png, gif) {
  for (const [id, blob] of [['download-png', png], ['download-gif', gif]]) {
    const link = $(id);
    if (link.href) URL.revokeObjectURL(link.href);
    if (blob) link.href = URL.createObjectURL(blob);
    else link.removeAttribute('href');
    link.setAttribute('aria-disabled', String(!blob));
  }
}

async function describeResult(milliseconds) {
  const canvas = $('result-canvas');
  const png = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
  const gifBytes = encodeGif(result);
  const gif = gifBytes && new Blob([gifBytes], { type: 'image/gif' });
  setDownloads(png, gif);
  $('result-facts').textContent = `${milliseconds.toFixed(0)} ms · PNG ${kilobytes(png.size)} · ` +
    (gif ? `GIF ${kilobytes(gif.size)}` : 'GIF: more than 256 colours');
}

function cancelRun() {
  if (running) running.abort();
  running = null;
}

async function run() {
  if (!original) return;
  let chosen;
  try {
    chosen = chosenRun();
  } catch (error) {
    setState('ready', error.message, true);
    return;
  }
  cancelRun();
  const controller = new AbortController();
  running = controller;
  $('run').disabled = true;
  $('cancel').disabled = false;
  $('progress').value = 0;
  setState('running', 'Working…');
  try {
    const done = await runInWorker(chosen.method, original, chosen.options, {
      signal: controller.signal,
      onProgress: (share) => {
        $('progress').value = share;
        setState('running', `Working… ${Math.round(share * 100)}%`);
      },
    });
    result = done.result;
    showPictures();
    await describeResult(done.milliseconds);
    setState('done', `Done: ${chosen.method} in ${done.milliseconds.toFixed(0)} ms.`);
  } catch (error) {
    if (error.name === 'AbortError') setState('ready', 'Cancelled.');
    else setState('ready', error.message, true);
  } finally {
    if (running === controller) running = null;
    $('run').disabled = false;
    $('cancel').disabled = true;
  }
}

// ---- the events

form.addEventListener('input', showFields);
form.addEventListener('change', showFields);
form.addEventListener('submit', (event) => {
  event.preventDefault();
  run();
});
$('cancel').addEventListener('click', cancelRun);
$('file').addEventListener('change', () => openPicture($('file').files[0]));
$('palette-file').addEventListener('change', async () => {
  const file = $('palette-file').files[0];
  try {
    filePalette = file ? parsePalette(await file.text(), file.name) : null;
    setState(document.body.dataset.state, file ? `${file.name}: ${filePalette.length} colours.` : '');
  } catch (error) {
    filePalette = null;
    setState(document.body.dataset.state, error.message, true);
  }
});
$('zoom').addEventListener('change', applyZoom);
$('view').addEventListener('change', applyView);
$('compare').addEventListener('input', applyView);

const drop = $('drop');
for (const type of ['dragenter', 'dragover']) {
  document.addEventListener(type, (event) => {
    event.preventDefault();
    drop.classList.add('over');
  });
}
document.addEventListener('dragleave', (event) => {
  if (event.relatedTarget === null) drop.classList.remove('over');
});
document.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  if (event.dataTransfer.files.length > 0) openPicture(event.dataTransfer.files[0]);
});
document.addEventListener('paste', (event) => {
  const file = [...event.clipboardData.files].find((item) => item.type.startsWith('image/'));
  if (file) openPicture(file);
});
document.addEventListener('keydown', (event) => {
  if (event.key === 'Escape' && running) cancelRun();
});

showFields();
