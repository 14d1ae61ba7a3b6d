// `set_wallpaper` on an XFCE session: the xfconf property of the monitor's
// output names a copy of the picture rendered for it (the monitor without an
// output is left to the root window), and a session whose xfconfd cannot be
// reached fails the job, naming the desktop's settings service, with each
// monitor and the cause in wallpaper.log.
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { mkdirSync, readFileSync } from 'node:fs'
import path from 'node:path'
import { createInterface } from 'node:readline'
import { after, before, describe, it } from 'node:test'
import { makeDataFolder, removeDataFolder } from './harness.mjs'
import {
  addMonitors,
  appliedWallpapers,
  monitors,
  removeMonitors,
  runWallpaperJob,
  wallpaperLog,
} from './wallpaper-run.mjs'

// A session bus of the test's own; xfconfd starts on it when first called and
// keeps its settings below `home`.
async function privateBus(home) {
  mkdirSync(path.join(home, 'config'), { recursive: true })
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address'], {
    env: { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, 'config') },
    stdio: ['ignore', 'pipe', 'inherit'],
  })
  const lines = createInterface({ input: daemon.stdout })
  const address = await new Promise((resolve, reject) => {
    lines.once('line', resolve)
    daemon.once('exit', () => reject(new Error('dbus-daemon ended early')))
  })
  return { daemon, address }
}

function property(address, name) {
  return execFileSync('xfconf-query', ['-c', 'xfce4-desktop', '-p', name], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
    encoding: 'utf8',
  }).trim()
}

describe('set_wallpaper on XFCE', () => {
  let appData
  let bus
  let program
  let result
  before(async () => {
    addMonitors()
    appData = makeDataFolder()
    bus = await privateBus(path.join(appData, 'session'))
    ;({ program, result } = await runWallpaperJob(appData, {
      XDG_CURRENT_DESKTOP: 'XFCE',
      DBUS_SESSION_BUS_ADDRESS: bus.address,
    }))
  })
  after(async () => {
    await program?.stop()
    bus?.daemon.kill()
    removeDataFolder(appData)
    removeMonitors()
  })

  it("points the output's property at a copy of its monitor's rendered picture", () => {
    assert.ok(result.ok, result.error)
    const applied = appliedWallpapers(appData)
    // wp-left shows on the display's one output, "screen"; wp-right on none.
    const file = property(bus.address, '/backdrop/screen0/monitorscreen/workspace0/last-image')
    const { rendered } = applied['xrandr:wp-left']
    assert.notEqual(file, rendered, 'the desktop gets a copy of its own')
    assert.ok(readFileSync(file).equals(readFileSync(rendered)), file)
    const listed = execFileSync('xfconf-query', ['-c', 'xfce4-desktop', '-l'], {
      env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address },
      encoding: 'utf8',
    })
    for (const monitor of monitors) assert.ok(!listed.includes(`monitor${monitor.name}/`), listed)
    assert.notEqual(applied['xrandr:wp-left'].photo, applied['xrandr:wp-right'].photo)
  })
})

describe('set_wallpaper on XFCE without xfconfd', () => {
  let appData
  let program
  let result
  before(async () => {
    addMonitors()
    appData = makeDataFolder()
    ;({ program, result } = await runWallpaperJob(appData, {
      XDG_CURRENT_DESKTOP: 'XFCE',
      DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(appData, 'no-bus')}`,
    }))
  })
  after(async () => {
    await program?.stop()
    removeDataFolder(appData)
    removeMonitors()
  })

  it("fails naming the desktop's settings service, its cause and what to do, having tried every monitor", () => {
    assert.ok(!result.ok)
    const error = JSON.parse(result.error)
    assert.equal(error.code, 'WALLPAPER_DESKTOP_NOT_SET')
    assert.equal(error.params.monitor, undefined)
    assert.match(error.params.cause, /^no session bus: /)
    assert.equal(error.params.adviceKey, 'errors.DESKTOP_ADVICE_SETTINGS_SERVICE')
    const log = wallpaperLog(appData)
    assert.match(log, /\] failed to set wallpaper for monitor xrandr:wp-left rect=\(0, 0, 960x1080\): no session bus: /)
    // wp-right, beyond XFCE's window, takes its picture on the root window all the same.
    assert.match(log, /\] wallpaper_stage=windows_apply_monitor_completed index=2 monitor=xrandr:wp-right\n/)
  })
})
