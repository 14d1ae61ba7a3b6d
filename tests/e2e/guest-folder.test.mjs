// A guest's first start on a display with two monitors, done the way a user
// does it: through the gates, a PC folder added through GTK's folder chooser,
// its pictures selected and the wallpaper changed from the top bar. The folder
// holds two names that differ only in case and one that is not UTF-8: each is
// a picture of its own.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { By, until } from 'selenium-webdriver'
import { MESSAGES } from '../../ui/src/i18n/messages/index.js'
import { chooseFolder, waitForDialog } from './file-dialog.mjs'
import { makeDataFolder, removeDataFolder, startProgram } from './harness.mjs'
import { enterAsGuest, moveAllAvailable, solidPng, waitFor, xdotool } from './screens.mjs'
import { addMonitors, colours, monitors, removeMonitors, rootPixel, saveSelection, wallpaperLog } from './wallpaper-run.mjs'

// "café.png" in Latin-1: the name is not UTF-8.
const latinFile = Buffer.from([0x63, 0x61, 0x66, 0xe9, 0x2e, 0x70, 0x6e, 0x67])
let latinName
// The page's address of a file, its path's bytes percent-encoded.
const assetAddress = (bytes) =>
  `asset://localhost${[...bytes].map((b) => (/[A-Za-z0-9\-._~/]/.test(String.fromCharCode(b)) ? String.fromCharCode(b) : `%${b.toString(16).toUpperCase().padStart(2, '0')}`)).join('')}`
const pictureCount = Object.keys(colours).length + 2

const centre = (monitor) => [monitor.x + monitor.width / 2, monitor.y + monitor.height / 2]

describe('a guest adds a PC folder and changes the wallpaper', () => {
  let appData
  let pictures
  let program
  let driver
  let rootBefore
  let t
  before(async () => {
    addMonitors()
    appData = makeDataFolder()
    pictures = path.join(appData, 'Pictures')
    mkdirSync(pictures)
    latinName = Buffer.concat([Buffer.from(`${pictures}/`), latinFile])
    for (const [name, colour] of Object.entries(colours)) {
      writeFileSync(path.join(pictures, `${name}.png`), solidPng(90, 100, colour))
    }
    writeFileSync(path.join(pictures, 'RED.png'), solidPng(90, 100, colours.red))
    writeFileSync(latinName, solidPng(90, 100, colours.blue))
    rootBefore = monitors.map((monitor) => rootPixel(...centre(monitor)))
    program = await startProgram(appData)
    driver = program.driver
    const browser = String(await driver.executeScript('return navigator.language')).toLowerCase()
    t = (key) => MESSAGES[['ko', 'ja', 'zh'].find((code) => browser.startsWith(code)) ?? 'en'][key]
  })
  after(async () => {
    await program?.stop()
    removeDataFolder(appData)
    removeMonitors()
  })

  it('passes the gates as a guest', async () => {
    await enterAsGuest(driver)
    assert.deepEqual(await driver.findElements(By.css('.gallery-modal, .guide-modal')), [])
  })

  it('adds the folder chosen in the GTK dialog as a group', async () => {
    const mainWindow = xdotool('search', '--onlyvisible', '--name', '^Tovanel$').split('\n')[0]
    await (await driver.wait(until.elementLocated(By.css('.groups-add .btn.coral')), 60000)).click()
    // Titled in the page's language and standing over the main window.
    const dialog = await waitForDialog(t('window.chooseFolder'))
    assert.match(execFileSync('xprop', ['-id', dialog, 'WM_TRANSIENT_FOR'], { encoding: 'utf8' }), new RegExp(`window id # 0x${Number(mainWindow).toString(16)}\\b`))
    await chooseFolder(t('window.chooseFolder'), pictures)
    await driver.wait(
      async () => program.commands().includes('add_local_folder_group'),
      60000,
      'add_local_folder_group',
    )
  })

  it('serves the picture whose name is not UTF-8 by its own bytes', async () => {
    await driver.wait(until.elementLocated(By.css('.group-card.selected')), 60000, 'the chosen folder group')
    const loaded = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1]
       const image = new Image()
       image.onload = () => done(image.naturalWidth)
       image.onerror = () => done(-1)
       image.src = arguments[0]`,
      assetAddress(latinName),
    )
    assert.equal(loaded, 90)
  })

  it('selects the folder pictures and changes the wallpaper of both monitors', async () => {
    // The new group is chosen as it is added.
    await driver.wait(until.elementLocated(By.css('.group-card.selected')), 60000, 'the chosen folder group')
    await moveAllAvailable(driver, pictureCount)
    await saveSelection(driver, appData, t('photos.saveSelection'))
    await (await driver.wait(until.elementLocated(By.css('.topbar-actions .btn.coral')), 60000)).click()
    await (await driver.wait(until.elementLocated(By.css('.msg-dialog--confirm .msg-dialog-confirm')), 60000)).click()
    const outcome = await driver.wait(until.elementLocated(By.css('[role="alertdialog"]')), 300000)
    const title = await outcome.findElement(By.css('.msg-dialog-title')).getAttribute('textContent')
    assert.equal(title, t('app.wallpaperChanged'), `${await outcome.getAttribute('textContent')}\n${wallpaperLog(appData)}`)
    // The program's windows would hide the root window.
    for (const window of xdotool('search', '--name', '^Tovanel').split('\n').filter(Boolean)) {
      xdotool('windowunmap', '--sync', window)
    }
    monitors.forEach((monitor, index) => {
      const now = rootPixel(...centre(monitor))
      assert.notDeepEqual(now, rootBefore[index], `${monitor.name} changed`)
      const shown = Object.entries(colours).find(([, colour]) => colour.every((v, i) => Math.abs(v - now[i]) <= 12))
      assert.ok(shown, `${monitor.name} shows one of the folder's pictures: ${now}`)
    })
  })
})
