// What the program costs at rest, for its whole process tree as /proc counts
// it: resident memory and CPU over a window of time with the dashboard shown,
// then with the main window closed to the tray, before and after its web view
// is released, and the time from "show" to the dashboard drawn again.
//
// The release program runs under an Xvfb of its own (the end-to-end
// harness's) with a private home: a guest whose selection is a folder of 200
// photos, rotation off, driven through WebKit's WebDriver as the end-to-end
// tests do, with an XEmbed tray
// (trayer) for its icon. The window is hidden as the user closes it to the
// tray (its close button's message) and shown again, `--shows` times each way
// in turns: by a click on the tray icon, the common way and the figure held
// against the target, and by a second start, which hands over to the running
// instance. Each show prints where its time went, the page's own clock
// (navigation, document, first paint) included.
// An automation run keeps its web context, and WebKit's network process
// with it, for the WebDriver session; a user's program lets both go with the
// release, so the figure after the release counts a network process (its
// own line) that the user's program no longer has; the session costs memory
// in the shown page and the program too. The shown and hidden targets are
// held against the user's case: the same home started without WebDriver,
// shown, then closed to the tray. Without WebDriver the page cannot say when
// it is drawn: the user's case is shown again once by a tray click, and timed
// until its processes rest (an upper bound; each automation show prints the
// same measure beside "drawn").
// CPU is each process's own count in nanoseconds, threads that ended included.
// A tray click comes as a hand makes it, the pointer onto the icon and a short
// rest before the press; the page starts loading as the pointer arrives.
// The anchor is the least a WebKitGTK window costs (`webview_floor`: a view of
// one line of text, made as the program makes its views), measured last on
// the same display.
//
//   node bench/resting_bench.mjs [--binary build/release/tovanel-desktop]
//        [--seconds 60] [--photos 200] [--shows 3]
//
// The figures are absolute: the targets are set against a wallpaper changer
// at rest, whose last lines give each figure's ratio to its target (≤ 1 meets it).
import { execFile, execFileSync, spawn } from 'node:child_process'
import { mkdirSync, readFileSync, readdirSync, readlinkSync } from 'node:fs'
import { createRequire } from 'node:module'
import { cpus, loadavg } from 'node:os'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { parseArgs } from 'node:util'

const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..')
const { values } = parseArgs({
  options: {
    binary: { type: 'string', default: path.join(top, 'build/release/tovanel-desktop') },
    seconds: { type: 'string', default: '60' },
    photos: { type: 'string', default: '200' },
    shows: { type: 'string', default: '3' },
  },
})
const binary = path.resolve(values.binary)
const windowSeconds = Number(values.seconds)
const photoCount = Number(values.photos)
const showRounds = Math.max(1, Number(values.shows))
// Hidden this long (a window of measurement and a margin) before the release.
const releaseMs = (windowSeconds + 15) * 1000
const TARGETS = { shownCpu: 0.2, shownMb: 350, hiddenCpu: 0.05, hiddenMb: 150, showMs: 1000 }

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms))
const log = (line) => process.stdout.write(`${line}\n`)

// Photo-like JPEGs of 3000 x 2000, each a different part of one smooth picture.
async function makePhotos(folder, count) {
  mkdirSync(folder, { recursive: true })
  const work = path.join(folder, '..', 'photo-work')
  mkdirSync(work, { recursive: true })
  const band = (n) => path.join(work, `band${n}.v`)
  for (const n of [1, 2, 3]) {
    execFileSync('vips', ['perlin', path.join(work, `noise${n}.v`), '4000', '3000', '--cell-size', String(96 * n), '--seed', String(n)])
    execFileSync('vips', ['linear', path.join(work, `noise${n}.v`), band(n), '110', '128', '--uchar'])
  }
  const base = path.join(work, 'base.v')
  execFileSync('vips', ['bandjoin', `${band(1)} ${band(2)} ${band(3)}`, base])
  const one = (i) =>
    new Promise((resolve, reject) => {
      const name = path.join(folder, `photo-${String(i).padStart(3, '0')}.jpg`)
      const area = [String((i * 37) % 1000), String((i * 53) % 1000), '3000', '2000']
      execFile('vips', ['extract_area', base, `${name}[Q=90]`, ...area], (error) => (error ? reject(error) : resolve()))
    })
  // Four at a time: the machine is shared.
  for (let i = 0; i < count; i += 4) {
    await Promise.all([i, i + 1, i + 2, i + 3].filter((n) => n < count).map(one))
  }
}

