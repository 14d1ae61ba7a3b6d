// What the page tests share: X tools, waiting and finding a window's WebDriver
// handle. Screenshots are screenshots.mjs's.
import './display.mjs'
import { execFileSync } from 'node:child_process'
import { writeFileSync } from 'node:fs'
import path from 'node:path'
import { deflateSync } from 'node:zlib'
import { By, until } from 'selenium-webdriver'
import { inPage } from './harness.mjs'

export function xdotool(...args) {
  try {
    return execFileSync('xdotool', args, { encoding: 'utf8' }).trim()
  } catch {
    return ''
  }
}

// Closes the X window `id` as its title bar's close button does (the test
// display runs no window manager to do it).
export function closeWindow(id) {
  execFileSync(path.join(path.dirname(process.env.TOVANEL_BINARY), 'tests', 'programs', 'display', 'tovanel-close-window'), [id])
}

export const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

// The language a page without a chosen one speaks: the engine's, when the page
// has messages for it.
export async function pageLanguage(driver) {
  const browser = String(await driver.executeScript('return navigator.language')).toLowerCase()
  for (const code of ['ko', 'ja', 'zh']) if (browser.startsWith(code)) return code
  return 'en'
}

// Checks every 50 ms until `check` answers; a minute unless told, since
// sanitised programs start slowly on a loaded machine, and a wait that is
// met ends at once.
export async function waitFor(check, what, attempts = 1200) {
  for (let attempt = 0; attempt < attempts; attempt += 1) {
    const value = await check()
    if (value) return value
    await pause(50)
  }
  throw new Error(`timed out waiting for ${what}`)
}

// The WebDriver handle of the window whose page address contains `part`; the
// driver is left switched to it.
export async function windowWith(driver, part) {
  for (const handle of await driver.getAllWindowHandles()) {
    await driver.switchTo().window(handle)
    if ((await driver.getCurrentUrl()).includes(part)) return handle
  }
  return null
}

// Resizes the visible X window named `name` and waits until its page has the size.
export async function resizeWindow(driver, name, width, height) {
  const id = await waitFor(() => xdotool('search', '--onlyvisible', '--name', name).split('\n')[0], name)
  xdotool('windowsize', '--sync', id, String(width), String(height))
  await waitFor(async () => {
    const size = await driver.executeScript('return [innerWidth, innerHeight]')
    return size[0] === width && size[1] === height
  }, `${name} at ${width}×${height}`)
  // One more frame, so the layout has followed.
  await driver.executeAsyncScript('requestAnimationFrame(() => requestAnimationFrame(arguments[0]))')
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1
  return c >>> 0
})

function crc32(bytes) {
  let c = 0xffffffff
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8)
  return (c ^ 0xffffffff) >>> 0
}

function chunk(type, data) {
  const length = Buffer.alloc(4)
  length.writeUInt32BE(data.length)
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data])
  const crc = Buffer.alloc(4)
  crc.writeUInt32BE(crc32(body))
  return Buffer.concat([length, body, crc])
}

// An 8-bit RGB PNG of one colour ([r, g, b]).
export function solidPng(width, height, [r, g, b]) {
  const header = Buffer.alloc(13)
  header.writeUInt32BE(width, 0)
  header.writeUInt32BE(height, 4)
  header[8] = 8 // bit depth
  header[9] = 2 // RGB
  const row = Buffer.alloc(1 + width * 3)
  for (let x = 0; x < width; x += 1) row.set([r, g, b], 1 + x * 3)
  const pixels = Buffer.concat(Array.from({ length: height }, () => row))
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(pixels)),
    chunk('IEND', Buffer.alloc(0)),
  ])
}

// The same, written to `file`.
export function writeSolidPng(file, width, height, rgb) {
  writeFileSync(file, solidPng(width, height, rgb))
}

// Leads a fresh guest through the terms to the dashboard, past the starter
// gallery and the guide when the native side offers them.
export async function enterAsGuest(driver) {
  const find = (css) => driver.wait(until.elementLocated(By.css(css)), 60000, css)
  await (await find('.auth-guest')).click()
  await (await find('.tos-modal-agree input')).click()
  await (await find('.tos-modal-actions .gallery-btn-primary')).click()
  await passOffers(driver)
}

// Waits for the dashboard and leaves the starter gallery and the guide when
// the native side offers them.
export async function passOffers(driver) {
  const find = (css) => driver.wait(until.elementLocated(By.css(css)), 60000, css)
  await find('.app-shell')
  await passGalleryAndGuide(driver)
}

// Which of the two the page will offer, from what the native side holds: the
// gallery while its licence is not accepted and its presets load, then the
// guide while it has not been shown. Each offer shown already counts too.
async function offered(driver) {
  const ask = async (command) => {
    const reply = await inPage(driver, 'return window.__TOVANEL_INTERNALS__.invoke(args[0])', command)
    return reply
  }
  const bootstrap = await ask('get_bootstrap')
  if (!bootstrap.ok) throw new Error(`get_bootstrap: ${bootstrap.error}`)
  const { galleryLicenseAccepted, guideShown } = bootstrap.value.settings
  const gallery = !galleryLicenseAccepted && (await ask('load_gallery_presets')).ok
  return { gallery, guide: !guideShown && (Boolean(galleryLicenseAccepted) || gallery) }
}

