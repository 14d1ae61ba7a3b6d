// The screensaver pages on two monitors: after the idle time each window plays
// its own monitor's rendered wallpaper, no other window of the program shows
// while it runs, and in PIN mode only the right PIN ends the screensaver on
// both, after which the main window is back where it was.
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { mkdirSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { binary, inPage, makeDataFolder, removeDataFolder, startProgram } from './harness.mjs'
import { waitFor, writeSolidPng, xdotool } from './screens.mjs'
import { keepScreenshot } from './screenshots.mjs'

const internals = 'window.__TOVANEL_INTERNALS__'
const seeder = path.join(path.dirname(binary), 'tests', 'programs', 'seed', 'rendered_images_seed')
const MONITORS = [
  ['tovanel-left', '960/254x1080/286+0+0', 'screen'],
  ['tovanel-right', '960/254x1080/286+960+0', 'none'],
]

const invoke = async (driver, command, args = {}) => {
  const answer = await inPage(driver, `return ${internals}.invoke(args[0], args[1])`, command, args)
  assert.equal(answer.ok, true, `${command}: ${answer.error}`)
  return answer.value
}

// The program's windows on screen, each as "id title".
function shownWindows(pid) {
  return xdotool('search', '--all', '--onlyvisible', '--pid', String(pid), '--name', '.')
    .split('\n')
    .filter(Boolean)
    .map((id) => `${id} ${xdotool('getwindowname', id)}`)
}

function geometry(window) {
  const shell = xdotool('getwindowgeometry', '--shell', window)
  const value = (key) => Number(new RegExp(`^${key}=(-?\\d+)$`, 'm').exec(shell)?.[1])
  return { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') }
}

// A start of the program beside the running one, as a user or a file manager
// makes it; resolves with its exit code.
function secondStart(appData, args) {
  const child = spawn(binary, args, {
    env: { ...process.env, APPDATA: appData, XDG_CONFIG_HOME: path.join(appData, 'config'), TOVANEL_CREDENTIAL_STORE: 'file', ASAN_OPTIONS: 'detect_leaks=0:abort_on_error=1' },
    stdio: 'ignore',
  })
  return new Promise((resolve) => child.once('exit', resolve))
}

async function screensaverHandles(driver) {
  const found = []
  for (const handle of await driver.getAllWindowHandles()) {
    await driver.switchTo().window(handle)
    const url = await driver.getCurrentUrl()
    const match = /[?&]screensaver=(\d+)/.exec(url)
    if (match) found.push({ handle, index: Number(match[1]), url })
  }
  return found.sort((a, b) => a.index - b.index)
}

describe('the screensaver pages on two monitors', () => {
  let appData
  let program
  let driver
  let mainHandle
  let programPid
  let mainWindow
  let mainPlace
  const shown = new Map()
  before(async () => {
    // The file's display keeps them between clients (-noreset). The program
    // reads the monitors when it connects, so they come first.
    for (const [name, geometry, output] of MONITORS) {
      execFileSync('xrandr', ['--setmonitor', name, geometry, output])
    }
    appData = makeDataFolder()
    program = await startProgram(appData)
    driver = program.driver
    mainHandle = await driver.getWindowHandle()
    await invoke(driver, 'enter_guest_mode')
    const bootstrap = await invoke(driver, 'get_bootstrap')
    const settings = { ...bootstrap.settings, screensaverEnabled: true, screensaverIdleMinutes: 1, screensaverPinEnabled: true }
    await invoke(driver, 'save_settings', { settings })
    await invoke(driver, 'set_screensaver_pin', { pin: '2580' })
    const monitors = await invoke(driver, 'load_monitor_summaries')
    assert.deepEqual(
      monitors.map((monitor) => [monitor.devicePath, monitor.left, monitor.width]),
      [
        ['xrandr:tovanel-left', 0, 960],
        ['xrandr:tovanel-right', 960, 960],
      ],
    )
    const folder = path.join(appData, 'com.tovanel.desktop', 'Tovanel', 'wallpaper', 'seeded')
    mkdirSync(folder, { recursive: true })
    const rows = monitors.map((monitor, at) => {
      const file = path.join(folder, `monitor-${monitor.logicalIndex}.png`)
      writeSolidPng(file, 960, 1080, at === 0 ? [190, 40, 40] : [40, 70, 190])
      shown.set(monitor.logicalIndex, file)
      return `${monitor.devicePath}=${file}`
    })
    const user = bootstrap.email ?? bootstrap.userName ?? 'guest-local'
    const seeded = execFileSync(seeder, [user, ...rows], {
      env: { ...process.env, APPDATA: appData, TOVANEL_CREDENTIAL_STORE: 'file', ASAN_OPTIONS: 'detect_leaks=0' },
      encoding: 'utf8',
    })
    assert.equal(seeded.trim(), 'seeded 2')
    programPid = Number(program.processes().find((line) => line.endsWith(' tovanel-desktop'))?.split(' ')[0])
    mainWindow = await waitFor(() => xdotool('search', '--onlyvisible', '--pid', String(programPid), '--name', '^Tovanel$').split('\n')[0], 'the main window')
    mainPlace = geometry(mainWindow)
  })
  after(async () => {
    await program?.stop()
    for (const [name] of MONITORS) {
      try {
        execFileSync('xrandr', ['--delmonitor', name], { stdio: 'ignore' })
      } catch {
        // not there
      }
    }
    if (appData) removeDataFolder(appData)
  })

  it('opens one window per monitor after the idle time, each playing its own wallpaper', async () => {
    // A minute without input, then at most one pass of the watcher.
    const windows = await waitFor(async () => {
      const found = await screensaverHandles(driver)
      return found.length === 2 ? found : null
    }, 'two screensaver windows', 2000)
    for (const { handle, index, url } of windows) {
      assert.match(url, new RegExp(`index\\.html\\?screensaver=${index}&pin=1`))
      await driver.switchTo().window(handle)
      const picture = await waitFor(
        () =>
          driver.executeScript(`
            const images = [...document.querySelectorAll('.screensaver-image')];
            if (images.length !== 1 || !images[0].complete || images[0].naturalWidth === 0) return null;
            const box = images[0].getBoundingClientRect();
            const show = document.querySelector('.screensaver-swiper').classList;
            return { src: decodeURIComponent(images[0].getAttribute('src')), width: box.width, height: box.height,
                     cursor: getComputedStyle(document.querySelector('.screensaver-root')).cursor,
                     started: show.contains('swiper-initialized') && (show.contains('swiper-fade') || show.contains('swiper-creative')) };`),
        `the picture of monitor ${index}`,
      )
      assert.ok(picture.src.endsWith(shown.get(index)), `${picture.src} on monitor ${index}`)
      // The slideshow library runs in the engine with one of the two effects.
      assert.deepEqual([picture.width, picture.height, picture.cursor, picture.started], [960, 1080, 'none', true])
      await keepScreenshot(driver, `screensaver-monitor-${index}`)
    }
  })

  it('answers the screensaver windows their own commands and refuses them the others', async () => {
    for (const { handle } of await screensaverHandles(driver)) {
      await driver.switchTo().window(handle)
      for (const [command, args] of [
        ['save_settings', { settings: {} }],
        ['set_screensaver_pin', { pin: '1111' }],
        ['logout', {}],
        ['sync_now', {}],
        ['get_bootstrap', {}],
        ['viewer_get_session', {}],
      ]) {
        assert.deepEqual(await inPage(driver, `return ${internals}.invoke(args[0], args[1])`, command, args), {
          ok: false,
          error: `Command ${command} not allowed by ACL`,
        })
      }
      assert.equal(await invoke(driver, 'screensaver_active'), true)
      // Its own event it may hear; the main window's not.
      assert.equal(typeof (await invoke(driver, 'plugin:event|listen', { event: 'screensaver-stopped' })), 'number')
      assert.deepEqual(
        await inPage(driver, `return ${internals}.invoke('plugin:event|listen', { event: 'bootstrap_updated' })`),
        { ok: false, error: 'Event bootstrap_updated not allowed by ACL' },
      )
    }
    // The PIN stays the one set: the next case ends the screensaver with it.
  })

  it('shows no other window for a second start, a file opened with the program, an activation or Alt+Tab', async () => {
    const picture = path.join(appData, 'opened.png')
    writeSolidPng(picture, 64, 48, [20, 160, 60])
    assert.equal(await secondStart(appData, []), 0)
    assert.equal(await secondStart(appData, [picture]), 0)
    // What a panel's task button asks; a window off screen is not activated.
    xdotool('windowactivate', mainWindow)
    xdotool('key', 'alt+Tab')
    // The viewer's page is made for the file, hidden: the hand-overs before
    // it have been served by then.
    await waitFor(async () => (await driver.getAllWindowHandles()).length === 4, 'the viewer made for the file')
    const covers = shownWindows(programPid)
    assert.equal(covers.length, 2, covers.join('; '))
    for (const window of covers) assert.match(window, / Myrtel Screensaver$/)
    assert.equal(await invoke(driver, 'screensaver_active'), true)
  })

  it('shows the PIN card centred, an error line on a wrong PIN, the wait after five, and ends everywhere on the right one', async () => {
    const windows = await screensaverHandles(driver)
    const { handle } = windows[0]
    await driver.switchTo().window(handle)
    await driver.actions().sendKeys('1').perform()
    const card = await waitFor(
      () =>
        driver.executeScript(`
          const card = document.querySelector('.screensaver-pin-card');
          if (!card) return null;
          const box = card.getBoundingClientRect();
          return { x: box.left + box.width / 2, y: box.top + box.height / 2, filled: document.querySelectorAll('.screensaver-pin-dot.filled').length };`),
      'the PIN card',
    )
    // Centred on its own monitor's window, within layout rounding.
    assert.ok(Math.abs(card.x - 480) < 1 && Math.abs(card.y - 540) < 1, JSON.stringify(card))
    assert.equal(card.filled, 1)
    await driver.actions().sendKeys('111').perform()
    await waitFor(
      () => driver.executeScript("return document.querySelector('.screensaver-pin-error')?.textContent"),
      'the wrong-PIN line',
    )
    assert.equal(await driver.executeScript("return document.querySelectorAll('.screensaver-pin-dot.filled').length"), 0)
    await keepScreenshot(driver, 'screensaver-pin-card')
    // The other window saw none of it.
    await driver.switchTo().window(windows[1].handle)
    assert.equal(await driver.executeScript("return document.querySelector('.screensaver-pin-card') === null"), true)
    await driver.switchTo().window(handle)
    // Four more wrong PINs make five in a row: the next try, even the right
    // PIN, is refused, and the card counts the wait down.
    const dots = () => driver.executeScript("return document.querySelectorAll('.screensaver-pin-dot.filled').length")
    const checks = () => program.commands().filter((name) => name === 'verify_screensaver_pin').length
    assert.equal(checks(), 1)
    for (let wrong = 2; wrong <= 5; wrong += 1) {
      await driver.actions().sendKeys('1111').perform()
      await waitFor(async () => checks() === wrong && (await dots()) === 0, `wrong PIN ${wrong} answered`)
    }
    await driver.actions().sendKeys('2580').perform()
    const secondsLeft = async () => {
      const line = await driver.executeScript("return document.querySelector('.screensaver-pin-wait')?.textContent ?? null")
      return line === null ? null : Number(/\d+/.exec(line)?.[0])
    }
    const first = await waitFor(secondsLeft, 'the wait shown')
    assert.ok(first > 0 && first <= 30, `${first} s`)
    await keepScreenshot(driver, 'screensaver-pin-wait')
    await waitFor(async () => {
      const now = await secondsLeft()
      return now !== null && now < first
    }, 'the wait counting down')
    assert.equal((await driver.getAllWindowHandles()).length, 4)
    await waitFor(async () => (await secondsLeft()) === null, 'the end of the wait', 20 * (first + 10))
    await driver.actions().sendKeys('2580').perform()
    await waitFor(async () => (await driver.getAllWindowHandles()).length === 2, 'every screensaver window closed')
    // What waited comes now: the main window where it was, and the viewer.
    await waitFor(() => xdotool('search', '--onlyvisible', '--pid', String(programPid), '--name', '^Tovanel$').split('\n')[0] === mainWindow, 'the main window back')
    assert.deepEqual(geometry(mainWindow), mainPlace)
    await waitFor(() => shownWindows(programPid).length === 2, 'the main window and the viewer shown')
    await driver.switchTo().window(mainHandle)
    // The main page has no business with the screensaver's own commands.
    assert.deepEqual(await inPage(driver, `return ${internals}.invoke('screensaver_active', {})`), {
      ok: false,
      error: 'Command screensaver_active not allowed by ACL',
    })
    // WebDriver lets a page's handle go as the page asks to close; its window
    // goes a moment later, when the shell is told.
    await waitFor(() => xdotool('search', '--name', '^Myrtel Screensaver$') === '', 'the screensaver windows gone from the display')
  })
})
