// The page in headless Chromium: the fixture opened through the file
// input, every method of cases.json run from the form, the result's pixels
// read from the page and hashed against the native library's result; the
// page fetches nothing but its own files. Screenshots at a wide and at a
// phone's width go to KVO_SCREENSHOTS (default build/web-screenshots).
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { HEIGHT, WIDTH, encodePng, fixtureRgba } from './support/fixture.js';
import { CASES, REPO, nativeHashes } from './support/native.js';
import { chooseRun, loadPicture, openBrowser, openPage, resultHash, runChosen } from './support/page_driver.js';
import { serveFolder } from './support/static_server.js';

const web = fileURLToPath(new URL('..', import.meta.url));
const screenshots = process.env.KVO_SCREENSHOTS ?? join(REPO, 'build', 'web-screenshots');
let server;
let browser;
let scratch;
let fixture;

before(async () => {
  server = await serveFolder(web);
  browser = await openBrowser();
  scratch = mkdtempSync(join(tmpdir(), 'kvo-page-'));
  fixture = join(scratch, 'fixture.png');
  writeFileSync(fixture, encodePng(WIDTH, HEIGHT, fixtureRgba()));
  mkdirSync(screenshots, { recursive: true });
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// The page shows pictures, not indices or bare palettes: those cases are
// the node tests' alone.
const PAGE_CASES = CASES.filter(({ method, options }) => method !== 'buildPalette' && !options.indices);

test('every method run from the page gives the native library\'s pixels', async () => {
  const expected = nativeHashes();
  const { page, requests } = await openPage(browser, server.url);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await loadPicture(page, fixture);
  for (const { name, method, options } of PAGE_CASES) {
    await chooseRun(page, method, options);
    await runChosen(page);
    assert.equal(await resultHash(page), expected[name], name);
  }
  assert.deepEqual(errors, []);
  assert.deepEqual(requests.filter((url) => !url.startsWith(server.url)), []);
  await page.select('#zoom', '4');
  await page.screenshot({ path: join(screenshots, 'page-wide.png'), fullPage: true });
});

test('the page at a phone\'s width, the comparison slider and the downloads', async () => {
  const { page } = await openPage(browser, server.url, { width: 390, height: 844, mobile: true });
  await loadPicture(page, fixture);
  await chooseRun(page, 'dither', { palette: 'epaper7', kernel: 'atkinson' });
  await runChosen(page);
  const facts = await page.$eval('#result-facts', (element) => element.textContent);
  assert.match(facts, /\d+ ms · PNG \d+(\.\d)? KB · GIF \d+(\.\d)? KB/);
  for (const id of ['download-png', 'download-gif']) {
    assert.match(await page.$eval(`#${id}`, (link) => link.href), /^blob:/, id);
  }
  await page.select('#view', 'compare');
  await page.select('#zoom', '4');
  assert.equal(await page.$eval('#compare-result', (canvas) => canvas.style.clipPath), 'inset(0px 0px 0px 50%)');
  await page.screenshot({ path: join(screenshots, 'page-phone.png'), fullPage: true });
  const width = await page.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(width <= 390, `the page is ${width} pixels wide at a phone's 390`);
});

test('a run is cancelled at once, the next one runs, and a refused setting is said', async () => {
  const { page } = await openPage(browser, server.url);
  // Large enough that the run is still going when the button is pressed.
  const width = 2400;
  const height = 1600;
  const big = new Uint8ClampedArray(width * height * 4);
  for (let i = 0; i < width * height; i += 1) big.set([i % 251, (i >> 4) % 253, (i >> 9) % 255, 255], 4 * i);
  const file = join(scratch, 'big.png');
  writeFileSync(file, encodePng(width, height, big));
  await loadPicture(page, file);
  await chooseRun(page, 'diffuse', { kernel: 'stucki', serpentine: true, linear: true });
  await page.click('#run');
  await page.waitForSelector('body[data-state=running]');
  await page.keyboard.press('Escape');
  await page.waitForSelector('body[data-state=ready]');
  assert.equal(await page.$eval('#status', (element) => element.textContent), 'Cancelled.');
  assert.equal(await page.$eval('#cancel', (button) => button.disabled), true);
  await chooseRun(page, 'posterize', { levels: 3 });
  await runChosen(page);
  await chooseRun(page, 'posterize', { levels: 300 });
  await assert.rejects(runChosen(page), /levels must be a whole number from 1 to 256, not 300/);
});
