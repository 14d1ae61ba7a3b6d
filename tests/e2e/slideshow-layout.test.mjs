// The slideshow's two layouts in the real engine, from the style sheet alone:
// side arrows above 1080 px of window width, arrows above and below the picture
// at 1080 px and less. The markup is the slideshow's own structure.
import assert from 'node:assert/strict'
import { mkdirSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { toAssetUrl } from '../../ui/src/api/assetUrl.js'
import { makeDataFolder, removeDataFolder, startProgram } from './harness.mjs'
import { resizeWindow, screenshot, waitFor, writeSolidPng, xdotool } from './screens.mjs'

describe('the slideshow layouts', () => {
  let appData
  let program
  before(async () => {
    appData = makeDataFolder()
    const folder = path.join(appData, 'com.tovanel.desktop', 'Tovanel', 'pictures')
    mkdirSync(folder, { recursive: true })
    const picture = path.join(folder, 'photo.png')
    writeSolidPng(picture, 800, 600, [214, 150, 90])
    program = await startProgram(appData)
    await waitFor(() => xdotool('search', '--onlyvisible', '--name', '^Tovanel$'), 'the main window')
    const built = await program.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       (async () => {
       const make = (tag, className, parent, text) => {
         const element = document.createElement(tag);
         if (className) element.className = className;
         if (text) element.textContent = text;
         parent.append(element);
         return element;
       };
       const backdrop = make('div', 'slideshow-modal-backdrop', document.body);
       const modal = make('div', 'slideshow-modal', backdrop);
       const head = make('div', 'slideshow-modal-head', modal);
       const titles = make('div', '', head);
       make('div', 'slideshow-modal-eyebrow', titles, 'Family');
       make('h2', 'slideshow-modal-title', titles, 'Summer');
       make('div', 'slideshow-modal-meta', titles, '1 / 3 · Mina');
       const actions = make('div', 'slideshow-modal-actions', head);
       make('button', 'btn coral', actions, 'Auto-playing');
       make('button', 'btn ghost', actions, 'Close');
       const stage = make('div', 'slideshow-stage', modal);
       make('button', 'slideshow-nav prev', stage, '‹');
       const wrap = make('div', 'slideshow-image-wrap', stage);
       const image = make('img', 'slideshow-image', wrap);
       image.src = arguments[0];
       await image.decode();
       make('button', 'slideshow-nav next', stage, '›');
       const thumbs = make('div', 'slideshow-thumbs', modal);
       for (let i = 0; i < 3; i += 1) make('button', i === 0 ? 'slideshow-thumb-button active' : 'slideshow-thumb-button', thumbs);
       })().then(() => done(true), (error) => done(String(error)));`,
      toAssetUrl(picture),
    )
    assert.equal(built, true)
  })
  after(async () => {
    await program?.stop()
    removeDataFolder(appData)
  })

  const measure = () =>
    program.driver.executeScript(`
      const box = (selector) => { const r = document.querySelector(selector).getBoundingClientRect(); return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width } };
      return { modal: box('.slideshow-modal'), prev: box('.slideshow-nav.prev'), wrap: box('.slideshow-image-wrap'), next: box('.slideshow-nav.next') };`)

  it('puts the arrows beside the picture above 1080 px', async () => {
    await resizeWindow(program.driver, '^Tovanel$', 1081, 820)
    assert.deepEqual(await screenshot(program.driver, 'slideshow-1081'), { width: 1081, height: 820 })
    const { modal, prev, wrap, next } = await measure()
    assert.ok(Math.abs(modal.width - 1081 * 0.96) < 1, `modal ${modal.width}`)
    assert.ok(prev.right <= wrap.left && wrap.right <= next.left, JSON.stringify({ prev, wrap, next }))
    assert.ok(prev.top > wrap.top && prev.bottom < wrap.bottom, 'the arrows sit at the picture’s height')
  })

  it('puts them above and below the picture at 1080 px', async () => {
    await resizeWindow(program.driver, '^Tovanel$', 1080, 820)
    assert.deepEqual(await screenshot(program.driver, 'slideshow-1080'), { width: 1080, height: 820 })
    const { modal, prev, wrap, next } = await measure()
    assert.equal(modal.width, 960)
    assert.ok(prev.bottom <= wrap.top && wrap.bottom <= next.top, JSON.stringify({ prev, wrap, next }))
    const centre = (box) => box.left + (box.right - box.left) / 2
    assert.ok(Math.abs(centre(prev) - centre(modal)) < 1 && Math.abs(centre(next) - centre(modal)) < 1)
  })
})
