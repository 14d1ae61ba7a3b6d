// `set_wallpaper` on an XFCE session: each monitor's xfconf property names a
// copy of the picture rendered for it, and a session whose xfconfd cannot be
// reached leaves its per-monitor errors in wallpaper.log.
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
} from './wallpaper_run.mjs'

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

  it("points each monitor's property at a copy of its own rendered picture", () => {
    assert.ok(result.ok, result.error)
    const applied = appliedWallpapers(appData)
    const shown = monitors.map((monitor) => {
      const file = property(
        bus.address,
        `/backdrop/screen0/monitor${monitor.name}/workspace0/last-image`,
      )
      const { rendered } = applied[`xrandr:${monitor.name}`]
      assert.notEqual(file, rendered, 'the desktop gets a copy of its own')
      assert.ok(readFileSync(file).equals(readFileSync(rendered)), `${monitor.name}: ${file}`)
      return file
    })
    assert.notEqual(shown[0], shown[1])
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

  it('still succeeds and logs the error of each monitor to wallpaper.log', () => {
    assert.ok(result.ok, result.error)
    const log = wallpaperLog(appData)
    for (const monitor of monitors) {
      assert.match(log, new RegExp(`\\] failed to set wallpaper for monitor xrandr:${monitor.name} rect=`))
    }
  })
})
