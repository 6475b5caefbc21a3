// Opens docs/viewer.html in Debian's Chromium, headless, as a user does, and
// prints what came of each way of opening a file, one line of JSON each:
//
//   node tools/viewer/check.js ROOT SHOTS_DIR WAY=NAME...
//
// ROOT holds viewer.html and viewer/ (and the files the server is to
// serve); screenshots go to SHOTS_DIR. Each WAY=NAME, in a page of its own:
//   http=NAME    ROOT served on a free port of 127.0.0.1, viewer.html?model=NAME
//                (NAME as the address has it: the page decides what it opens)
//   file=FILE    file://ROOT/viewer.html, FILE chosen in the file input
//   drop=FILE    file://ROOT/viewer.html, FILE dropped on the page
// Each line: {way, name, loaded (model-viewer's own word), state and text
// of the page's status, camera (orbit and field), console (every console
// error and page error), foreign (every request that left the page's
// origin, each refused), requests (every one); where the model loaded,
// colours, model and centre (distinct colours of the screenshot, its share
// of pixels that are not the background's, the colour at its centre) and
// screenshot}. Ends with status 1 where Chromium could not be driven.
"use strict";
const fs = require("fs");
const http = require("http");
const path = require("path");
const { chromium } = require("playwright-core");

const [root, shots, ...ways] = process.argv.slice(2);
if (!root || !shots || ways.length === 0 || !ways.every(w => /^(http|file|drop)=./.test(w))) {
  console.error("usage: node check.js ROOT SHOTS_DIR WAY=NAME... (WAY: http, file or drop)");
  process.exit(2);
}
const chromiumPath = process.env.ZEM_CHROMIUM || "/usr/bin/chromium";
const background = [0xe8, 0xe8, 0xe8];  // the page's, behind the model
const types = { ".html": "text/html", ".js": "text/javascript", ".glb": "model/gltf-binary" };

// A static server of ROOT, as any would be: files by path, nothing above ROOT.
function serve(folder) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://x").pathname);
    const file = path.join(folder, path.normalize(name));
    if (!file.startsWith(folder + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404, { "Content-Type": "text/plain" });
      response.end("not found");
      return;
    }
    response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise(resolve => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// Distinct colours and the share of pixels unlike the background, counted
// by Chromium's own PNG decoder on a blank page.
async function pixels(browser, png) {
  const page = await browser.newPage();
  const counts = await page.evaluate(async ([data, back]) => {
    const image = new Image();
    image.src = "data:image/png;base64," + data;
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext("2d");
    context.drawImage(image, 0, 0);
    const rgba = context.getImageData(0, 0, image.width, image.height).data;
    const colours = new Set();
    let model = 0;
    for (let k = 0; k < rgba.length; k += 4) {
      colours.add((rgba[k] << 16) | (rgba[k + 1] << 8) | rgba[k + 2]);
      if (Math.abs(rgba[k] - back[0]) + Math.abs(rgba[k + 1] - back[1]) + Math.abs(rgba[k + 2] - back[2]) > 12) ++model;
    }
    const middle = ((image.height >> 1) * image.width + (image.width >> 1)) * 4;
    return { colours: colours.size, model: model / (rgba.length / 4), centre: [rgba[middle], rgba[middle + 1], rgba[middle + 2]] };
  }, [png.toString("base64"), background]);
  await page.close();
  return counts;
}

// A page that notes its console errors and refuses, and notes, every
// request outside its own origin (file: pages: outside file: and blob:).
async function watchedPage(browser, origin) {
  const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
  const watch = { console: [], foreign: [], requests: [] };
  page.on("console", message => { if (message.type() === "error") watch.console.push(message.text()); });
  page.on("pageerror", error => watch.console.push("page error: " + error.message));
  await page.route("**/*", route => {
    const url = route.request().url();
    watch.requests.push(url);
    const own = origin === "file:" ? /^(file|blob|data):/.test(url) : url.startsWith(origin + "/") || /^(blob|data):/.test(url);
    if (own) return route.continue();
    watch.foreign.push(url);
    return route.abort();
  });
  return { page, watch };
}

// Waits for the page to settle (the model shown, or an error said), and
// notes what it shows.
async function outcome(browser, way, name, page, watch) {
  const result = { way, name };
  try {
    await page.waitForFunction(() => !["empty", "loading"].includes(document.getElementById("status").dataset.state),
                               null, { timeout: 60000 });
  } catch (error) {
    result.wait = error.message.split("\n")[0];
  }
  result.loaded = await page.evaluate(() => document.getElementById("viewer").loaded === true);
  result.state = await page.evaluate(() => document.getElementById("status").dataset.state);
  result.status = await page.evaluate(() => document.getElementById("status").textContent);
  if (result.state === "loaded") {
    // Two frames after the camera's jump, so that the picture is drawn.
    await page.evaluate(() => new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done))));
    await page.waitForTimeout(500);
  } else {
    await page.waitForTimeout(300);  // time for any request the page might still make
  }
  result.camera = await page.evaluate(() => {
    const viewer = document.getElementById("viewer");
    return viewer.loaded ? { orbit: viewer.getCameraOrbit().toString(), fov: viewer.getFieldOfView() } : null;
  });
  if (result.state === "loaded") {
    const png = await page.locator("#viewer").screenshot();
    result.screenshot = path.join(shots, `${way}-${path.basename(name).replace(/[^\w.-]/g, "_")}.png`);
    fs.writeFileSync(result.screenshot, png);
    Object.assign(result, await pixels(browser, png));
  }
  result.console = watch.console;
  result.foreign = watch.foreign;
  result.requests = watch.requests;
  await page.close();
  return result;
}

// Opens the page and hands it the file the way says.
async function open(browser, origin, folder, way, name) {
  if (way === "http") {
    const { page, watch } = await watchedPage(browser, origin);
    await page.goto(`${origin}/viewer.html?model=${encodeURIComponent(name)}`);
    return outcome(browser, way, name, page, watch);
  }
  const { page, watch } = await watchedPage(browser, "file:");
  await page.goto("file://" + path.join(folder, "viewer.html"));
  const file = fs.realpathSync(name);
  if (way === "file") {
    await page.setInputFiles("#file", file);
  } else {
    const bytes = fs.readFileSync(file).toString("base64");
    await page.evaluate(([data, base]) => {
      const raw = Uint8Array.from(atob(data), c => c.charCodeAt(0));
      const transfer = new DataTransfer();
      transfer.items.add(new File([raw], base, { type: "model/gltf-binary" }));
      const target = document.getElementById("viewer");
      for (const type of ["dragenter", "dragover", "drop"])
        target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
    }, [bytes, path.basename(file)]);
  }
  return outcome(browser, way, path.basename(file), page, watch);
}

async function main() {
  const folder = fs.realpathSync(root);
  fs.mkdirSync(shots, { recursive: true });
  const server = await serve(folder);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    // WebGL on the CPU: no GPU here.
    args: ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist"],
  });
  const results = [];
  try {
    for (const item of ways) {
      const split = item.indexOf("=");
      results.push(await open(browser, origin, folder, item.slice(0, split), item.slice(split + 1)));
    }
  } finally {
    await browser.close();
    server.close();
  }
  for (const result of results) console.log(JSON.stringify(result));
}

main().catch(error => {
  console.error("check.js: " + (error && error.stack ? error.stack : error));
  process.exit(1);
});
