// The main page's update dialog against an update channel on loopback: what a
// silent check offers, "later" and "skip" across page loads, and the download's
// numbers in the dialog. The package stops halfway, so nothing is installed.
import assert from 'node:assert/strict'
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { By, until } from 'selenium-webdriver'
import { MESSAGES } from '../../ui/src/i18n/messages/index.js'
import { makeDataFolder, removeDataFolder, startProgram } from './harness.mjs'
import { enterAsGuest, passOffers, waitFor } from './screens.mjs'
import { keepScreenshot } from './screenshots.mjs'
import { makeUpdateKeys, releaseDocument, serveUpdates, signPackage, stagePackage } from './update-server.mjs'

const MIB = 1024 * 1024
const PACKAGE_SIZE = 5 * MIB
const SENT_BEFORE_STOP = MIB
const NOTES = 'Faster wallpapers\nFewer clicks'

const find = (driver, css, wait = 60000) => driver.wait(until.elementLocated(By.css(css)), wait, css)
const text = (driver, css) => driver.executeScript(`return document.querySelector(arguments[0])?.textContent ?? null`, css)
const fill = (template, params) => template.replace(/\{(\w+)\}/g, (_, name) => params[name])

// Notes every update dialog the page shows from now on, however briefly.
const watchForDialog = (driver) =>
  driver.executeScript(`
    window.__updateDialogs = 0;
    new MutationObserver(() => {
      if (document.querySelector('.update-dialog')) window.__updateDialogs += 1;
    }).observe(document.body, { childList: true, subtree: true });`)