// Every process of the tree below `root`, by parent links in /proc.
function processTree(root) {
  const parents = new Map()
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8')
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]))
    } catch {
      // gone meanwhile
    }
  }
  const tree = [root]
  for (let i = 0; i < tree.length; i += 1) {
    for (const [pid, parent] of parents) if (parent === tree[i]) tree.push(pid)
  }
  return tree
}

function processName(pid) {
  try {
    return path.basename(readlinkSync(`/proc/${pid}/exe`))
  } catch {
    return '?'
  }
}

// Memory of each process of the tree now.
function sampleTree(root) {
  const processes = new Map()
  for (const pid of processTree(root)) {
    try {
      const status = readFileSync(`/proc/${pid}/status`, 'utf8')
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8')
      const kb = (text, key) => Number(new RegExp(`^${key}:\\s+(\\d+)`, 'm').exec(text)?.[1] ?? 0)
      processes.set(pid, {
        name: processName(pid),
        rss: kb(status, 'VmRSS') * 1024,
        pss: kb(rollup, 'Pss') * 1024,
      })
    } catch {
      // gone meanwhile
    }
  }
  return processes
}

// The CPU each process of `pids` has used so far, in nanoseconds, threads
// that have ended included (/proc has those only in 10-ms ticks, as much as a
// resting process uses in a minute): by pid, for those still there.
function processCpu(pids) {
  const out = execFileSync(path.join(path.dirname(binary), 'bench', 'process_cpu'), pids.map(String), { encoding: 'utf8' })
  return new Map(out.trim().split('\n').filter(Boolean).map((line) => line.split(' ').map(Number)))
}

const mb = (bytes) => bytes / (1024 * 1024)

// CPU time of each thread of `pid` in nanoseconds, by thread id, as the
// scheduler counts it (the ticks of /proc/<pid>/stat are 10 ms apart, as much
// as a resting thread uses in a minute).
function threadTimes(pid) {
  const threads = new Map()
  try {
    for (const task of readdirSync(`/proc/${pid}/task`)) {
      try {
        const name = readFileSync(`/proc/${pid}/task/${task}/comm`, 'utf8').trim()
        const ns = Number(readFileSync(`/proc/${pid}/task/${task}/schedstat`, 'utf8').split(' ')[0])
        threads.set(task, { name, ns })
      } catch {
        // ended meanwhile
      }
    }
  } catch {
    // the process ended
  }
  return threads
}

// What each thread of a process used between two readings, by thread name (a
// thread that ended between them took its share of the window with it).
function threadUse(before, after) {
  const byName = new Map()
  for (const [tid, now] of after) {
    const used = now.ns - (before.get(tid)?.ns ?? 0)
    byName.set(now.name, (byName.get(now.name) ?? 0) + used)
  }
  return byName
}

// Without WebDriver the page cannot be asked whether it is drawn: how long
// after `since` the process tree of `root` kept working. Every 10 ms the
// tree's CPU is read; a stretch in which it used 1 ms or more is busy, and the
// work is over once 300 ms have passed without one. The time of the last busy
// stretch's end, in ms after `since`.
async function busyUntil(root, since, limitMs = 10000) {
  const treeNs = () => {
    let sum = 0
    for (const pid of processTree(root)) for (const { ns } of threadTimes(pid).values()) sum += ns
    return sum
  }
  const at = () => Number(process.hrtime.bigint() - since) / 1e6
  let last = treeNs()
  let lastBusy = at()
  while (at() - lastBusy < 300 && at() < limitMs) {
    await pause(10)
    const now = treeNs()
    // A thread that ended takes its count with it: the sum may fall.
    if (now - last >= 1e6) lastBusy = at()
    last = now
  }
  return lastBusy
}

