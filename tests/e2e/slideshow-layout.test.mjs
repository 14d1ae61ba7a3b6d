// The slideshow as the dashboard opens it, in the real engine: a guest with a
// group of three pictures moves them to the selection and starts the slideshow
// from the top bar. The arrows step, Escape closes, and the style sheet gives
// side arrows above 1080 px of window width and arrows above and below the
// picture at 1080 px and less. A folder with a HEIC photo shows it in the
// strips of the slideshow and of Print Studio.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, rmSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { By, Key, until } from 'selenium-webdriver'
import { MESSAGES } from '../../ui/src/i18n/messages/index.js'
import { makeDataFolder, removeDataFolder, startProgram } from './harness.mjs'
import {
  clickWithText,
  enterAsGuest,
  pageLanguage,
  resizeWindow,
  seedPhotos,
  selectAllAvailable,
  selectFolderByCommands,
  waitFor,
  writeSolidPng,
  xdotool,
} from './screens.mjs'
import { keepScreenshot, pngSize } from './screenshots.mjs'

const COLOURS = [
  [214, 150, 90],
  [60, 120, 200],
  [90, 180, 110],
]

describe('the slideshow opened from the dashboard', () => {
  let appData
  let folder
  let program
  let driver
  const find = (css, wait = 60000) => driver.wait(until.elementLocated(By.css(css)), wait, css)
  const gone = (css) => driver.wait(async () => (await driver.findElements(By.css(css))).length === 0, 60000, css)

  before(async () => {
    appData = makeDataFolder()
    folder = path.join(appData, 'com.tovanel.desktop', 'Tovanel', 'pictures')
    mkdirSync(folder, { recursive: true })
    const photos = {}
    COLOURS.forEach((colour, at) => {
      photos[`photo-${at + 1}`] = path.join(folder, `photo-${at + 1}.png`)
      writeSolidPng(photos[`photo-${at + 1}`], 800, 600, colour)
    })
    seedPhotos(appData, 'guest-local', 'seeded', photos)
    program = await startProgram(appData)
    driver = program.driver
    await waitFor(() => xdotool('search', '--onlyvisible', '--name', '^Tovanel$'), 'the main window')
  })
  after(async () => {
    await program?.stop()
    removeDataFolder(appData)
  })

  it('a guest with a group of three pictures selects them all on the dashboard', async () => {
    await enterAsGuest(driver)
    await selectAllAvailable(driver, 3)
  })

  const meta = async () => (await find('.slideshow-modal-meta')).getAttribute('textContent')
  const counter = async () => (await meta()).split(' · ')[0]
  const press = (key) => driver.actions().sendKeys(key).perform()

  it('opens from the top bar; the arrows step around, and Escape closes', async () => {
    const overflow = await driver.executeScript('return document.body.style.overflow')
    await startSlideshow()
    await find('.slideshow-modal[role="dialog"]')
    // Paused, so only the keys move it.
    await press(' ')
    await driver.wait(
      async () => (await (await find('.slideshow-modal-actions button')).getAttribute('class')).includes('ghost'),
      60000,
      'the slideshow paused',
    )
    const at = Number((await counter()).split(' / ')[0])
    const first = await shownPicture()
    const expect = async (index, what) => {
      const wanted = `${((index - 1 + 3) % 3) + 1} / 3`
      await driver.wait(async () => (await counter()) === wanted, 60000, `${what}: ${wanted}`)
    }
    await press(Key.ARROW_RIGHT)
    await expect(at + 1, 'one step on')
    const second = await shownPicture((src) => src !== first, 'another picture')
    await press(Key.ARROW_RIGHT)
    await press(Key.ARROW_RIGHT)
    await expect(at, 'wrapped around')
    await shownPicture((src) => src === first, 'the first picture again')
    await press(Key.ARROW_LEFT)
    await expect(at - 1, 'wrapped back')
    await shownPicture((src) => src !== first && src !== second, 'the third picture')
    await press(Key.ESCAPE)
    await gone('.slideshow-modal')
    assert.equal(await driver.executeScript('return document.body.style.overflow'), overflow)
  })

  // The address of the picture shown once it is decoded at its full size and
  // passes `check`.
  async function shownPicture(check = () => true, what = 'the picture decoded') {
    let shown = null
    await driver.wait(
      async () => {
        shown = await driver.executeScript(`
          const image = document.querySelector('.slideshow-image');
          return image && image.complete && image.naturalWidth === 800 ? image.currentSrc : null;`)
        return shown !== null && check(shown)
      },
      10000,
      what,
    )
    return shown
  }

  // The top bar's slideshow button, by its text in the page's language.
  async function startSlideshow() {
    const browser = String(await driver.executeScript('return navigator.language')).toLowerCase()
    const lang = ['ko', 'ja', 'zh'].find((code) => browser.startsWith(code)) ?? 'en'
    const label = MESSAGES[lang]['wallpaper.slideshow']
    const buttons = await driver.findElements(By.css('.topbar-actions button'))
    for (const button of buttons) {
      if ((await button.getAttribute('textContent')).trim() === label) {
        await button.click()
        return
      }
    }
    throw new Error(`no top-bar button "${label}"`)
  }

  const measure = () =>
    driver.executeScript(`
      const box = (selector) => { const r = document.querySelector(selector).getBoundingClientRect(); return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width } };
      return { modal: box('.slideshow-modal'), prev: box('.slideshow-nav.prev'), wrap: box('.slideshow-image-wrap'), next: box('.slideshow-nav.next') };`)

  it('puts the arrows beside the picture above 1080 px', async () => {
    await startSlideshow()
    await find('.slideshow-modal')
    await press(' ')
    await resizeWindow(driver, '^Tovanel$', 1081, 820)
    assert.deepEqual(pngSize(await keepScreenshot(driver, 'slideshow-1081')), { width: 1081, height: 820 })
    const { modal, prev, wrap, next } = await measure()
    assert.ok(Math.abs(modal.width - 1081 * 0.96) < 1, `modal ${modal.width}`)
    assert.ok(prev.right <= wrap.left && wrap.right <= next.left, JSON.stringify({ prev, wrap, next }))
    assert.ok(prev.top > wrap.top && prev.bottom < wrap.bottom, 'the arrows sit at the picture’s height')
  })

  it('puts them above and below the picture at 1080 px', async () => {
    await resizeWindow(driver, '^Tovanel$', 1080, 820)
    assert.deepEqual(pngSize(await keepScreenshot(driver, 'slideshow-1080')), { width: 1080, height: 820 })
    const { modal, prev, wrap, next } = await measure()
    assert.equal(modal.width, 960)
    assert.ok(prev.bottom <= wrap.top && wrap.bottom <= next.top, JSON.stringify({ prev, wrap, next }))
    const centre = (box) => box.left + (box.right - box.left) / 2
    assert.ok(Math.abs(centre(prev) - centre(modal)) < 1 && Math.abs(centre(next) - centre(modal)) < 1)
  })
})

