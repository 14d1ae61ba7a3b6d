// The page foundation in the real engine: local-file addresses as the pages
// build them, the style sheet, and a main page that keeps its own content
// security policy.
import assert from 'node:assert/strict'
import { copyFileSync, mkdirSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { fileURLToPath } from 'node:url'
import { toAssetUrl } from '../../ui/src/api/assetUrl.js'
import { inPage, makeDataFolder, removeDataFolder, startProgram } from './harness.mjs'

const here = path.dirname(fileURLToPath(import.meta.url))
const logo = path.join(here, '..', '..', 'ui', 'public', 'myrtel.png')

describe('the page foundation under WebDriver', () => {
  let appData
  let program
  before(async () => {
    appData = makeDataFolder()
    program = await startProgram(appData)
  })
  after(async () => {
    await program?.stop()
    removeDataFolder(appData)
  })

  it('loads pictures in scope through the addresses toAssetUrl builds', async () => {
    const root = path.join(appData, 'com.tovanel.desktop', 'Tovanel')
    const names = [
      ['with space', 'a b.png'],
      ['사진', '가을.png'],
      ['hash', 'no #1.png'],
      ['percent', '100% sure.png'],
      ['plus', 'x+y.png'],
      ['semicolon', 'a;b.png'],
      ['모두 #%+;', '@가:을 #1 + 100%;x.png'],
    ]
    const files = names.map(([folder, file]) => {
      mkdirSync(path.join(root, folder), { recursive: true })
      const target = path.join(root, folder, file)
      copyFileSync(logo, target)
      return target
    })
    const widths = await inPage(
      program.driver,
      `return await Promise.all(args[0].map((address) => new Promise((resolve) => {
         const image = new Image();
         image.onload = () => resolve(image.naturalWidth);
         image.onerror = () => resolve('refused ' + address);
         image.src = address;
       })));`,
      files.map(toAssetUrl),
    )
    assert.deepEqual(widths, { ok: true, value: files.map(() => 48) })
  })

  it('styles the shared controls from the sheet', async () => {
    const background = await program.driver.executeScript(`
      const probe = document.createElement('button');
      probe.className = 'btn coral';
      document.body.append(probe);
      const colour = getComputedStyle(probe).backgroundColor;
      probe.remove();
      return colour`)
    assert.equal(background, 'rgb(214, 90, 69)')
  })

  it('raises no content security policy violation while the main page loads', async () => {
    // The main page loads again in a frame. A listener put on the frame's new
    // window as soon as it exists, before the page's script has started, hears
    // everything the page does. Watching for that window races the page's own
    // loading, so a load that started first is tried again.
    const attempt = () =>
      inPage(
        program.driver,
        `const frame = document.createElement('iframe');
         document.body.append(frame);
         const violations = [];
         const record = (event) => violations.push(event.violatedDirective + ' ' + (event.blockedURI || 'inline'));
         const loaded = new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
         const started = (doc) => {
           const root = doc.getElementById('root');
           return root !== null && Object.keys(root).some((key) => key.startsWith('__reactContainer'));
         };
         // Message ports turn faster than timers, which the engine clamps.
         const channel = new MessageChannel();
         const attachedEarly = new Promise((resolve) => {
           channel.port1.onmessage = () => {
             const doc = frame.contentDocument;
             if (!doc || doc.URL === 'about:blank') return channel.port2.postMessage(0);
             frame.contentWindow.addEventListener('securitypolicyviolation', record);
             resolve(!started(doc));
           };
         });
         frame.src = '/index.html';
         channel.port2.postMessage(0);
         const early = await attachedEarly;
         channel.port1.close();
         await loaded;
         await new Promise((resolve) => frame.contentWindow.requestAnimationFrame(() => setTimeout(resolve, 300)));
         const duringLoad = violations.slice();
         const rendered = started(frame.contentDocument);
         // The listener does hear a violation: an inline style attribute.
         frame.contentDocument.body.setAttribute('style', 'color: red');
         await new Promise((resolve) => setTimeout(resolve, 300));
         frame.remove();
         return { attachedEarly: early, rendered, duringLoad, heard: violations.length > duringLoad.length };`,
      )
    let seen
    for (let tries = 0; tries < 5; tries += 1) {
      seen = await attempt()
      assert.equal(seen.ok, true, seen.error)
      assert.deepEqual(seen.value.duringLoad, [])
      if (seen.value.attachedEarly) break
    }
    assert.deepEqual(seen.value, { attachedEarly: true, rendered: true, duringLoad: [], heard: true })
  })
})
