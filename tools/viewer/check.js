// Opens docs/viewer.html in Debian's Chromium, headless, as a user does, and
// prints what came of each way of opening a model, one line of JSON each:
//
//   node tools/viewer/check.js ROOT OTHER SHOTS_DIR MODEL.glb [MORE.glb...]
//
// ROOT holds viewer.html and viewer/ (and MODEL.glb, for the server);
// screenshots go to SHOTS_DIR. The ways:
//   http     ROOT served on a free port of 127.0.0.1, viewer.html?model=MODEL.glb
//   file     file://ROOT/viewer.html, MODEL.glb chosen in the file input
//   drop     file://ROOT/viewer.html, MODEL.glb dropped on the page
//   other    file://ROOT/viewer.html, OTHER (a file that is no .glb) chosen
//   more     file://ROOT/viewer.html, each MORE.glb chosen
//   refused  viewer.html?model=... for names the page must not open
// Each line: {way, loaded (model-viewer's own), state and text of the
// status, console (every console error and page error), foreign (every
// request that left the page's origin, each refused; requests, every one),
// colours, model and centre (distinct colours of the screenshot, its share
// of pixels that are not the background's, the colour at its centre),
// screenshot; name, the model's file name or the name refused}. Ends with status 1 where Chromium could
// not be driven at all.
"use strict";
const fs = require("fs");
const http = require("http");
const path = require("path");
const { chromium } = require("playwright-core");

const [root, other, shots, model, ...more] = process.argv.slice(2);
if (!root || !model || !other || !shots) {
  console.error("usage: node check.js ROOT OTHER SHOTS_DIR MODEL.glb [MORE.glb...]");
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

async function outcome(browser, way, page, watch, waitForModel, name) {
  const result = { way, name };
  if (waitForModel) {
    try {
      await page.waitForFunction(() => document.getElementById("viewer").loaded === true &&
                                       document.getElementById("status").dataset.state === "loaded", null,
                                 { timeout: 60000 });
      // Two frames after the camera's jump, so that the picture is drawn.
      await page.evaluate(() => new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done))));
      await page.waitForTimeout(500);
    } catch (error) {
      result.wait = error.message.split("\n")[0];
    }
  } else {
    await page.waitForFunction(() => document.getElementById("status").dataset.state !== "loading", null,
                               { timeout: 30000 }).catch(() => {});
    await page.waitForTimeout(300);
  }
  result.loaded = await page.evaluate(() => document.getElementById("viewer").loaded === true);
  result.state = await page.evaluate(() => document.getElementById("status").dataset.state);
  result.status = await page.evaluate(() => document.getElementById("status").textContent);
  result.camera = await page.evaluate(() => {
    const viewer = document.getElementById("viewer");
    return viewer.loaded ? { orbit: viewer.getCameraOrbit().toString(), fov: viewer.getFieldOfView() } : null;
  });
  if (waitForModel) {
    const png = await page.locator("#viewer").screenshot();
    result.screenshot = path.join(shots, way + "-" + path.basename(name, ".glb") + ".png");
    fs.writeFileSync(result.screenshot, png);
    Object.assign(result, await pixels(browser, png));
  }
  result.console = watch.console;
  result.foreign = watch.foreign;
  result.requests = watch.requests;
  await page.close();
  return result;
}

async function main() {
  const folder = fs.realpathSync(root);
  const glb = fs.realpathSync(model);
  fs.mkdirSync(shots, { recursive: true });
  const server = await serve(folder);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const page_url = "file://" + path.join(folder, "viewer.html");
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    // WebGL on the CPU: no GPU here.
    args: ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist"],
  });
  const results = [];
  try {
    {
      const { page, watch } = await watchedPage(browser, origin);
      await page.goto(`${origin}/viewer.html?model=${encodeURIComponent(path.basename(glb))}`);
      results.push(await outcome(browser, "http", page, watch, true, path.basename(glb)));
    }
    {
      const { page, watch } = await watchedPage(browser, "file:");
      await page.goto(page_url);
      await page.setInputFiles("#file", glb);
      results.push(await outcome(browser, "file", page, watch, true, path.basename(glb)));
    }
    {
      const { page, watch } = await watchedPage(browser, "file:");
      await page.goto(page_url);
      const bytes = fs.readFileSync(glb).toString("base64");
      await page.evaluate(([data, name]) => {
        const raw = Uint8Array.from(atob(data), c => c.charCodeAt(0));
        const transfer = new DataTransfer();
        transfer.items.add(new File([raw], name, { type: "model/gltf-binary" }));
        const target = document.getElementById("viewer");
        for (const type of ["dragenter", "dragover", "drop"])
          target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
      }, [bytes, path.basename(glb)]);
      results.push(await outcome(browser, "drop", page, watch, true, path.basename(glb)));
    }
    {
      const { page, watch } = await watchedPage(browser, "file:");
      await page.goto(page_url);
      await page.setInputFiles("#file", fs.realpathSync(other));
      results.push(await outcome(browser, "other", page, watch, false, path.basename(other)));
    }
    for (const file of more) {
      const { page, watch } = await watchedPage(browser, "file:");
      await page.goto(page_url);
      await page.setInputFiles("#file", fs.realpathSync(file));
      results.push(await outcome(browser, "more", page, watch, true, path.basename(file)));
    }
    const refused = [
      "http://127.0.0.1:9/scene.glb", "//127.0.0.1:9/scene.glb", "javascript:alert(1)", "data:model/gltf-binary;base64,Z2xURg==",
      "viewer/model-viewer-umd.min.js", "no-such.glb",
    ];
    for (const name of refused) {
      const { page, watch } = await watchedPage(browser, origin);
      await page.goto(`${origin}/viewer.html?model=${encodeURIComponent(name)}`);
      results.push(await outcome(browser, "refused", page, watch, false, name));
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
