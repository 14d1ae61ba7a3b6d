// Each test file runs on a virtual X display of its own, with a home and a
// runtime folder of its own, so that files can run side by side: monitors,
// root-window pixels, tray icons, the file chooser's recent files and the
// program's single-instance socket are never shared between two files. Every
// helper imports this first; what it sets holds for every process the file
// starts.
import { spawn } from 'node:child_process'
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs'
import { homedir, tmpdir } from 'node:os'
import path from 'node:path'

async function startDisplay() {
  // The display dies with this process however it ends (a runner's timeout
  // kills it): setpriv asks the kernel for that.
  const server = spawn(
    'setpriv',
    ['--pdeathsig', 'KILL', '--', 'Xvfb', '-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp', '-noreset'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] },
  )
  const number = await new Promise((resolve, reject) => {
    let said = ''
    server.stdio[3].on('data', (chunk) => {
      said += chunk
      if (said.includes('\n')) resolve(said.trim())
    })
    server.once('error', reject)
    server.once('exit', (code) => reject(new Error(`Xvfb ended early (${code})`)))
  })
  server.stdio[3].destroy()
  // The display is not what keeps the test's event loop alive.
  server.unref()
  return { server, name: `:${number}` }
}

// Caches (fonts, GStreamer's registry) stay shared: filling them anew in every
// file would cost seconds each.
const cache = process.env.XDG_CACHE_HOME ?? path.join(homedir(), '.cache')
const home = mkdtempSync(path.join(tmpdir(), 'tovanel-e2e-home-'))
const runtime = path.join(home, 'run')
mkdirSync(runtime, { mode: 0o700 })
const display = await startDisplay()
process.on('exit', () => {
  display.server.kill('SIGKILL')
  rmSync(home, { recursive: true, force: true })
})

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
// a tray icon registered there would be shared by every file.
delete process.env.WAYLAND_DISPLAY
delete process.env.DBUS_SESSION_BUS_ADDRESS

export const displayName = display.name
