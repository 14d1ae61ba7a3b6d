// Each test file runs on a virtual X display of its own, with a home and a
// runtime folder of its own, so that files can run side by side: monitors,
// root-window pixels, tray icons, the file chooser's recent files and the
// program's single-instance socket are never shared between two files. Every
// helper imports this first; what it sets holds for every process the file
// starts.
import { mkdirSync, mkdtempSync } from 'node:fs'
import { homedir, tmpdir } from 'node:os'
import path from 'node:path'
import { atEnd, endSync, removeFolder, spareDisplay, treeOf } from './processes.mjs'
import { startXvfb } from './xvfb.mjs'

// Caches (fonts, GStreamer's registry) stay shared: filling them anew in every
// file would cost seconds each.
const cache = process.env.XDG_CACHE_HOME ?? path.join(homedir(), '.cache')
const home = mkdtempSync(path.join(tmpdir(), 'tovanel-e2e-home-'))
const runtime = path.join(home, 'run')
mkdirSync(runtime, { mode: 0o700 })
const display = await startXvfb()
// The display and the home go last, once what ran on them has ended
// (processes.mjs).
spareDisplay(display.server.pid)
atEnd('display', () => endSync(treeOf(display.server)))
atEnd('folders', () => removeFolder(home))

Object.assign(process.env, {
  DISPLAY: display.name,
  HOME: home,
  XDG_RUNTIME_DIR: runtime,
  XDG_CONFIG_HOME: path.join(home, '.config'),
  XDG_DATA_HOME: path.join(home, '.local', 'share'),
  XDG_CACHE_HOME: cache,
})
// A virtual display has no GPU: WebKit's GPU painting threads would run on
// Mesa's software rasterizer, which now and then crashes in them (a
// SkiaGPUWorker segfault in swrast_dri.so), taking the page's web process and
// the WebDriver session with it. WebKit paints on the CPU instead.
process.env.WEBKIT_SKIA_ENABLE_CPU_RENDERING = '1'
// Neither a compositor nor a session bus of the desktop the run started from:
// a tray icon registered there would be shared by every file. Each program
// gets a session bus of the test's own instead (session-bus.mjs).
delete process.env.WAYLAND_DISPLAY
delete process.env.DBUS_SESSION_BUS_ADDRESS
// Those buses start no accessibility bus and no GVfs daemons: GTK and GIO
// are told not to look for them.
process.env.NO_AT_BRIDGE = '1'
process.env.GIO_USE_VFS = 'local'

export const displayName = display.name
export const displayNumber = display.number