// Skips the starter gallery and closes the guide, each when the native side
// offers it (see `offered`); one offered is waited for until it shows.
export async function passGalleryAndGuide(driver) {
  // Asked in the page: a handle to a panel that is just closing goes stale.
  const shown = (css) => driver.executeScript('return document.querySelector(arguments[0]) !== null', css)
  const expected = await offered(driver)
  // A click can miss when the panel's picture loads meanwhile and moves the
  // button: it is clicked again every few seconds while the panel stays, for
  // a minute.
  const dismiss = async (css, button, what, offer) => {
    if (offer) await waitFor(() => shown(css), `${css} to show`)
    else if (!(await shown(css))) return
    for (let click = 0; click < 20; click += 1) {
      const found = await driver.findElements(By.css(button))
      if (found.length > 0) await found[0].click().catch(() => {})
      for (let attempt = 0; attempt < 60; attempt += 1) {
        if (!(await shown(css))) return
        await pause(50)
      }
    }
    throw new Error(`timed out waiting for ${what}`)
  }
  await dismiss('.gallery-modal', '.gallery-actions .gallery-btn-ghost', 'the wizard to close', expected.gallery)
  await dismiss('.guide-modal', '.guide-modal .modal-close', 'the guide to close', expected.guide)
}

// Adds a group `groupId` of the user (a guest is 'guest-local') holding the
// files of `photos` ({ photoId: file }), to the database of `appData`, before
// the program starts.
export function seedPhotos(appData, user, groupId, photos) {
  execFileSync(
    path.join(path.dirname(process.env.TOVANEL_BINARY), 'tests', 'programs', 'seed', 'tovanel-seed-photos'),
    [user, groupId, ...Object.entries(photos).map(([id, file]) => `${id}=${file}`)],
    {
      env: {
        ...process.env,
        APPDATA: appData,
        TOVANEL_CREDENTIAL_STORE: 'file',
        ASAN_OPTIONS: 'detect_leaks=0:abort_on_error=1',
      },
      stdio: ['ignore', 'ignore', 'inherit'],
    },
  )
}

// Clicks the first `css` element whose text `matches` accepts. The page may
// render the list again between finding and reading an element; a stale one
// is looked for again instead of failing the test.
export async function clickWithText(driver, css, matches, what, timeout = 60000) {
  await driver.wait(
    async () => {
      try {
        for (const element of await driver.findElements(By.css(css))) {
          if (matches(await element.getText())) {
            await element.click()
            return true
          }
        }
      } catch (error) {
        if (error.name !== 'StaleElementReferenceError') throw error
      }
      return false
    },
    timeout,
    what,
  )
}

// Chooses the first group card of the groups panel, on whichever tab lists it.
export async function chooseFirstGroup(driver) {
  for (const tab of await driver.findElements(By.css('.groups-tab'))) {
    await tab.click()
    const cards = await driver.findElements(By.css('.group-card__select'))
    if (cards.length > 0) {
      await cards[0].click()
      return
    }
  }
  throw new Error('no group card on any tab')
}

// Moves every picture of the available pane to the selection, through its
// check boxes and the confirmation, and waits for `count` selected tiles.
export async function selectAllAvailable(driver, count) {
  await chooseFirstGroup(driver)
  await moveAllAvailable(driver, count)
}

// The same for the group already chosen.
export async function moveAllAvailable(driver, count) {
  await moveAvailable(driver, count, count)
}

// Waits for `count` pictures in the available pane and moves the first
// `chosen` of them to the selection.
export async function moveAvailable(driver, count, chosen) {
  const find = (css) => driver.wait(until.elementLocated(By.css(css)), 60000, css)
  await driver.wait(
    async () => (await driver.findElements(By.css('.photo-pane--available .photo-tile'))).length === count,
    60000,
    `${count} pictures in the available pane`,
  )
  const boxes = await driver.findElements(By.css('.photo-pane--available .photo-tile__check input'))
  for (const box of boxes.slice(0, chosen)) await box.click()
  await (await find('.photo-pane--available .photo-pane__tools .btn.primary')).click()
  await (await find('.msg-dialog--confirm .msg-dialog-confirm')).click()
  await driver.wait(
    async () => (await driver.findElements(By.css('.photo-pane--selected .photo-tile'))).length === chosen,
    60000,
    `${chosen} pictures in the selection`,
  )
}

// Adds `folder` as a photo group and saves every one of its photos as the
// selection, through the page's own commands (quicker than by hand for a long
// selection), then reloads the page for the dashboard a fresh start shows,
// with the folder's group chosen. Returns the photo ids in their order.
export async function selectFolderByCommands(driver, folder) {
  const call = async (command, args) => {
    const done = await inPage(driver, 'return window.__TOVANEL_INTERNALS__.invoke(args[0], args[1])', command, args)
    if (!done.ok) throw new Error(`${command}: ${done.error}`)
    return done.value
  }
  const { groupId } = await call('add_local_folder_group', { folderPath: folder })
  const ids = []
  for (let page = 1; ; page += 1) {
    const { photos } = await call('load_recent_photos', { page, pageSize: 50, selectedGroupIds: [groupId] })
    if (photos.length === 0) break
    ids.push(...photos.map((photo) => photo.photoId))
  }
  await call('save_group_selected_photos', { groupId, photoIdsInOrder: ids, allowShrink: false })
  await driver.navigate().refresh()
  await driver.wait(until.elementLocated(By.css('.app-shell')), 60000, 'the dashboard')
  await chooseFirstGroup(driver)
  return ids
}
