// A start with a picture on its command line opens the viewer instead of the
// main window, and a second start with another picture hands it over.
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { copyFileSync, mkdirSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { fileURLToPath } from 'node:url'
import { binary, inPage, makeDataFolder, removeDataFolder, startProgram } from './harness.mjs'
import { waitFor, xdotool } from './screens.mjs'

const here = path.dirname(fileURLToPath(import.meta.url))
const logo = path.join(here, '..', '..', 'ui', 'public', 'myrtel.png')
const internals = 'window.__TOVANEL_INTERNALS__'

// The WebDriver handle of the window whose page address contains `part`, or
// with `exact`, ends in it.
async function windowWith(driver, part, exact = false) {
  for (const handle of await driver.getAllWindowHandles()) {
    await driver.switchTo().window(handle)
    const url = await driver.getCurrentUrl()
    if (exact ? url.endsWith(`/${part}`) : url.includes(part)) return handle
  }
  return null
}

describe('a start with a picture to view', () => {
  let appData
  let program
  let first
  let second
  before(async () => {
    appData = makeDataFolder()
    const pictures = path.join(appData, '사진')
    mkdirSync(pictures)
    first = path.join(pictures, '바다.png')
    second = path.join(pictures, 'second.PNG')
    copyFileSync(logo, first)
    copyFileSync(logo, second)
    program = await startProgram(appData, [first])
  })
  after(async () => {
    await program?.stop()
    removeDataFolder(appData)
  })

  it('opens the viewer with that path and an empty playlist', async () => {
    const { driver } = program
    const viewer = await waitFor(() => windowWith(driver, '?viewer='), 'the viewer window')
    await driver.switchTo().window(viewer)
    // No language is in memory before the main page has loaded the settings.
    assert.equal(await driver.getCurrentUrl(), 'app://localhost/index.html?viewer=1')
    assert.deepEqual(await inPage(driver, `return ${internals}.invoke('viewer_get_session')`), {
      ok: true,
      value: { current: first, playlist: [] },
    })
    const shown = await waitFor(() => xdotool('search', '--onlyvisible', '--name', '^Myrtel '), 'the viewer on screen')
    assert.equal(xdotool('getwindowname', shown.split('\n')[0]), 'Myrtel 이미지 보기')
  })

  it('answers the viewer its own commands and refuses it the others', async () => {
    const { driver } = program
    await driver.switchTo().window(await waitFor(() => windowWith(driver, '?viewer='), 'the viewer window'))
    const calls = [
      ['save_settings', { settings: {} }],
      ['set_screensaver_pin', { pin: '1234' }],
      ['logout', {}],
      ['sync_now', {}],
      ['get_bootstrap', {}],
      ['plugin:updater|check', {}],
      ['plugin:dialog|open', { directory: true, multiple: false }],
    ]
    for (const [command, args] of calls) {
      assert.deepEqual(await inPage(driver, `return ${internals}.invoke(args[0], args[1])`, command, args), {
        ok: false,
        error: `Command ${command} not allowed by ACL`,
      })
    }
    const listed = await inPage(driver, `return ${internals}.invoke('viewer_list_folder_images', { path: args[0] })`, first)
    assert.equal(listed.ok, true, listed.error)
  })

  it('does not show the main window, not even on its ready signal', async () => {
    const { driver } = program
    // A hidden page draws no frames, so it never sends the signal itself.
    await driver.switchTo().window(await windowWith(driver, 'index.html', true))
    assert.deepEqual(await inPage(driver, `return ${internals}.invoke('notify_main_ready', {})`), {
      ok: true,
      value: null,
    })
    await new Promise((resolve) => setTimeout(resolve, 300))
    assert.equal(xdotool('search', '--onlyvisible', '--name', '^Tovanel$'), '')
    assert.notEqual(xdotool('search', '--name', '^Tovanel$'), '', 'the main window exists')
  })

  it('takes a second start’s picture into the same window', async () => {
    const { driver } = program
    const handles = await driver.getAllWindowHandles()
    const child = spawn(binary, [second], {
      env: {
        ...process.env,
        APPDATA: appData,
        TOVANEL_CREDENTIAL_STORE: 'file',
        ASAN_OPTIONS: 'detect_leaks=0:abort_on_error=1',
      },
      stdio: 'ignore',
    })
    const code = await new Promise((resolve) => child.once('exit', resolve))
    assert.equal(code, 0)
    await driver.switchTo().window(await windowWith(driver, '?viewer='))
    await waitFor(async () => {
      const session = await inPage(driver, `return ${internals}.invoke('viewer_get_session')`)
      return session.value?.current === second
    }, 'the handed-over session')
    assert.deepEqual(await inPage(driver, `return ${internals}.invoke('viewer_get_session')`), {
      ok: true,
      value: { current: second, playlist: [] },
    })
    assert.equal((await driver.getAllWindowHandles()).length, handles.length)
  })
})