// A folder with a HEIC photo, added as the pages add one: its list comes
// while the folder's thumbnails are still being made, and the strips of the
// slideshow and of Print Studio draw each photo as the grid does.
describe('the strips of a folder with a HEIC photo', () => {
  let appData
  let program
  let driver
  before(async () => {
    appData = makeDataFolder()
    const folder = path.join(appData, 'Pictures', 'Trip2024')
    mkdirSync(folder, { recursive: true })
    writeSolidPng(path.join(folder, 'a.png'), 800, 600, COLOURS[0])
    const heic = path.join(folder, 'b.heic')
    writeSolidPng(`${heic}.png`, 3000, 2000, COLOURS[1])
    execFileSync('heif-enc', ['-q', '90', `${heic}.png`, '-o', heic], { stdio: 'ignore' })
    rmSync(`${heic}.png`)
    writeSolidPng(path.join(folder, 'c.png'), 600, 800, COLOURS[2])
    program = await startProgram(appData)
    driver = program.driver
    await enterAsGuest(driver)
    await selectFolderByCommands(driver, folder)
  })
  after(async () => {
    await program?.stop()
    removeDataFolder(appData)
  })

  // Each picture of `css`: its address and whether the engine drew it.
  const pictures = (css) =>
    driver.executeScript(
      `return [...document.querySelectorAll(arguments[0])].map((image) => ({ src: image.getAttribute('src'), drawn: image.complete && image.naturalWidth > 0 }))`,
      css,
    )
  const allDrawn = async (css, count) => {
    const now = await pictures(css)
    return now.length === count && now.every((picture) => picture.drawn) ? now : null
  }

  it('draws every thumbnail of the grid, the slideshow strip and the studio strip', async () => {
    // The grid draws the thumbnails once they are made.
    await waitFor(() => allDrawn('.photo-pane--selected .photo-tile img', 3), 'the grid drawn')
    const messages = MESSAGES[await pageLanguage(driver)]
    const label = messages['wallpaper.slideshow']
    await clickWithText(driver, '.topbar-actions button', (text) => text.trim() === label, 'the slideshow button')
    await driver.wait(until.elementLocated(By.css('.slideshow-modal')), 60000)
    // The strip's pictures load lazily: each is brought into view.
    await driver.executeScript("document.querySelectorAll('.slideshow-thumb-image').forEach((image) => { image.loading = 'eager' })")
    const strip = await waitFor(() => allDrawn('.slideshow-thumb-image', 3), 'the slideshow strip drawn').catch(async (error) => {
      throw new Error(`${error.message}: ${JSON.stringify(await pictures('.slideshow-thumb-image'))}`)
    })
    assert.ok(strip.every(({ src }) => !src.includes('.heic')), JSON.stringify(strip))
    await keepScreenshot(driver, 'slideshow-heic-strip')
    await driver.actions().sendKeys(Key.ESCAPE).perform()
    await driver.wait(async () => (await driver.findElements(By.css('.slideshow-modal'))).length === 0, 60000)

    const print = messages['wallpaper.print']
    await clickWithText(driver, '.topbar-actions button', (text) => text.trim() === print, 'the print button')
    await driver.wait(until.elementLocated(By.css('.print-studio-modal')), 60000)
    const studio = await waitFor(() => allDrawn('.photo-strip__thumb', 3), 'the studio strip drawn').catch(async (error) => {
      throw new Error(`${error.message}: ${JSON.stringify(await pictures('.photo-strip__thumb'))}`)
    })
    assert.ok(studio.every(({ src }) => !src.includes('.heic')), JSON.stringify(studio))
    await keepScreenshot(driver, 'print-studio-heic-strip')
  })
})
