// A long selection on the dashboard: the grid draws the rows on screen and a
// margin, stands as tall as every tile would make it, and brings each photo
// in, in its order, as the page scrolls or the keyboard moves through it.
import assert from 'node:assert/strict'
import { mkdirSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { By, Key } from 'selenium-webdriver'
import { makeDataFolder, removeDataFolder, startProgram } from './harness.mjs'
import { enterAsGuest, selectFolderByCommands, waitFor, writeSolidPng } from './screens.mjs'

const COUNT = 120

describe('a long selection on the dashboard', () => {
  let appData
  let program
  let driver

  before(async () => {
    appData = makeDataFolder()
    const folder = path.join(appData, 'Pictures')
    mkdirSync(folder)
    for (let n = 0; n < COUNT; n += 1) {
      writeSolidPng(path.join(folder, `photo-${String(n).padStart(3, '0')}.png`), 40, 30, [n, 255 - n, (n * 7) % 256])
    }
    program = await startProgram(appData)
    driver = program.driver
    await enterAsGuest(driver)
    await selectFolderByCommands(driver, folder)
  })
  after(async () => {
    await program?.stop()
    removeDataFolder(appData)
  })

  // The selection's grid as drawn: each tile's place in the list, the grid's
  // height and what one row of tiles takes.
  const grid = () =>
    driver.executeScript(`
      const list = document.querySelector('.photo-pane--selected .photo-grid')
      const style = getComputedStyle(list)
      const tiles = [...list.querySelectorAll('.photo-tile')]
      return {
        places: tiles.map((tile) => Number(tile.getAttribute('aria-posinset'))),
        sizes: tiles.map((tile) => Number(tile.getAttribute('aria-setsize'))),
        pictures: tiles.map((tile) => tile.querySelector('img')?.getAttribute('src') ?? null),
        height: list.getBoundingClientRect().height,
        columns: style.gridTemplateColumns.split(' ').length,
        tile: tiles[0].getBoundingClientRect().height,
        gap: parseFloat(style.rowGap),
        // Whether the tiles drawn cover the part of the grid on screen: the
        // page redraws after a scroll in its own time, which a loaded machine
        // stretches past a frame or two.
        covers: tiles.length > 0 &&
          tiles[0].getBoundingClientRect().top <= Math.max(list.getBoundingClientRect().top, 0) + 1 &&
          tiles.at(-1).getBoundingClientRect().bottom >= Math.min(list.getBoundingClientRect().bottom, innerHeight) - 1,
      }`)
  const drawnOnScreen = () => waitFor(async () => {
    const now = await grid()
    return now.covers && now
  }, 'the tiles on screen drawn')
  const nextFrame = () =>
    driver.executeAsyncScript('requestAnimationFrame(() => requestAnimationFrame(arguments[arguments.length - 1]))')

  it('draws the rows in view and every photo, in order, as the page scrolls', async () => {
    const first = await waitFor(async () => {
      const drawn = await driver.findElements(By.css('.photo-pane--selected .photo-tile'))
      return drawn.length > 0 && grid()
    }, 'the selected tiles')
    assert.ok(first.places.length < COUNT, `${first.places.length} of ${COUNT} tiles drawn`)
    assert.deepEqual(first.places, first.places.map((_, at) => at + 1))
    assert.ok(first.sizes.every((size) => size === COUNT))
    const rows = Math.ceil(COUNT / first.columns)
    assert.ok(Math.abs(first.height - (rows * (first.tile + first.gap) - first.gap)) < 1, `grid ${first.height} px tall`)

    const seen = new Map()
    let previous = 0
    for (;;) {
      const now = await drawnOnScreen()
      assert.deepEqual(now.places, now.places.map((_, at) => now.places[0] + at), 'one run of the list')
      assert.ok(now.places[0] >= previous, 'drawn further down as the page scrolls down')
      previous = now.places[0]
      now.places.forEach((place, at) => seen.set(place, now.pictures[at]))
      const end = await driver.executeScript(`
        const scroller = document.scrollingElement
        if (scroller.scrollTop + innerHeight >= scroller.scrollHeight) return true
        scroller.scrollTop += innerHeight
        return false`)
      if (end) break
      await nextFrame()
    }
    assert.equal(seen.size, COUNT)
    // Each photo has its own picture; one whose thumbnail is still being made
    // shows a placeholder instead, which a loaded machine leaves for a while.
    const pictures = [...seen.values()].filter(Boolean)
    assert.ok(pictures.length > 0, 'some thumbnails shown')
    assert.equal(new Set(pictures).size, pictures.length)
    await driver.executeScript('document.scrollingElement.scrollTop = 0')
    await nextFrame()
    assert.deepEqual((await drawnOnScreen()).places, first.places)
  })

  it('loads each tile picture reduced from its 512-pixel thumbnail, still covering its tile', async () => {
    const loaded = await waitFor(
      () =>
        driver.executeScript(`
          const image = [...document.querySelectorAll('.photo-pane--selected .photo-thumb')]
            .find((img) => img.complete && img.naturalWidth > 0)
          if (!image) return null
          const tile = image.getBoundingClientRect()
          return { src: image.getAttribute('src'), width: image.naturalWidth, height: image.naturalHeight,
                   tile: Math.max(tile.width, tile.height) * devicePixelRatio, ratio: devicePixelRatio }`),
      'a tile picture loaded',
    )
    const side = Math.ceil(240 * loaded.ratio)
    assert.ok(loaded.src.endsWith(`?fit=${side}`), loaded.src)
    // A 512 x 384 thumbnail (made from a 40 x 30 photo) at 5/8.
    assert.deepEqual([loaded.width, loaded.height], [320, 240])
    assert.ok(loaded.tile <= Math.min(loaded.width, loaded.height), JSON.stringify(loaded))
  })

  it('Tab moves from the last tile drawn to the next, which is brought in', async () => {
    const { places } = await drawnOnScreen()
    const last = places.at(-1)
    await driver.executeScript(
      `document.querySelector('.photo-pane--selected .photo-tile[aria-posinset="${last}"] input').focus()`,
    )
    // Focus scrolls the tile into view, and the rows after it come in with the
    // redraw that follows, as they do between a user's key presses.
    await waitFor(async () => (await grid()).places.includes(last + 1), 'the tile after the focused one drawn')
    // Its check box, print and remove buttons, then the next tile's check box.
    for (let n = 0; n < 3; n += 1) await driver.switchTo().activeElement().sendKeys(Key.TAB)
    await nextFrame()
    const focused = await driver.executeScript(
      `const tile = document.activeElement.closest('.photo-tile')
       return tile && [Number(tile.getAttribute('aria-posinset')), document.activeElement.type]`,
    )
    assert.deepEqual(focused, [last + 1, 'checkbox'])
    assert.ok((await grid()).places.includes(last + 2), 'the rows after it drawn too')
  })
})
