// A seeded guest's photos made wallpapers by `set_wallpaper` through the bridge
// of the real program, on a display with two monitors; what the tests read
// back: the root window's pixels and the wallpaper log.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { By, until } from 'selenium-webdriver'
import { binary, inPage, startProgram } from './harness.mjs'
import { solidPng, waitFor } from './screens.mjs'

const internals = 'window.__TOVANEL_INTERNALS__'
const seeder = path.join(path.dirname(binary), 'tests', 'programs', 'seed', 'tovanel-seed-photos')

// The first takes the display's one output, the second has none.
export const monitors = [
  { name: 'wp-left', rect: '960/254x1080/286+0+0', output: 'screen', x: 0, y: 0, width: 960, height: 1080 },
  { name: 'wp-right', rect: '960/254x1080/286+960+0', output: 'none', x: 960, y: 0, width: 960, height: 1080 },
]
export const colours = { red: [220, 30, 40], green: [30, 190, 60], blue: [20, 60, 210] }

// The colour of one pixel of the root window, read with xwd (32-bit Z pixmap).
export function rootPixel(x, y) {
  const dump = execFileSync('xwd', ['-root', '-silent'], { maxBuffer: 64 * 1024 * 1024 })
  const field = (i) => dump.readUInt32BE(i * 4)
  const [headerSize, , format, , , , , byteOrder, , , , bitsPerPixel, bytesPerLine] = Array.from(
    { length: 13 },
    (_, i) => field(i),
  )
  assert.equal(format, 2, 'a Z pixmap')
  assert.equal(bitsPerPixel, 32)
  const colourCount = field(19)
  const offset = headerSize + colourCount * 12 + y * bytesPerLine + x * 4
  const value = byteOrder === 0 ? dump.readUInt32LE(offset) : dump.readUInt32BE(offset)
  return [(value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff]
}

export function near(got, want, what) {
  const off = Math.max(...got.map((value, i) => Math.abs(value - want[i])))
  assert.ok(off <= 12, `${what}: ${JSON.stringify(got)} is not ${JSON.stringify(want)}`)
}

// Adds the two monitors, which the file's display keeps between clients
// (-noreset) until removeMonitors.
export function addMonitors() {
  for (const monitor of monitors) {
    execFileSync('xrandr', ['--setmonitor', monitor.name, monitor.rect, monitor.output])
  }
}

export function removeMonitors() {
  for (const monitor of monitors) {
    try {
      execFileSync('xrandr', ['--delmonitor', monitor.name])
    } catch {
      // already gone
    }
  }
}

export function wallpaperLog(appData) {
  return readFileSync(
    path.join(appData, 'com.tovanel.desktop', 'Tovanel', 'logs', 'wallpaper.log'),
    'utf8',
  )
}

// Saves the selection pane through its button and the confirmation, and waits
// until the page has the native side's answer: the save in the log, and the
// button enabled again and labelled `label`. "Change wallpaper now" uses the
// saved selection, not what the pane shows.
export async function saveSelection(driver, appData, label) {
  const find = (css) => driver.wait(until.elementLocated(By.css(css)), 60000, css)
  const saves = () => {
    try {
      return wallpaperLog(appData).split('selected_photos_save_input').length - 1
    } catch {
      return 0
    }
  }
  const before = saves()
  const button = '.photo-pane--selected .photo-pane__tools .btn.coral'
  await (await find(button)).click()
  await (await find('.msg-dialog--confirm .msg-dialog-confirm')).click()
  await waitFor(() => saves() > before, 'the save')
  const saveButton = await driver.findElement(By.css(button))
  await driver.wait(
    async () => (await saveButton.isEnabled()) && (await saveButton.getText()) === label,
    60000,
    'the save to end',
  )
}

// Monitor device path → { photo, rendered } of the job's "wallpaper_applied" lines.
export function appliedWallpapers(appData) {
  const applied = {}
  for (const match of wallpaperLog(appData).matchAll(
    /wallpaper_applied source=manual monitor=(\S+) .* photo_id=(\S+) .* rendered_path=(.+)$/gm,
  )) {
    applied[match[1]] = { photo: match[2], rendered: match[3] }
  }
  return applied
}

// Three photos of one colour each and one unreadable file, seeded as a guest's
// group; then the program started, in guest mode, the four selected and the
// job run. Returns the program and the job's reply.
export async function runWallpaperJob(appData, extraEnv = {}) {
  const pictures = path.join(appData, 'pictures')
  mkdirSync(pictures)
  const photos = {}
  for (const [name, colour] of Object.entries(colours)) {
    photos[name] = path.join(pictures, `${name}.png`)
    writeFileSync(photos[name], solidPng(90, 100, colour))
  }
  const unreadable = path.join(pictures, 'broken.png')
  writeFileSync(unreadable, 'no picture in here')
  execFileSync(
    seeder,
    [
      'guest-local',
      'seeded',
      `red=${photos.red}`,
      `green=${photos.green}`,
      `broken=${unreadable}`,
      `blue=${photos.blue}`,
    ],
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
  const program = await startProgram(appData, [], { env: extraEnv })
  const { driver } = program
  const guest = await inPage(driver, `return ${internals}.invoke('enter_guest_mode')`)
  assert.ok(guest.ok, guest.error)
  const saved = await inPage(
    driver,
    `return ${internals}.invoke('save_group_selected_photos', {
       groupId: 'seeded', photoIdsInOrder: ['red', 'green', 'broken', 'blue'] })`,
  )
  assert.ok(saved.ok, saved.error)
  // Six renders of a sanitizer build on a loaded machine.
  await driver.manage().setTimeouts({ script: 300000 })
  const result = await inPage(driver, `return ${internals}.invoke('set_wallpaper', {})`)
  return { program, result }
}
