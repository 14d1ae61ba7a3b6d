// The program as a desktop user meets it: its tray icon in a real XEmbed tray,
// the main window, a second start that hands over, and quitting from the tray.
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { binary, criticals, descendants, keepOutput, makeDataFolder, ownEnv, removeDataFolder } from './harness.mjs'
import { closeWindow, pause, waitFor, xdotool } from './screens.mjs'

// The exit code, or null when the process is still running after `limit` ms.
function exitOf(child, limit = 60000) {
  return new Promise((resolve) => {
    if (child.exitCode !== null) return resolve(child.exitCode)
    const timer = setTimeout(() => resolve(null), limit)
    child.once('exit', (code) => {
      clearTimeout(timer)
      resolve(code)
    })
  })
}

function geometry(window) {
  const shell = xdotool('getwindowgeometry', '--shell', window)
  const value = (key) => Number(new RegExp(`^${key}=(-?\\d+)$`, 'm').exec(shell)?.[1])
  return { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') }
}

// The program's main window while it is on screen ('' when it is not), by
// its class and its title: by its title alone it would find the tray icon
// too, which is titled the same, and by its class alone the icon's tooltip,
// up while the pointer rests on the icon.
function mainWindowShown(pid) {
  const visible = (...match) =>
    xdotool('search', '--all', '--onlyvisible', '--pid', String(pid), ...match).split('\n').filter(Boolean)
  const titled = visible('--name', '^Tovanel$')
  return visible('--classname', '^tovanel-desktop$')
    .filter((id) => titled.includes(id))
    .join('\n')
}

describe('the program on a desktop with a system tray', () => {
  let appData
  let tray
  let program
  let env
  // What the program and the second start write on standard error, all of
  // it: no case may see either print a GLib CRITICAL.
  const said = []
  const printedCriticals = () => said.flatMap((text) => criticals(text()))
  const start = () => {
    const child = spawn(binary, [], { env, stdio: ['ignore', 'ignore', 'pipe'] })
    said.push(keepOutput(child, Infinity))
    return child
  }
  const shown = () => mainWindowShown(program.pid)
  // WebKit's page process, its name cut to 15 characters.
  const webProcess = () => descendants(program.pid).some((line) => line.endsWith(' WebKitWebProces'))
  // Closes the main window to the tray as the user closes it, and again each
  // time it is shown while its page is still there (the page's ready signal,
  // sent after its first frame, shows it), until it is hidden and its page let
  // go: a page let go sends nothing more.
  const closeToTray = (what) =>
    waitFor(() => {
      const again = shown()
      if (again) closeWindow(again)
      return !again && !webProcess()
    }, what)
  before(async () => {
    appData = makeDataFolder()
    // Hidden, the main window lets its page go after 2 s.
    env = ownEnv(appData, { TOVANEL_VIEW_RELEASE_MS: '2000' })
    // trayer now and then dies at start on a fresh display: start it again.
    for (let attempt = 0; attempt < 3; attempt += 1) {
      tray = spawn('trayer', ['--edge', 'top', '--align', 'right', '--width', '10', '--height', '32'], {
        stdio: 'ignore',
      })
      const up = await waitFor(
        () => (tray.exitCode !== null || tray.signalCode !== null ? 'ended' : xdotool('search', '--classname', 'trayer') && 'up'),
        'the system tray',
      )
      if (up === 'up') break
      if (attempt === 2) throw new Error('trayer ended at start three times')
    }
    program = start()
  })
  after(() => {
    if (program?.exitCode === null) program.kill('SIGKILL')
    tray?.kill()
    removeDataFolder(appData)
  })

  it('shows its tray icon and its main window', async () => {
    const icon = await waitFor(
      () => xdotool('search', '--classname', 'myrtel-main-tray').split('\n')[0],
      'the tray icon',
    )
    const area = geometry(icon)
    assert.ok(area.width > 0 && area.height > 0, JSON.stringify(area))
    await waitFor(shown, 'the main window')
    assert.deepEqual(printedCriticals(), [])
  })

  it('hands a second start over to the running instance, which exits 0 and shows its main window', async () => {
    // Hidden first, so that the window coming up is the hand-over's doing.
    await closeToTray('the main window closed to the tray, its page let go')
    const second = start()
    assert.equal(await exitOf(second), 0)
    assert.equal(program.exitCode, null, 'the first instance keeps running')
    // The second start ends once it has sent its hand-over, before the running
    // instance acts on it: a show still to come would undo the next case's close.
    await waitFor(shown, 'the main window shown by the hand-over')
    assert.deepEqual(printedCriticals(), [])
  })

  it('gets its page ready as the pointer comes onto the tray icon, and lets it go when no click follows', async () => {
    xdotool('mousemove', '5', '600')
    await closeToTray('the main window closed to the tray, its page let go')
    const area = geometry(xdotool('search', '--classname', 'myrtel-main-tray').split('\n')[0])
    xdotool('mousemove', String(area.x + Math.floor(area.width / 2)), String(area.y + Math.floor(area.height / 2)))
    await waitFor(webProcess, 'a page made as the pointer came onto the icon')
    assert.equal(shown(), '', 'the window stays hidden')
    xdotool('mousemove', '5', '600')
    await waitFor(() => !webProcess(), 'the page let go again with no click')
    assert.equal(shown(), '')
    assert.deepEqual(printedCriticals(), [])
  })

  it('shows the hidden main window on a left click and quits with 0 from the tray menu', async () => {
    if (shown()) closeWindow(shown())
    await waitFor(() => !shown(), 'the main window closed to the tray')
    const icon = xdotool('search', '--classname', 'myrtel-main-tray').split('\n')[0]
    const area = geometry(icon)
    const x = String(area.x + Math.floor(area.width / 2))
    const y = String(area.y + Math.floor(area.height / 2))
    xdotool('mousemove', x, y, 'click', '1')
    await waitFor(shown, 'the main window shown by the click')
    // The menu opens on the right button; its last item is Quit. A slow
    // (sanitizer) build may take a moment to map the menu: keys that found
    // none leave the main window up, and the try is made again. Quitting
    // takes the window away at once; the process may take longer to end.
    let quitting = false
    for (let attempt = 0; attempt < 10 && !quitting; attempt += 1) {
      xdotool('mousemove', x, y, 'click', '3')
      await pause(1000)
      xdotool('key', 'Up', 'Return')
      quitting = await waitFor(() => program.exitCode !== null || !shown(), 'the program quitting', 60).then(
        () => true,
        () => false,
      )
    }
    assert.equal(await exitOf(program), 0)
    assert.deepEqual(printedCriticals(), [])
  })
})

describe('a start whose database cannot be opened', () => {
  it('says so on standard error and exits 101', async () => {
    const appData = makeDataFolder()
    try {
      // A database file without its passphrase entry: set-up must stop, not
      // make a new passphrase.
      const db = path.join(appData, 'com.tovanel.desktop', 'Tovanel', 'db')
      mkdirSync(db, { recursive: true })
      writeFileSync(path.join(db, 'tovanel_desktop.db'), Buffer.alloc(4096, 7))
      const child = spawn(binary, [], {
        env: ownEnv(appData),
        stdio: ['ignore', 'ignore', 'pipe'],
      })
      let errors = ''
      child.stderr.on('data', (chunk) => {
        errors += chunk
      })
      assert.equal(await exitOf(child), 101)
      assert.match(errors, /^Failed to setup app: .+$/m)
    } finally {
      removeDataFolder(appData)
    }
  })
})

// Collects what a child writes to standard error.
function stderrOf(child) {
  const text = { value: '' }
  child.stderr.on('data', (chunk) => {
    text.value += chunk
  })
  return text
}

describe('a start without a display', () => {
  it('says so in one line and exits 101', async () => {
    const appData = makeDataFolder()
    try {
      const env = ownEnv(appData)
      delete env.DISPLAY
      delete env.WAYLAND_DISPLAY
      const child = spawn(binary, [], { env, stdio: ['ignore', 'ignore', 'pipe'] })
      const errors = stderrOf(child)
      assert.equal(await exitOf(child), 101)
      assert.match(errors.value, /^Failed to run app: cannot open display[^\n]*\n$/)
    } finally {
      removeDataFolder(appData)
    }
  })
})

describe('a session that ends the program', () => {
  for (const signal of ['SIGTERM', 'SIGINT']) {
    it(`quits on ${signal} as from the tray: everything shut down, exit code 0`, async () => {
      const appData = makeDataFolder()
      const program = spawn(binary, [], { env: ownEnv(appData), stdio: ['ignore', 'ignore', 'inherit'] })
      try {
        // The hand-over endpoint, made late in set-up, is removed only by an orderly shutdown.
        const endpoint = path.join(appData, 'com.tovanel.desktop', 'instance.sock')
        await waitFor(() => existsSync(endpoint), 'the instance listener')
        program.kill(signal)
        assert.equal(await exitOf(program), 0)
        assert.equal(existsSync(endpoint), false, 'the program shut down in order')
      } finally {
        if (program.exitCode === null) program.kill('SIGKILL')
        removeDataFolder(appData)
      }
    })
  }
})

describe('a second start that the running instance answers late', () => {
  it('still brings the main window up when the answer comes after more than 5 s', async () => {
    const appData = makeDataFolder()
    const env = ownEnv(appData)
    const program = spawn(binary, [], { env, stdio: ['ignore', 'ignore', 'inherit'] })
    const endpoint = path.join(appData, 'com.tovanel.desktop', 'instance.sock')
    const visibleMain = () =>
      xdotool('search', '--onlyvisible', '--pid', String(program.pid), '--name', '^Tovanel$')
    let second = null
    try {
      await waitFor(() => existsSync(endpoint), 'the instance listener')
      const main = await waitFor(visibleMain, 'the main window')
      xdotool('windowunmap', '--sync', main)
      await waitFor(() => !visibleMain(), 'the main window hidden')
      // With its endpoint moved away the instance cannot be reached, as while it starts up.
      renameSync(endpoint, `${endpoint}.away`)
      second = spawn(binary, [], { env, stdio: 'ignore' })
      // The second start is stopped in the pause between two of its tries,
      // and held there past the age at which the listener drops a start time
      // (4 s, counted in whole seconds): a start time taken only once would
      // be stale when the instance finally answers. Stopped, it uses up none
      // of the tries it makes before it gives up, however long the hold.
      await stopBetweenTries(second)
      await pause(5500)
      renameSync(`${endpoint}.away`, endpoint)
      second.kill('SIGCONT')
      assert.equal(await exitOf(second), 0)
      await waitFor(visibleMain, 'the main window shown by the hand-over')
    } finally {
      if (second?.exitCode === null) second.kill('SIGKILL')
      if (program.exitCode === null) program.kill('SIGKILL')
      removeDataFolder(appData)
    }
  })
})

// Stops `child` (SIGSTOP) while it sleeps between two tries of its hand-over
// (nanosleep or clock_nanosleep), where its next step is a new try: caught
// anywhere else, it goes on and is caught again.
async function stopBetweenTries(child) {
  const sleeping = () => /^(35|230) /.test(readFileSync(`/proc/${child.pid}/syscall`, 'utf8'))
  const stopped = () => readFileSync(`/proc/${child.pid}/stat`, 'utf8').replace(/^.*\) /s, '').startsWith('T')
  for (;;) {
    assert.equal(child.exitCode, null, 'the second start ended before it was held')
    await waitFor(sleeping, 'the second start between two tries')
    child.kill('SIGSTOP')
    await waitFor(stopped, 'the second start stopped')
    if (sleeping()) return
    child.kill('SIGCONT')
  }
}
