// Closed to the tray for a while, the main window lets its page go (the web
// process ends with it); shown again, it loads the page afresh and the user
// finds the dashboard as it was. The delay is shortened for the test.
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { mkdirSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { By, until } from 'selenium-webdriver'
import { binary, makeDataFolder, ownEnv, removeDataFolder, startProgram } from './harness.mjs'
import { closeWindow, enterAsGuest, seedPhotos, selectAllAvailable, waitFor, writeSolidPng, xdotool } from './screens.mjs'

const COLOURS = [
  [200, 40, 40],
  [40, 160, 60],
  [40, 70, 200],
]

describe('the main window closed to the tray', () => {
  let appData
  let program
  let driver

  before(async () => {
    appData = makeDataFolder()
    const folder = path.join(appData, 'com.tovanel.desktop', 'Tovanel', 'pictures')
    mkdirSync(folder, { recursive: true })
    const photos = {}
    COLOURS.forEach((colour, at) => {
      photos[`photo-${at + 1}`] = path.join(folder, `photo-${at + 1}.png`)
      writeSolidPng(photos[`photo-${at + 1}`], 400, 300, colour)
    })
    seedPhotos(appData, 'guest-local', 'seeded', photos)
    // The instance endpoint where a second start of ownEnv looks for it.
    program = await startProgram(appData, [], { env: { TOVANEL_VIEW_RELEASE_MS: '1500', XDG_RUNTIME_DIR: appData } })
    driver = program.driver
  })
  after(async () => {
    await program?.stop()
    removeDataFolder(appData)
  })

  // What the user sees of the dashboard: the chosen group and the selection.
  const dashboard = async () => {
    await driver.wait(until.elementLocated(By.css('.app-shell')), 60000, 'the dashboard')
    return driver.executeScript(`return {
      chosen: [...document.querySelectorAll('.group-card.selected')].map((card) => card.textContent),
      selected: [...document.querySelectorAll('.photo-pane--selected .photo-tile img')].map((img) => img.getAttribute('src')),
      available: document.querySelectorAll('.photo-pane--available .photo-tile').length,
      signedOut: document.querySelector('.auth-guest') !== null,
    }`)
  }

  it('lets its page go once hidden, and finds the dashboard as it was when shown again', async () => {
    await enterAsGuest(driver)
    await selectAllAvailable(driver, COLOURS.length)
    // Saved, so that it is the program's and not only the page's.
    const save = await driver.findElement(By.css('.photo-pane--selected .photo-pane__tools .btn.coral'))
    await save.click()
    await (await driver.wait(until.elementLocated(By.css('.msg-dialog--confirm .msg-dialog-confirm')), 60000)).click()
    await waitFor(() => program.commands().includes('save_group_selected_photos'), 'the save')
    await driver.wait(async () => (await save.isEnabled()) && (await dashboard()).selected.length === COLOURS.length, 60000, 'the save to end')
    const before = await dashboard()
    assert.equal(before.selected.length, COLOURS.length)
    assert.equal(before.chosen.length, 1)

    // Closed to the tray until its page is let go, then shown by a second
    // start, as the tray's Show does: the new page's handle.
    const hideAndShowAgain = async () => {
      const page = await driver.getWindowHandle()
      const main = await waitFor(() => xdotool('search', '--onlyvisible', '--name', '^Tovanel$').split('\n')[0], 'the main window')
      closeWindow(main)
      await waitFor(() => !xdotool('search', '--onlyvisible', '--name', '^Tovanel$'), 'the window closed to the tray')
      // The released page's handle is gone from the session.
      await waitFor(async () => !(await driver.getAllWindowHandles()).includes(page), 'the page to be released')
      const second = spawn(binary, [], { env: ownEnv(appData), stdio: 'ignore' })
      const code = await new Promise((resolve) => second.once('exit', resolve))
      assert.equal(code, 0)
      await waitFor(() => xdotool('search', '--onlyvisible', '--name', '^Tovanel$'), 'the main window shown again')
      const handle = await waitFor(async () => (await driver.getAllWindowHandles()).find((h) => h !== page), 'the new page')
      await driver.switchTo().window(handle)
    }
    const handedSelection = () => driver.executeScript('return window.__TOVANEL_START__?.photos?.selected?.length ?? null')

    await hideAndShowAgain()
    await driver.wait(
      async () => (await dashboard()).selected.length === COLOURS.length,
      60000,
      'the selection on the new page',
    )
    assert.deepEqual(await dashboard(), before)
    // Saved after the first page's lists were read, the selection is read
    // again for this page; the next one gets this page's, with nothing
    // written since.
    assert.equal(await handedSelection(), COLOURS.length)
    await hideAndShowAgain()
    assert.equal(await handedSelection(), COLOURS.length)
    assert.deepEqual(await dashboard(), before)
  })
})
