// A screenshot of the page with a picture of yours run through a method, as
// a person sees it, for looking at the page's layout and results.
//   node scripts/screenshot.mjs PICTURE OUT.png [WIDTH] [METHOD] [OPTIONS_JSON]
// Defaults: 1400 pixels wide, dither onto the ega palette.
import { fileURLToPath } from 'node:url';
import { chooseRun, loadPicture, openBrowser, openPage, runChosen } from '../test/support/page_driver.js';
import { serveFolder } from '../test/support/static_server.js';

const [picture, out, width = '1400', method = 'dither', options = '{"palette":"ega"}'] = process.argv.slice(2);
if (!picture || !out) {
  console.error('usage: node scripts/screenshot.mjs PICTURE OUT.png [WIDTH] [METHOD] [OPTIONS_JSON]');
  process.exit(2);
}
const server = await serveFolder(fileURLToPath(new URL('..', import.meta.url)));
const browser = await openBrowser();
try {
  const narrow = Number(width) < 700;
  const { page } = await openPage(browser, server.url, { width: Number(width), height: narrow ? 900 : 1000, mobile: narrow });
  await loadPicture(page, picture);
  await chooseRun(page, method, JSON.parse(options));
  await page.select('#zoom', 'fit');
  await runChosen(page);
  await page.screenshot({ path: out, fullPage: !narrow });
  console.log(await page.$eval('#status', (element) => element.textContent),
    await page.$eval('#result-facts', (element) => element.textContent));
} finally {
  await browser.close();
  await server.close();
}
