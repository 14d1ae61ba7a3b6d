// Print Studio's preview against the 300 dpi page the renderer makes, for every
// frame of the catalogue: the frame's band and the photo window, each relative
// to the page, agree within 2 %. And the preview sheet is drawn at its size
// from its first frame on.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import webdriver from 'selenium-webdriver'
import { FRAMES } from '../../ui/src/print/printCatalog.js'
import { makeDataFolder, removeDataFolder, startProgram } from './harness.mjs'
import { decodePng } from './screenshots.mjs'
import { solidPng, waitFor } from './screens.mjs'
import { buildStudioMount } from './studio-bundle.mjs'

const { By } = webdriver
const harness = 'window.__printStudioHarness'
const pageRenderer = path.join(path.dirname(process.env.TOVANEL_BINARY), 'tests', 'programs', 'print_page', 'tovanel-print-page')
const GEOMETRY = JSON.parse(
  readFileSync(path.join(import.meta.dirname, '..', '..', 'ui', 'src', 'print', 'frameGeometry.json'), 'utf8'),
)
const CATEGORY_LABELS = { classic: 'Classic', film: 'Film', seasonal: 'Seasonal', creative: 'Creative' }

const hex = (text) => [1, 3, 5].map((at) => Number.parseInt(text.slice(at, at + 2), 16))

// The print of a portrait postcard with the studio's starting border (3 mm,
// 2 mm): the band and the window's insets, each as a part of the page side.
function printedGeometry(frameId, folder) {
  const file = path.join(folder, `${frameId}.png`)
  execFileSync(pageRenderer, [frameId, 'kg', 'portrait', '3', '2', file], {
    env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=0' },
  })
  const { width, height, at } = decodePng(readFileSync(file))
  const photo = ([r, g, b]) => r > 240 && g < 20 && b > 240
  const row = Math.floor(height / 2)
  const column = Math.floor(width / 2)
  const xs = [...Array(width).keys()].filter((x) => photo(at(x, row)))
  const ys = [...Array(height).keys()].filter((y) => photo(at(column, y)))
  const mat = GEOMETRY.frames[frameId]?.mat
  let band = 0
  if (mat) {
    const colour = hex(mat)
    band = [...Array(width).keys()].find((x) => at(x, row).every((value, i) => value === colour[i]))
  }
  return {
    band: band / width,
    left: xs[0] / width,
    right: (width - 1 - xs[xs.length - 1]) / width,
    top: ys[0] / height,
    bottom: (height - 1 - ys[ys.length - 1]) / height,
  }
}

// The same measures of the studio's sheet on screen.
const PREVIEW_GEOMETRY = `
  const sheet = document.querySelector('.studio-preview__sheet').getBoundingClientRect();
  const frame = document.querySelector('.studio-preview__sheet .framed-photo').getBoundingClientRect();
  const mat = document.querySelector('.studio-preview__sheet .framed-photo__mat').getBoundingClientRect();
  const window_ = document.querySelector('.studio-preview__sheet .framed-photo__window').getBoundingClientRect();
  return {
    sheetWidth: sheet.width,
    band: (mat.left - frame.left) / sheet.width,
    left: (window_.left - sheet.left) / sheet.width,
    right: (sheet.right - window_.right) / sheet.width,
    top: (window_.top - sheet.top) / sheet.height,
    bottom: (sheet.bottom - window_.bottom) / sheet.height,
  };`

describe('Print Studio preview and the printed page', () => {
  let appData
  let program
  let bundle
  let photos
  before(async () => {
    appData = makeDataFolder()
    bundle = await buildStudioMount()
    const folder = path.join(appData, 'com.tovanel.desktop', 'Tovanel', 'users', 'u1', 'groups', 'g1', 'originals')
    mkdirSync(folder, { recursive: true })
    const file = path.join(folder, 'tall.png')
    writeFileSync(file, solidPng(600, 900, [255, 0, 255]))
    photos = [{ photoId: 'p1', localOriginalPath: file, localThumbnailPath: file, metadata: { width: 600, height: 900 } }]
    program = await startProgram(appData)
    await program.driver.executeScript(`${bundle}\nreturn true`)
  })
  after(async () => {
    await program?.stop()
    removeDataFolder(appData)
  })

  it('draws the sheet at its size from its first frame', async () => {
    const { driver } = program
    // Every frame from the mount on, the width the sheet is drawn at.
    await driver.executeScript(`
      window.__sheetWidths = [];
      const watch = () => {
        const sheet = document.querySelector('.studio-preview__sheet');
        if (sheet && getComputedStyle(sheet).visibility !== 'hidden') {
          window.__sheetWidths.push(sheet.getBoundingClientRect().width);
        }
        if (window.__sheetWidths.length < 30) requestAnimationFrame(watch);
      };
      requestAnimationFrame(watch);
      ${harness}.mount(arguments[0], 'p1');
      return true`, photos)
    const widths = await waitFor(
      () => driver.executeScript('return window.__sheetWidths.length >= 30 ? window.__sheetWidths : null'),
      'thirty frames of the sheet',
    )
    const last = widths[widths.length - 1]
    assert.ok(last > 200, `the sheet is ${last} px wide`)
    assert.ok(widths.every((width) => Math.abs(width - last) <= 1), `widths drawn: ${widths.join(', ')}`)
  })

  it('gives every frame the band and the photo window of its print', async () => {
    const { driver } = program
    await driver.executeScript(`${harness}.mount(arguments[0], 'p1'); return true`, photos)
    const folder = path.join(appData, 'pages')
    mkdirSync(folder, { recursive: true })
    const mismatches = []
    for (const frame of FRAMES) {
      const category = await waitFor(
        async () => (await driver.findElements(By.xpath(`//button[normalize-space()='${CATEGORY_LABELS[frame.category]}']`)))[0],
        `the ${frame.category} category`,
      )
      await category.click()
      await (await driver.findElement(By.css(`.frame-panel__item[data-frame="${frame.id}"]`))).click()
      await waitFor(
        () => driver.executeScript(`return document.querySelector('.studio-preview__sheet .framed-photo').dataset.frame === arguments[0]`, frame.id),
        `the ${frame.id} frame on the sheet`,
      )
      const preview = await driver.executeScript(PREVIEW_GEOMETRY)
      const printed = printedGeometry(frame.id, folder)
      // 2 % of each measure, and never less than a 64th of a CSS pixel.
      const floor = 1 / 64 / preview.sheetWidth
      for (const measure of ['band', 'left', 'right', 'top', 'bottom']) {
        const tolerance = Math.max(0.02 * printed[measure], floor)
        if (!(Math.abs(preview[measure] - printed[measure]) <= tolerance)) {
          mismatches.push(`${frame.id} ${measure}: preview ${preview[measure].toFixed(5)}, print ${printed[measure].toFixed(5)}`)
        }
      }
    }
    assert.deepEqual(mismatches, [])
  })
})