// CPU over `seconds` as a share of one core, and memory at its end, for the
// processes alive at both ends (one that ends inside the window is left out,
// and said so).
async function measure(label, root, seconds) {
  const loadBefore = loadavg()[0]
  const threadsBefore = new Map([...processTree(root)].map((pid) => [pid, threadTimes(pid)]))
  const first = sampleTree(root)
  const cpuBefore = processCpu([...first.keys()])
  const started = process.hrtime.bigint()
  await pause(seconds * 1000)
  const tree = processTree(root)
  const cpuAfter = processCpu(tree)
  const elapsed = Number(process.hrtime.bigint() - started) / 1e9
  const last = sampleTree(root)
  const threadsAfter = new Map([...last.keys()].map((pid) => [pid, threadTimes(pid)]))
  const share = (ns) => (100 * ns) / 1e9 / elapsed
  let total = 0
  const rows = []
  const threadRows = []
  for (const [pid, now] of last) {
    // A process started inside the window counts from its start.
    const ns = (cpuAfter.get(pid) ?? 0) - (cpuBefore.get(pid) ?? 0)
    total += ns
    rows.push(`${now.name}(${pid}) ${mb(now.rss).toFixed(0)} MB resident, ${mb(now.pss).toFixed(0)} MB proportional, ${share(ns).toFixed(3)}%`)
    // Where the process's CPU went, by thread name: the busiest few.
    const byName = threadUse(threadsBefore.get(pid) ?? new Map(), threadsAfter.get(pid))
    const busy = [...byName].filter(([, used]) => used > 0).sort((a, b) => b[1] - a[1]).slice(0, 6)
    if (busy.length) threadRows.push(`${now.name}(${pid}) threads: ${busy.map(([name, used]) => `${name} ${(used / 1e6).toFixed(1)} ms ${share(used).toFixed(3)}%`).join(', ')}`)
  }
  const gone = [...first.keys()].filter((pid) => !last.has(pid)).map((pid) => `${first.get(pid).name}(${pid})`)
  const rss = [...last.values()].reduce((sum, p) => sum + p.rss, 0)
  const pss = [...last.values()].reduce((sum, p) => sum + p.pss, 0)
  const cpu = share(total)
  log(`${label}: ${mb(rss).toFixed(0)} MB resident (${mb(pss).toFixed(0)} MB proportional) in ${last.size} processes, CPU ${cpu.toFixed(3)}% of one core over ${elapsed.toFixed(1)} s (load ${loadBefore.toFixed(1)} to ${loadavg()[0].toFixed(1)} on ${cpus().length} cores)`)
  for (const row of rows) log(`  ${row}`)
  if (gone.length) log(`  ended inside the window: ${gone.join(', ')}`)
  for (const row of threadRows) log(`  ${row}`)
  return { rss, pss, cpu, processes: last }
}

// Where a process's resident memory is, by mapping: each library and file by
// its name; the X server's shared memory (cairo's image surfaces) as "X shm";
// heap and anonymous memory (malloc's arenas, thread stacks, JavaScriptCore's
// heap) as they are named. The biggest `count`, and the total.
function residentByMapping(pid, count = 14) {
  let text = ''
  try {
    text = readFileSync(`/proc/${pid}/smaps`, 'utf8')
  } catch {
    return 'gone'
  }
  const sizes = new Map()
  let name = ''
  for (const line of text.split('\n')) {
    const header = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \d+\s*(.*)$/.exec(line)
    if (header) {
      const where = header[1].trim()
      if (where.startsWith('/SYSV')) name = 'X shm'
      else if (where.startsWith('/')) name = path.basename(where).replace(/\.so[.\d]*$/, '')
      else name = where || 'anonymous'
      continue
    }
    const rss = /^Rss:\s+(\d+) kB/.exec(line)
    if (rss) sizes.set(name, (sizes.get(name) ?? 0) + Number(rss[1]))
  }
  const total = [...sizes.values()].reduce((sum, kb) => sum + kb, 0)
  const biggest = [...sizes].sort((a, b) => b[1] - a[1]).slice(0, count)
  return `${(total / 1024).toFixed(0)} MB: ${biggest.map(([what, kb]) => `${what} ${(kb / 1024).toFixed(1)}`).join(', ')}`
}