describe('the update dialog of the main page', () => {
  let work
  let server
  let program
  let driver
  let t
  let openManifest
  let stopPackage
  const manifestOpen = new Promise((resolve) => (openManifest = resolve))
  const packageStopped = new Promise((resolve) => (stopPackage = resolve))
  const install = () => path.join(work, 'opt', 'tovanel')
  const checks = () => server.requests.filter((url) => url === '/update/latest.json').length

  before(async () => {
    work = makeDataFolder()
    const appData = path.join(work, 'appdata')
    mkdirSync(appData)
    const keys = makeUpdateKeys(work)
    stagePackage(install(), 'old')
    const packageFile = path.join(work, 'new.tar')
    writeFileSync(packageFile, Buffer.alloc(PACKAGE_SIZE, 7))
    const signature = signPackage(keys, packageFile, '1.0.4')
    server = await serveUpdates(keys, async (request, response, base) => {
      if (request.url === '/update/latest.json') {
        // The first answer waits until the dashboard shows, so that the
        // dialog does not cover the gates on the way in.
        await manifestOpen
        response.setHeader('Content-Type', 'application/json')
        response.end(JSON.stringify(releaseDocument('1.0.4', NOTES, `${base}/new.tar`, signature)))
      } else if (request.url === '/new.tar') {
        response.setHeader('Content-Length', PACKAGE_SIZE)
        response.write(readFileSync(packageFile).subarray(0, SENT_BEFORE_STOP))
        await packageStopped
        response.destroy()
      } else {
        response.statusCode = 404
        response.end()
      }
    })
    program = await startProgram(appData, [], { binary: path.join(install(), 'tovanel-desktop'), env: server.env })
    driver = program.driver
    const browser = String(await driver.executeScript('return navigator.language')).toLowerCase()
    t = (key) => MESSAGES[['ko', 'ja', 'zh'].find((code) => browser.startsWith(code)) ?? 'en'][key]
  })

  after(async () => {
    openManifest()
    stopPackage()
    await program?.stop()
    server?.close()
    removeDataFolder(work)
  })

  // A manual check from the top bar, and the dialog it opens.
  const checkByHand = async () => {
    const before = checks()
    await (await find(driver, '.topbar-actions .btn.ghost:nth-child(3)')).click()
    await waitFor(() => checks() > before, 'the manual check')
    return find(driver, '.update-dialog .update-dialog-footer', 60000)
  }

  // The page loaded again, as on the next start: its silent check runs and is
  // answered, and no dialog shows.
  const reloadAndCheckSilently = async () => {
    const before = checks()
    await driver.navigate().refresh()
    await watchForDialog(driver)
    await passOffers(driver)
    await waitFor(() => checks() > before, 'the silent check', 1200)
    // The answer has reached the page once its check no longer runs.
    await waitFor(
      async () => (await text(driver, '.topbar-actions .btn.ghost:nth-child(3)')) === t('wallpaper.update'),
      'the silent check answered',
    )
    assert.equal(await driver.executeScript('return window.__updateDialogs'), 0)
    assert.deepEqual(await driver.findElements(By.css('.update-dialog')), [])
  }

  const footerButton = async (index) =>
    (await driver.findElements(By.css('.update-dialog .update-dialog-footer button')))[index]

  it('the silent check offers the new version with its notes', async () => {
    await enterAsGuest(driver)
    openManifest()
    await find(driver, '.update-dialog .update-dialog-footer', 60000)
    assert.equal(await text(driver, '.update-dialog-title'), t('update.modalTitle'))
    assert.equal(
      await text(driver, '.update-dialog-version'),
      fill(t('update.versionFromTo'), { current: '1.0.3', next: '1.0.4' }),
    )
    assert.equal(await text(driver, '.update-dialog-notes-title'), t('update.notesTitle'))
    assert.equal(await text(driver, '.update-dialog-notes'), NOTES)
    const labels = await driver.executeScript(
      `return Array.from(document.querySelectorAll('.update-dialog-footer button')).map((b) => b.textContent)`,
    )
    assert.deepEqual(labels, [t('update.actionSkip'), t('update.actionLater'), t('update.actionInstallNow')])
    await keepScreenshot(driver, 'update-offered')
  })

  it('"later" keeps the next silent check quiet; a manual check still shows the update', async () => {
    const pressed = Date.now()
    await (await footerButton(1)).click()
    await driver.wait(async () => (await driver.findElements(By.css('.update-dialog'))).length === 0, 60000)
    const stored = Number(await driver.executeScript(`return localStorage.getItem('myrtel_updater_dismissed_at')`))
    assert.ok(stored >= pressed - 1000 && stored <= Date.now() + 1000, `dismissed at ${stored}`)
    await reloadAndCheckSilently()
    await checkByHand()
    assert.equal(await text(driver, '.update-dialog-version'), fill(t('update.versionFromTo'), { current: '1.0.3', next: '1.0.4' }))
  })

  it('a skipped version stays silent without a snooze, but a manual check shows it', async () => {
    await (await footerButton(0)).click()
    await driver.wait(async () => (await driver.findElements(By.css('.update-dialog'))).length === 0, 60000)
    assert.equal(await driver.executeScript(`return localStorage.getItem('myrtel_updater_skipped_version')`), '1.0.4')
    // Only the skip holds the update back from now on.
    await driver.executeScript(`localStorage.removeItem('myrtel_updater_dismissed_at')`)
    await reloadAndCheckSilently()
    await checkByHand()
  })

  it('installing shows the download in megabytes, and a broken download its text', async () => {
    await (await footerButton(2)).click()
    const progress = fill(t('update.downloading'), { downloaded: '1.0', total: '5.0' })
    await driver.wait(
      async () => (await text(driver, '.update-dialog-progress-label')) === progress,
      60000,
      progress,
    )
    // A fifth of the package: the bar at a fifth, the versions still named, no way out.
    assert.equal(
      await driver.executeScript(`return document.querySelector('.update-dialog .progress-fill').style.width`),
      '20%',
    )
    assert.equal(await text(driver, '.update-dialog-version'), fill(t('update.versionFromTo'), { current: '1.0.3', next: '1.0.4' }))
    assert.deepEqual(await driver.findElements(By.css('.update-dialog button')), [])
    await keepScreenshot(driver, 'update-downloading')

    stopPackage()
    const error = await find(driver, '.update-dialog .update-dialog-error', 60000)
    assert.ok((await error.getAttribute('textContent')).startsWith(t('errors.UPDATE_DOWNLOAD_FAILED').split('{')[0]))
    await (await find(driver, '.update-dialog .update-dialog-close-btn')).click()
    await driver.wait(async () => (await driver.findElements(By.css('.update-dialog'))).length === 0, 60000)
    // The running copy stays as it was.
    assert.equal(readFileSync(path.join(install(), 'release.txt'), 'utf8'), 'old')
  })
})
