// Drives the page in headless Chromium as a user would: opens a picture
// through the file input, fills in the settings of a method and its
// options, runs it and reads the result's pixels back from its canvas.
import { createHash } from 'node:crypto';
import puppeteer from 'puppeteer-core';
import { KERNEL_NAMES, kernelNumber } from '../../src/options.js';

export const CHROMIUM = process.env.CHROMIUM ?? '/usr/bin/chromium';

export async function openBrowser() {
  // As root, Chromium runs only without its sandbox.
  return puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--force-color-profile=srgb'],
  });
}

export async function openPage(browser, url, { width = 1280, height = 900, mobile = false } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width, height, isMobile: mobile, hasTouch: mobile, deviceScaleFactor: 1 });
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  await page.goto(`${url}/page/`, { waitUntil: 'load' });
  return { page, requests };
}

export async function loadPicture(page, file) {
  const input = await page.$('#file');
  await input.uploadFile(file);
  await page.waitForSelector('body[data-state=ready]');
}

async function set(page, id, value) {
  await page.evaluate((elementId, given) => {
    const element = document.getElementById(elementId);
    if (element.type === 'checkbox' || element.type === 'radio') element.checked = given;
    else element.value = given;
    element.dispatchEvent(new Event('change', { bubbles: true }));
  }, id, value);
}

// Fills in the form for one method and its options, as the package names
// them, every field the method uses set (to its default when not given).
export async function chooseRun(page, method, options) {
  await set(page, 'method', method);
  let target = 'levels';
  if (options.palette) target = 'palette';
  else if (options.colors || method === 'dither') target = 'colors';
  await page.click(`input[name=target][value=${target}]`);
  if (target === 'levels') await set(page, 'levels', [options.levels ?? 2].flat().join(','));
  if (target === 'palette') await set(page, 'palette', options.palette);
  if (target === 'colors') await set(page, 'colors', String(options.colors ?? 256));
  if (method === 'diffuse' || method === 'dither') {
    await set(page, 'kernel', KERNEL_NAMES[kernelNumber(options.kernel)]);
    await set(page, 'serpentine', Boolean(options.serpentine));
    await set(page, 'linear', Boolean(options.linear));
    await set(page, 'strength', String(Math.round((options.strength ?? 1) * 256)));
  }
  if (method === 'matrix') await set(page, 'matrix', options.matrix ?? 'bayer8');
  if (method === 'randomDither') await set(page, 'seed', String(options.seed ?? 1));
  if (target !== 'levels' && method !== 'diffuse' && method !== 'dither') {
    await set(page, 'spread-auto', options.spread === undefined || options.spread === null);
    if (options.spread !== undefined && options.spread !== null) await set(page, 'spread', String(options.spread));
  }
}

// Presses the button and waits for the result.
export async function runChosen(page) {
  await page.evaluate(() => { document.body.dataset.state = 'submitted'; });
  await page.click('#run');
  await page.waitForSelector('body[data-state=done], body[data-state=ready]');
  const state = await page.evaluate(() => [document.body.dataset.state, document.getElementById('status').textContent]);
  if (state[0] !== 'done') throw new Error(`the page did not finish: ${state[1]}`);
}

// The SHA-256 of the result canvas's RGBA bytes.
export async function resultHash(page) {
  const base64 = await page.evaluate(() => {
    const canvas = document.getElementById('result-canvas');
    const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
    return btoa(text);
  });
  return createHash('sha256').update(Buffer.from(base64, 'base64')).digest('hex');
}