// Closes the X window `window` as its title bar's close button does. The
// searches by name find the docked tray icon too, and its tooltip while it is
// up; neither has a close button (the closing program leaves them alone, with
// code 3).
function closeAsUser(window) {
  try {
    execFileSync(path.join(path.dirname(binary), 'bench', 'close_window'), [window], { stdio: ['ignore', 'ignore', 'pipe'] })
  } catch (error) {
    if (error.status !== 3) throw error
  }
}

const hasWebProcess = (root) => [...sampleTree(root).values()].some((p) => p.name === 'WebKitWebProcess')

// How long the pointer rests on the tray icon before the press: a quick hand.
// The program starts the page as the pointer arrives, so a longer rest would
// show a shorter show.
const REST_BEFORE_PRESS_MS = 200

// A click on the tray icon `icon` as a hand makes it: the pointer comes onto
// it from elsewhere on the screen, rests there, then the button is pressed
// and held 100 ms. `arrived` is called as the pointer comes onto the icon and
// `pressed` at the press, which is where a show is timed from.
async function clickTrayIcon(xdotool, icon, pressed, arrived = () => {}) {
  const at = Object.fromEntries(
    [...xdotool('getwindowgeometry', '--shell', icon).matchAll(/^(X|Y|WIDTH|HEIGHT)=(-?\d+)$/gm)].map(([, key, value]) => [key, Number(value)]),
  )
  // Off the tray first, as after any other use of the desktop.
  xdotool('mousemove', '400', '500')
  await pause(300)
  arrived()
  xdotool('mousemove', String(at.X + Math.floor(at.WIDTH / 2)), String(at.Y + Math.floor(at.HEIGHT / 2)))
  await pause(REST_BEFORE_PRESS_MS)
  pressed()
  xdotool('mousedown', '1')
  await pause(100)
  xdotool('mouseup', '1')
}

async function startTray(xdotool, waitFor) {
  // trayer now and then dies at start on a fresh display: start it again.
  for (let attempt = 0; ; attempt += 1) {
    const tray = spawn('trayer', ['--edge', 'top', '--align', 'right', '--width', '10', '--height', '32'], { stdio: 'ignore' })
    try {
      await waitFor(() => tray.exitCode === null && xdotool('search', '--classname', 'trayer'), 'the system tray', 200)
      return tray
    } catch (error) {
      tray.kill()
      if (attempt === 2) throw error
    }
  }
}

