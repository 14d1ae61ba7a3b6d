// The program under a real window manager, xfwm4 with its compositor, as on an
// XFCE desktop: a start whose main window the manager frames, and GTK's folder
// chooser opening in the user's pictures folder with its Select button ready.
// No case may see the program (or WebKit's processes) print a GLib CRITICAL.
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { mkdirSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { waitForDialog } from './file-dialog.mjs'
import { criticals, inPage, makeDataFolder, removeDataFolder, startProgram } from './harness.mjs'
import { endProcess } from './processes.mjs'
import { sessionBusFor } from './session-bus.mjs'
import { waitFor, xdotool } from './screens.mjs'

// xfwm4's own settings, as a desktop session keeps them: the compositor on,
// without waiting on a vertical blank that a virtual display does not have.
const XFWM4_SETTINGS = `<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfwm4" version="1.0">
  <property name="general" type="empty">
    <property name="use_compositing" type="bool" value="true"/>
    <property name="vblank_mode" type="string" value="off"/>
  </property>
</channel>
`

function xprop(...args) {
  try {
    return execFileSync('xprop', args, { encoding: 'utf8' })
  } catch {
    return ''
  }
}

// xfwm4 on this file's display, with a session bus for its settings; resolves
// once it has taken the screen.
async function startXfwm4() {
  const channels = path.join(process.env.XDG_CONFIG_HOME, 'xfce4', 'xfconf', 'xfce-perchannel-xml')
  mkdirSync(channels, { recursive: true })
  writeFileSync(path.join(channels, 'xfwm4.xml'), XFWM4_SETTINGS)
  const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: sessionBusFor(process.env) }
  const manager = spawn('xfwm4', [], { env, stdio: 'ignore' })
  await waitFor(() => {
    if (manager.exitCode !== null) throw new Error(`xfwm4 ended at start (${manager.exitCode})`)
    return /window id/.test(xprop('-root', '_NET_SUPPORTING_WM_CHECK'))
  }, 'xfwm4 to take the screen')
  return manager
}

describe('under xfwm4', () => {
  let appData
  let program
  let driver
  let wm
  let pictures
  before(async () => {
    wm = await startXfwm4()
    appData = makeDataFolder()
    // The pictures folder as the desktop names it; the program's own
    // configuration folder holds the setting.
    pictures = path.join(process.env.HOME, 'Bilder')
    mkdirSync(pictures, { recursive: true })
    mkdirSync(path.join(appData, 'config'), { recursive: true })
    writeFileSync(path.join(appData, 'config', 'user-dirs.dirs'), 'XDG_PICTURES_DIR="$HOME/Bilder"\n')
    program = await startProgram(appData)
    driver = program.driver
  })
  after(async () => {
    await program?.stop()
    await endProcess(wm)
    removeDataFolder(appData)
  })

  it('starts with its main window framed by the manager, printing no CRITICAL', async () => {
    const main = await waitFor(() => xdotool('search', '--onlyvisible', '--name', '^Tovanel$').split('\n')[0], 'the main window')
    // What a manager that frames a window says of it.
    await waitFor(() => /= \d+, \d+, \d+, \d+/.test(xprop('-id', main, '_NET_FRAME_EXTENTS')), 'the main window framed')
    assert.deepEqual(criticals(program.logged()), [])
  })

  it('opens the folder chooser in the pictures folder, where Select takes it, printing no CRITICAL', async () => {
    // Asked without waiting here: the answer comes once the chooser closes.
    await driver.executeScript(
      `window.__TOVANEL_INTERNALS__.invoke('plugin:dialog|open', { directory: true, multiple: false, title: 'Pick a folder' })
         .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }))
         .then((answer) => { window.__chosenFolder = answer })`,
    )
    const dialog = await waitForDialog('Pick a folder')
    await waitFor(() => {
      xdotool('windowactivate', '--sync', dialog)
      return xdotool('getactivewindow') === dialog
    }, 'the chooser to have the keyboard')
    // Select, as a click on it would; a chooser that shows no folder keeps it
    // greyed. Keys sent while the chooser still settles can be lost: pressed
    // again now and then while it stays.
    let polls = 0
    const chosen = await waitFor(async () => {
      const answer = await driver.executeScript('return window.__chosenFolder ?? null')
      if (!answer && polls++ % 20 === 0 && xdotool('getactivewindow') === dialog) xdotool('key', 'alt+s')
      return answer
    }, 'the chooser to answer')
    assert.deepEqual(chosen, { ok: true, value: pictures })
    // Whatever the chooser's end left queued has run before the next reply.
    assert.equal((await inPage(driver, `return window.__TOVANEL_INTERNALS__.invoke('plugin:app|version')`)).ok, true)
    assert.deepEqual(criticals(program.logged()), [])
  })
})