async function main() {
  process.env.TOVANEL_BINARY = binary
  // The harness opens an X display of its own (tests/e2e/display.mjs).
  const { makeDataFolder, removeDataFolder, startProgram, inPage, ownEnv } = await import('../tests/e2e/harness.mjs')
  const { enterAsGuest, selectFolderByCommands, xdotool, waitFor } = await import('../tests/e2e/screens.mjs')
  // The end-to-end suite's own copy of the WebDriver client.
  const { By } = await import(createRequire(path.join(top, 'tests/e2e/package.json')).resolve('selenium-webdriver'))
  const appData = makeDataFolder()
  let program
  let tray
  try {
    tray = await startTray(xdotool, waitFor)
    const pictures = path.join(appData, 'Pictures')
    log(`making ${photoCount} photos of 3000 x 2000`)
    await makePhotos(pictures, photoCount)
    program = await startProgram(appData, [], {
      env: { TOVANEL_VIEW_RELEASE_MS: String(releaseMs), ASAN_OPTIONS: '', XDG_RUNTIME_DIR: appData },
    })
    const { driver } = program
    await enterAsGuest(driver)
    // Rotation off, as the settings page saves it: a guest starts with it on.
    const internals = 'window.__TOVANEL_INTERNALS__'
    const bootstrap = await inPage(driver, `return ${internals}.invoke('get_bootstrap')`)
    if (!bootstrap.ok) throw new Error(`get_bootstrap: ${bootstrap.error}`)
    const off = await inPage(driver, `return ${internals}.invoke('save_settings', { settings: args[0] })`, { ...bootstrap.value.settings, intervalMinutes: 0 })
    if (!off.ok) throw new Error(`save_settings: ${off.error}`)
    // The dashboard as a fresh start shows it, the folder's group chosen.
    const ids = await selectFolderByCommands(driver, pictures)
    const tiles = async () => (await driver.findElements(By.css('.photo-pane--selected .photo-tile'))).length
    const selectedTiles = await waitFor(tiles, 'the selected photos', 1200)
    const tree = processTree(process.pid)
    const root = tree.find((pid) => pid !== process.pid && processName(pid) === path.basename(binary))
    if (!root) throw new Error('the program is not in the process tree')
    // Hidden as the user closes it to the tray: its close button's message.
    const hideMain = () => {
      const windows = xdotool('search', '--onlyvisible', '--pid', String(root), '--name', '^Tovanel').split('\n')
      for (const window of windows.filter(Boolean)) closeAsUser(window)
    }
    const icon = await waitFor(() => xdotool('search', '--classname', 'myrtel-main-tray').split('\n')[0], 'the tray icon')
    // Shows the window `how` and waits until the dashboard is drawn again:
    // when the window was on screen, the dashboard drawn, and where the time
    // went on the way (the page's own clock included).
    const showAgain = async (how) => {
      // From the press of the click, or from the second start's launch.
      let showAt = null
      let showEpoch = null
      const start = () => {
        showAt = process.hrtime.bigint()
        showEpoch = performance.timeOrigin + performance.now()
      }
      const since = () => Number(process.hrtime.bigint() - showAt) / 1e6
      const stages = {}
      let second = null
      if (how === 'tray click') {
        let arrivedAt = null
        await clickTrayIcon(xdotool, icon, start, () => (arrivedAt = process.hrtime.bigint()))
        stages['the pointer came onto the icon'] = Number(arrivedAt - showAt) / 1e6
      } else {
        start()
        second = spawn(binary, [], { env: ownEnv(appData, { ASAN_OPTIONS: '' }), stdio: 'ignore' })
        second.once('exit', () => (stages['the second start ended'] = since()))
      }
      let drawnMs = null
      let mappedMs = null
      let page = null
      for (let attempt = 0; attempt < 2000 && drawnMs === null; attempt += 1) {
        if (mappedMs === null && xdotool('search', '--onlyvisible', '--pid', String(root), '--name', '^Tovanel')) {
          mappedMs = since()
        }
        for (const handle of await driver.getAllWindowHandles()) {
          stages['the new page in the session'] ??= since()
          try {
            await driver.switchTo().window(handle)
            // Drawn: the dashboard's tiles and their pictures are in the page,
            // and a frame has been painted since (the second frame begins once
            // the first is painted).
            const ready = await driver.executeAsyncScript(
              `const done = arguments[arguments.length - 1]
               const tiles = document.querySelectorAll('.photo-pane--selected .photo-tile').length
               const pictures = [...document.querySelectorAll('.photo-pane--selected .photo-thumb')]
                 .filter((img) => img.complete && img.naturalWidth > 0).length
               if (tiles !== arguments[0]) done(document.querySelector('.app-shell') ? 'dashboard' : 'page')
               else if (pictures !== tiles) done('tiles')
               else {
                 const asked = performance.now()
                 requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - asked)))
               }`,
              selectedTiles,
            )
            stages['the new page answered'] ??= since()
            if (ready === 'dashboard') stages['its dashboard there'] ??= since()
            if (ready === 'tiles') stages['its tiles there, pictures loading'] ??= since()
            if (typeof ready === 'number') {
              drawnMs = since()
              // The pictures were all loaded when asked; then two frames.
              stages['its pictures loaded'] ??= drawnMs - ready
              page = handle
            }
          } catch {
            // the old page's handle, or a page still being made
          }
        }
        if (drawnMs === null) await pause(10)
      }
      if (second) await new Promise((resolve) => (second.exitCode !== null ? resolve() : second.once('exit', resolve)))
      if (drawnMs === null) throw new Error('the dashboard was not drawn again')
      // The measure of the user's case below, beside "drawn".
      const busyMs = await busyUntil(root, showAt)
      // The page's own clock: when its navigation began, its document and
      // scripts arrived, it was parsed, and first painted, on the bench's scale.
      const timeline = await driver.executeScript(`
        const nav = performance.getEntriesByType('navigation')[0]
        const at = (ms) => performance.timeOrigin + ms
        const marks = { 'its navigation began': at(0) }
        if (nav) {
          marks['its document arrived'] = at(nav.responseEnd)
          marks['its document parsed'] = at(nav.domInteractive)
        }
        for (const entry of performance.getEntriesByType('resource')) {
          if (entry.name.endsWith('.js')) marks[entry.name.replace(/^.*\\//, '') + ' arrived'] = at(entry.responseEnd)
        }
        for (const entry of performance.getEntriesByType('paint')) marks[entry.name] = at(entry.startTime)
        for (const entry of performance.getEntriesByType('mark')) marks[entry.name] = at(entry.startTime)
        return marks`)
      if (page) for (const [mark, epoch] of Object.entries(timeline)) stages[mark] = epoch - showEpoch
      const ordered = Object.fromEntries(Object.entries(stages).sort((a, b) => a[1] - b[1]))
      // Which photo lists the shell handed over with the state.
      const handed = page
        ? await driver.executeScript('return Object.keys(window.__TOVANEL_START__?.photos ?? {}).join(" and ") || "none"')
        : 'unknown'
      return { drawnMs, mappedMs, busyMs, stages: ordered, handed }
    }
    log(`dashboard: ${ids.length} photos in the folder group, ${selectedTiles} selected tiles shown; settling 20 s`)
    await pause(20000)

    const shown = await measure('shown, idle', root, windowSeconds)
    for (const [pid, { name }] of shown.processes) log(`  ${name}(${pid}) by mapping, in MB: ${residentByMapping(pid)}`)
    hideMain()
    const hiddenAt = Date.now()
    await pause(5000)
    const hidden = await measure('hidden, before the release', root, windowSeconds)
    await waitFor(() => !hasWebProcess(root), 'the web process to end', 2000)
    log(`web view released; the web process ended ${((Date.now() - hiddenAt) / 1000).toFixed(1)} s after the hide (delay ${releaseMs / 1000} s)`)
    await pause(5000)
    const released = await measure('hidden, after the release', root, windowSeconds)
    log(`  the program's memory by mapping, in MB: ${residentByMapping(root)}`)

    // Shown again, each way a user shows it, in turns: a click on the tray
    // icon (the common way, and the figure held against the target) and a
    // second start from the menu, which hands over to the running instance.
    const shows = { 'tray click': [], 'second start': [] }
    for (let round = 0; round < showRounds; round += 1) {
      for (const how of Object.keys(shows)) {
        if (round > 0 || how !== 'tray click') {
          hideMain()
          await waitFor(() => !hasWebProcess(root), 'the web process to end', 2000)
          await pause(2000)
        }
        const shown = await showAgain(how)
        shows[how].push(shown.drawnMs)
        const arrival = shown.stages['the pointer came onto the icon']
        const fromArrival = arrival === undefined ? '' : ` (${(shown.drawnMs - arrival).toFixed(0)} ms after the pointer came onto the icon)`
        log(`shown again by ${how}: the window on screen after ${shown.mappedMs?.toFixed(0)} ms, the dashboard drawn after ${shown.drawnMs.toFixed(0)} ms${fromArrival}, its processes busy until ${shown.busyMs.toFixed(0)} ms (load ${loadavg()[0].toFixed(1)})`)
        log(`  on the way: ${Object.entries(shown.stages).map(([stage, ms]) => `${stage} ${ms.toFixed(0)} ms`).join(', ')}; photo lists handed over: ${shown.handed}`)
      }
    }
    // The page's share of tile pictures: its process's memory with the
    // dashboard at the top, then after a scroll through the whole selection
    // and back, and the pictures loaded in the tiles drawn each time, with
    // what they take decoded at 4 bytes a pixel (at most: WebKit may have let
    // some of them go).
    const webProcess = () => [...sampleTree(root).values()].find((p) => p.name === 'WebKitWebProcess')
    const decoded = () =>
      driver.executeScript(`let bytes = 0, count = 0
        for (const img of document.querySelectorAll('.photo-thumb')) {
          if (img.complete && img.naturalWidth) { bytes += img.naturalWidth * img.naturalHeight * 4; count += 1 }
        }
        return { bytes, count, tiles: document.querySelectorAll('.photo-tile').length }`)
    const pictureMemory = async (label) => {
      await pause(3000)
      const web = webProcess()
      const held = await decoded()
      log(`${label}: the page's process ${mb(web.rss).toFixed(0)} MB resident, ${mb(web.pss).toFixed(0)} MB proportional; ${held.tiles} tiles drawn, ${held.count} pictures loaded in them (${mb(held.bytes).toFixed(1)} MB decoded at most)`)
    }
    await pictureMemory('pictures, at the top')
    await driver.executeAsyncScript(`const done = arguments[arguments.length - 1]
      const scroller = document.scrollingElement
      const step = () => {
        if (scroller.scrollTop + innerHeight >= scroller.scrollHeight) return done()
        scroller.scrollTop += innerHeight / 2
        setTimeout(step, 100)
      }
      step()`)
    await pictureMemory('pictures, scrolled to the end')
    await driver.executeScript('document.scrollingElement.scrollTop = 0')
    await pictureMemory('pictures, back at the top')

    // The user's case: the same home started as the user starts it, without
    // WebDriver (whose session keeps the web context and the network process),
    // closed to the tray and left until its view is released.
    await program.stop()
    program = null
    await waitFor(() => !processTree(process.pid).includes(root), 'the automation run to end', 400)
    // On the display the harness opened for this file, where the tray and
    // xdotool are.
    const userEnv = ownEnv(appData, { ASAN_OPTIONS: '', TOVANEL_VIEW_RELEASE_MS: '5000' })
    const user = spawn(binary, [], { env: userEnv, stdio: ['ignore', 'ignore', 'pipe'] })
    let said = ''
    user.stderr.on('data', (chunk) => (said = (said + chunk).slice(-4096)))
    let alone = null
    let aloneShown = null
    let aloneShowMs = null
    try {
      const userWindow = () => xdotool('search', '--onlyvisible', '--pid', String(user.pid), '--name', '^Tovanel')
      await waitFor(userWindow, 'the window of the program started alone', 1200).catch((error) => {
        error.message += ` (${user.exitCode === null ? 'still running' : `ended with ${user.exitCode}`}; it said: ${said})`
        throw error
      })
      await waitFor(() => hasWebProcess(user.pid), 'its web process', 1200)
      await pause(20000)
      aloneShown = await measure('shown, idle, started alone (no WebDriver)', user.pid, windowSeconds)
      for (const [pid, { name }] of aloneShown.processes) log(`  ${name}(${pid}) by mapping, in MB: ${residentByMapping(pid)}`)
      for (const window of userWindow().split('\n').filter(Boolean)) closeAsUser(window)
      await waitFor(() => !hasWebProcess(user.pid), 'its web process to end', 2000)
      log('started alone, closed to the tray; its web view released')
      await pause(5000)
      alone = await measure('hidden, after the release, started alone (no WebDriver)', user.pid, windowSeconds)
      log(`  the program's memory by mapping, in MB: ${residentByMapping(user.pid)}`)
      // Shown again by a tray click as the user does it: the web context and
      // its network process are made again too.
      const userIcon = xdotool('search', '--classname', 'myrtel-main-tray').split('\n')[0]
      let pressed = null
      let arrived = null
      await clickTrayIcon(xdotool, userIcon, () => (pressed = process.hrtime.bigint()), () => (arrived = process.hrtime.bigint()))
      let mapped = null
      while (mapped === null && Number(process.hrtime.bigint() - pressed) / 1e6 < 5000) {
        if (userWindow()) mapped = Number(process.hrtime.bigint() - pressed) / 1e6
        else await pause(10)
      }
      const busy = await busyUntil(user.pid, pressed)
      log(`shown again by tray click, started alone: the window on screen after ${mapped?.toFixed(0) ?? 'never'} ms, its processes busy until ${busy.toFixed(0)} ms (quiet for 300 ms after; the pointer came onto the icon ${(Number(pressed - arrived) / 1e6).toFixed(0)} ms before the press)`)
      aloneShowMs = busy
    } finally {
      user.kill('SIGTERM')
      await new Promise((resolve) => (user.exitCode !== null ? resolve() : user.once('exit', resolve)))
    }

    // The anchor: the least any WebKitGTK window costs, a view of one line of
    // text made as the program makes its views, on the same display.
    const floorProgram = spawn(path.join(path.dirname(binary), 'bench', 'webview_floor'), [], {
      env: { ...process.env, XDG_RUNTIME_DIR: appData, HOME: appData },
      stdio: ['ignore', 'pipe', 'ignore'],
    })
    let floor = null
    try {
      await new Promise((resolve, reject) => {
        floorProgram.stdout.on('data', (chunk) => String(chunk).includes('loaded') && resolve())
        floorProgram.once('exit', (code) => reject(new Error(`webview_floor ended with ${code}`)))
      })
      await pause(15000)
      floor = await measure("WebKit's floor: a window of the same size with a view of one line", floorProgram.pid, windowSeconds)
      for (const [pid, { name }] of floor.processes) log(`  ${name}(${pid}) by mapping, in MB: ${residentByMapping(pid)}`)
    } finally {
      floorProgram.kill('SIGTERM')
    }

    const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)]
    for (const [how, list] of Object.entries(shows)) {
      log(`shown again by ${how}: median ${median(list).toFixed(0)} ms of ${list.map((ms) => ms.toFixed(0)).join(', ')}`)
    }
    const drawnMs = median(shows['tray click'])

    const ratio = (name, value, target) => log(`ratio ${name} ${(value / target).toFixed(3)} (${value.toFixed(3)} / target ${target})`)
    log(`machine: ${cpus().length} cores, load ${loadavg().map((l) => l.toFixed(1)).join(' ')}`)
    ratio('shown_cpu_percent', shown.cpu, TARGETS.shownCpu)
    ratio('shown_resident_mb', mb(shown.rss), TARGETS.shownMb)
    ratio('shown_alone_cpu_percent', aloneShown.cpu, TARGETS.shownCpu)
    ratio('shown_alone_resident_mb', mb(aloneShown.rss), TARGETS.shownMb)
    ratio('hidden_before_release_cpu_percent', hidden.cpu, TARGETS.hiddenCpu)
    ratio('hidden_before_release_resident_mb', mb(hidden.rss), TARGETS.hiddenMb)
    ratio('hidden_cpu_percent', released.cpu, TARGETS.hiddenCpu)
    ratio('hidden_resident_mb', mb(released.rss), TARGETS.hiddenMb)
    ratio('hidden_alone_cpu_percent', alone.cpu, TARGETS.hiddenCpu)
    ratio('hidden_alone_resident_mb', mb(alone.rss), TARGETS.hiddenMb)
    ratio('show_ms', drawnMs, TARGETS.showMs)
    if (aloneShowMs !== null) ratio('show_alone_busy_ms', aloneShowMs, TARGETS.showMs)
    ratio('floor_resident_mb', mb(floor.rss), TARGETS.shownMb)
    log(`shown over the floor: ${(mb(shown.rss) - mb(floor.rss)).toFixed(0)} MB resident, ${(mb(shown.pss) - mb(floor.pss)).toFixed(0)} MB proportional; started alone ${(mb(aloneShown.rss) - mb(floor.rss)).toFixed(0)} MB resident, ${(mb(aloneShown.pss) - mb(floor.pss)).toFixed(0)} MB proportional`)
    // Held against the user's case, the program started without WebDriver,
    // and the shows of the automation run, the only ones the page can time.
    const met =
      aloneShown.cpu <= TARGETS.shownCpu &&
      mb(aloneShown.rss) <= TARGETS.shownMb &&
      alone.cpu <= TARGETS.hiddenCpu &&
      mb(alone.rss) <= TARGETS.hiddenMb &&
      drawnMs <= TARGETS.showMs
    log(`target ${met ? 'met' : 'NOT met'}`)
  } finally {
    await program?.stop().catch(() => {})
    tray?.kill()
    removeDataFolder(appData)
  }
}

await main()
